#include "support/X11WindowManager.h"

#include "platform/X11Properties.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <algorithm>

namespace quillet::test {

namespace {

using namespace std::chrono_literals;

// The source indication of a pager, which may switch desktops.
constexpr std::uint32_t kSourcePager = 2;

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

X11WindowManager::X11WindowManager(X11TestClient &user)
    : m_user(user)
{
}

X11WindowManager::~X11WindowManager()
{
    stop(m_otherApplication);
    stop(m_windowManager);
}

bool X11WindowManager::start()
{
    m_windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    m_windowManager.start(QStringLiteral("metacity"), {QStringLiteral("--sm-disable"), QStringLiteral("--compositor=none")});
    if (!m_windowManager.waitForStarted())
        return false;
    // A window manager announces itself on the root window once it manages the screen.
    return waitUntil([&] { return readCardinal(m_user.root(), "_NET_NUMBER_OF_DESKTOPS").has_value(); }, 10s);
}

bool X11WindowManager::typeIntoOtherApplication(const QByteArray &text)
{
    if (m_otherApplication.state() == QProcess::NotRunning) {
        m_otherApplication.start(QStringLiteral(QUILLET_TYPING_WINDOW), {});
        if (!m_otherApplication.waitForStarted())
            return false;
    } else if (m_otherWindow != XCB_WINDOW_NONE) {
        // The user picks it in the taskbar.
        sendToWindowManager(m_otherWindow, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0});
    }
    const auto otherIsActive = [&] {
        const std::optional<xcb_window_t> active = activeWindow();
        if (!active || *active == XCB_WINDOW_NONE)
            return false;
        const auto pid = readCardinal(*active, "_NET_WM_PID");
        if (!pid || *pid != static_cast<std::uint32_t>(m_otherApplication.processId()))
            return false;
        m_otherWindow = *active;
        return true;
    };
    if (!waitUntil(otherIsActive, 10s))
        return false;
    QByteArray typed;
    const auto arrived = [&] {
        typed += m_otherApplication.readAllStandardOutput();
        return typed.endsWith(text + '\n');
    };
    for (const char c : text)
        m_user.tap(static_cast<xcb_keysym_t>(c));
    m_user.sync();
    return waitUntil(arrived);
}

std::optional<std::uint32_t> X11WindowManager::readCardinal(xcb_window_t window, const char *property) const
{
    const X11Properties::Reply reply =
        X11Properties::read(m_user.connection(), window, m_user.atom(property), XCB_GET_PROPERTY_TYPE_ANY, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

std::optional<xcb_window_t> X11WindowManager::activeWindow() const
{
    return readCardinal(m_user.root(), "_NET_ACTIVE_WINDOW");
}

std::optional<std::uint32_t> X11WindowManager::currentDesktop() const
{
    return readCardinal(m_user.root(), "_NET_CURRENT_DESKTOP");
}

std::optional<std::uint32_t> X11WindowManager::desktopOf(xcb_window_t window) const
{
    return readCardinal(window, "_NET_WM_DESKTOP");
}

bool X11WindowManager::switchToDesktop(std::uint32_t desktop)
{
    sendToWindowManager(m_user.root(), "_NET_CURRENT_DESKTOP", {desktop, XCB_CURRENT_TIME});
    return waitUntil([&] { return currentDesktop() == desktop; });
}

void X11WindowManager::sendToWindowManager(xcb_window_t window, const char *type,
                                           std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_user.atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(m_user.connection(), 0, m_user.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    m_user.sync();
}

} // namespace quillet::test
