#include "support/X11WindowManager.h"

#include "platform/x11/X11Properties.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <signal.h>

namespace quillet::test {

namespace {

using namespace std::chrono_literals;

// The source indication of a pager, which may switch desktops.
constexpr std::uint32_t kSourcePager = 2;
constexpr int kAttempts = 3;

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
    resume();
    stop(m_otherApplication);
    stop(m_windowManager);
    // A window manager that ends leaves its root window properties behind, and Qt, reading
    // _NET_SUPPORTED, would go on asking the gone window manager to activate its windows; the
    // next test runs on a desktop without one.
    for (const char *property : {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
        xcb_delete_property(m_user.connection(), m_user.root(), m_user.atom(property));
    m_user.sync();
}

bool X11WindowManager::start()
{
    // Its own settings back end in memory, so nothing of the machine's desktop leaks in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    m_windowManager.start(QStringLiteral("metacity"), {QStringLiteral("--replace"), QStringLiteral("--sm-disable"),
                                                       QStringLiteral("--compositor=none")});
    if (!m_windowManager.waitForStarted())
        return false;
    // A window manager announces itself on the root window once it manages the screen.
    if (!waitUntil([&] { return readCardinal(m_user.root(), "_NET_NUMBER_OF_DESKTOPS").has_value(); }, 10s))
        return false;
    // Qt in this process learns which window manager runs from the root window's properties,
    // which the last test's one took away. An application launched before Qt had read the new
    // ones did not get its window activated (in about half of the runs of a slow, instrumented
    // build), so the new window manager's properties are in place and read first.
    const bool announced =
        waitUntil([&] { return readCardinal(m_user.root(), "_NET_SUPPORTING_WM_CHECK").has_value(); }, 10s);
    processEventsFor(200ms);
    return announced;
}

void X11WindowManager::pause()
{
    if (m_windowManager.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_windowManager.processId()), SIGSTOP);
}

void X11WindowManager::resume()
{
    if (m_windowManager.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_windowManager.processId()), SIGCONT);
}

bool X11WindowManager::typeIntoOtherApplication(const QByteArray &text)
{
    if (m_otherApplication.state() == QProcess::NotRunning) {
        m_otherApplication.start(QStringLiteral(QUILLET_TYPING_WINDOW), {});
        if (!m_otherApplication.waitForStarted())
            return false;
    }
    const auto pid = static_cast<std::uint32_t>(m_otherApplication.processId());
    const auto otherIsActive = [&] {
        if (activeProcess() != pid)
            return false;
        m_otherWindow = *activeWindow();
        return true;
    };
    QByteArray typed;
    const auto arrived = [&] {
        typed += m_otherApplication.readAllStandardOutput();
        return typed.endsWith(text + '\n');
    };
    // A window that was called a moment ago may still take the focus back on a busy machine, as
    // it would from a person, who would then click the other application again.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (m_otherWindow != XCB_WINDOW_NONE) // the user picks it in the taskbar
            sendToWindowManager(m_otherWindow, "_NET_ACTIVE_WINDOW", {kSourcePager, serverTime(), 0});
        if (!waitUntil(otherIsActive, 10s))
            continue;
        for (const char c : text)
            m_user.tap(static_cast<xcb_keysym_t>(c));
        m_user.sync();
        if (waitUntil(arrived, 3s))
            return true;
    }
    return false;
}

bool X11WindowManager::otherApplicationReads(const QByteArray &text, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            m_otherOutput += m_otherApplication.readAllStandardOutput();
            return m_otherOutput.endsWith('\n' + text + '\n') || m_otherOutput == text + '\n';
        },
        timeout);
}

std::optional<std::uint32_t> X11WindowManager::readCardinal(xcb_window_t window, const char *property) const
{
    return X11Properties::readWord(m_user.connection(), window, m_user.atom(property), XCB_GET_PROPERTY_TYPE_ANY);
}

std::optional<xcb_window_t> X11WindowManager::activeWindow() const
{
    return readCardinal(m_user.root(), "_NET_ACTIVE_WINDOW");
}

std::optional<std::uint32_t> X11WindowManager::activeProcess() const
{
    const std::optional<xcb_window_t> active = activeWindow();
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    return readCardinal(*active, "_NET_WM_PID");
}

bool X11WindowManager::managesWindowOf(std::uint32_t pid) const
{
    const X11Properties::Reply reply =
        X11Properties::read(m_user.connection(), m_user.root(), m_user.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024);
    if (!reply || reply->format != 32)
        return false;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::any_of(windows, windows + count, [&](xcb_window_t window) {
        return readCardinal(window, "_NET_WM_PID") == pid;
    });
}

std::uint32_t X11WindowManager::serverTime()
{
    // A property change on a window of this client reports the server's time.
    xcb_connection_t *connection = m_user.connection();
    if (m_timeWindow == XCB_WINDOW_NONE) {
        m_timeWindow = xcb_generate_id(connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, 0, m_timeWindow, m_user.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    m_lastPropertyTime.reset();
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, m_timeWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    while (!m_lastPropertyTime) {
        xcb_generic_event_t *event = xcb_wait_for_event(connection);
        if (!event)
            return XCB_CURRENT_TIME;
        takeEvent(event);
    }
    return *m_lastPropertyTime;
}

void X11WindowManager::listenForStartupMessages()
{
    // Startup notification travels as client messages to the root window for the clients
    // that listen to its property changes.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_user.connection(), m_user.root(), XCB_CW_EVENT_MASK, &mask);
    m_user.sync();
}

QList<QByteArray> X11WindowManager::startupMessages()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_user.connection()))
        takeEvent(event);
    return m_startupMessages;
}

void X11WindowManager::takeEvent(xcb_generic_event_t *event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == m_timeWindow)
            m_lastPropertyTime = notify->time;
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        const bool begins = message->type == m_user.atom("_NET_STARTUP_INFO_BEGIN");
        if (begins || message->type == m_user.atom("_NET_STARTUP_INFO")) {
            if (begins)
                m_startupMessage.clear();
            const auto *bytes = reinterpret_cast<const char *>(message->data.data8);
            const QByteArray chunk(bytes, 20);
            const qsizetype end = chunk.indexOf('\0');
            m_startupMessage += end < 0 ? chunk : chunk.left(end);
            if (end >= 0)
                m_startupMessages.append(std::exchange(m_startupMessage, {}));
        }
    }
    std::free(event);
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
    X11Properties::sendToWindowManager(m_user.connection(), m_user.root(), window, m_user.atom(type), data);
    m_user.sync();
}

xcb_window_t X11WindowManager::transientFor(xcb_connection_t *connection, xcb_window_t window)
{
    const X11Properties::Reply reply =
        X11Properties::read(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_atom_t> X11WindowManager::netWmState(xcb_connection_t *connection, xcb_window_t window)
{
    return X11Properties::readAtoms(connection, window, X11Properties::atom(connection, "_NET_WM_STATE"));
}

std::vector<xcb_window_t> X11WindowManager::clientList(xcb_connection_t *connection, xcb_window_t root)
{
    constexpr std::uint32_t kMaxClients = 1024;
    const X11Properties::Reply list = X11Properties::read(
        connection, root, X11Properties::atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, kMaxClients);
    if (!list)
        return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(list.get()) / 4);
}

std::vector<xcb_window_t> X11WindowManager::clientsOf(xcb_connection_t *connection, xcb_window_t root,
                                                          std::uint32_t pid)
{
    const xcb_atom_t pidAtom = X11Properties::atom(connection, "_NET_WM_PID");
    std::vector<xcb_window_t> clients;
    for (const xcb_window_t window : clientList(connection, root)) {
        const X11Properties::Reply owner = X11Properties::read(connection, window, pidAtom, XCB_ATOM_CARDINAL, 1);
        if (owner && xcb_get_property_value_length(owner.get()) == 4
            && *static_cast<const std::uint32_t *>(xcb_get_property_value(owner.get())) == pid)
            clients.push_back(window);
    }
    return clients;
}

} // namespace quillet::test
