#include "platform/x11/WindowActivation.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Properties.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

namespace {

// The source indication of a request from a normal application, and from a pager or taskbar.
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kSourcePager = 2;
// The desktop number of a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
// Startup-notification messages travel in pieces of this many bytes.
constexpr std::size_t kStartupInfoChunk = 20;
// An input asks for the window on the next turns of the event loop. The modifier-tap monitor
// notes every modifier press, so a time older than this belongs to something else (a tray
// click, which Qt sees and stamps itself) and must not hold the window back.
constexpr std::chrono::seconds kNotedInputLifetime{2};

struct PendingActivation
{
    std::optional<std::uint32_t> userTime;
    QByteArray startupId;
    QByteArray activationToken;
    std::chrono::steady_clock::time_point notedAt;
};

PendingActivation &pending()
{
    static PendingActivation activation;
    return activation;
}

// Whether a is later than b on the X server's clock, which wraps around after 49 days.
bool isLater(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) > 0;
}

std::optional<std::uint32_t> readWord(const X11Display &display, xcb_window_t window, const char *property,
                                      xcb_atom_t type)
{
    return X11Properties::readWord(display.connection, window, X11Properties::atom(display.connection, property), type);
}

void sendToWindowManager(const X11Display &display, xcb_window_t window, const char *type,
                         std::initializer_list<std::uint32_t> data)
{
    X11Properties::sendToWindowManager(display.connection, display.root, window,
                                       X11Properties::atom(display.connection, type), data);
}

// A window shown on a desktop the user is not looking at: the window manager would only mark
// it as demanding attention, so it comes over to the current desktop first.
void moveToCurrentDesktop(const X11Display &display, xcb_window_t window)
{
    const std::optional<std::uint32_t> current =
        readWord(display, display.root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    const std::optional<std::uint32_t> desktop = readWord(display, window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    if (!current || !desktop || *desktop == *current || *desktop == kAllDesktops)
        return;
    sendToWindowManager(display, window, "_NET_WM_DESKTOP", {*current, kSourceApplication});
}

// Without a window manager that takes activation requests, only setting the input focus
// directly (which Qt does) works. A window manager that has gone leaves its root window
// properties behind; a running one keeps a window that names itself.
bool supportsActivation(const X11Display &display)
{
    const std::optional<xcb_window_t> check =
        readWord(display, display.root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (!check || readWord(display, *check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW) != check)
        return false;
    const std::vector<xcb_atom_t> supported = X11Properties::readAtoms(
        display.connection, display.root, X11Properties::atom(display.connection, "_NET_SUPPORTED"));
    return std::find(supported.begin(), supported.end(), X11Properties::atom(display.connection, "_NET_ACTIVE_WINDOW"))
           != supported.end();
}

// The window manager also compares the user time of the window (Qt keeps it on a helper window
// that _NET_WM_USER_TIME_WINDOW names) with the user's last input elsewhere.
void writeUserTime(const X11Display &display, xcb_window_t window, std::uint32_t time)
{
    const xcb_window_t timeWindow = readWord(display, window, "_NET_WM_USER_TIME_WINDOW", XCB_ATOM_WINDOW).value_or(window);
    xcb_change_property(display.connection, XCB_PROP_MODE_REPLACE, timeWindow,
                        X11Properties::atom(display.connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
}

// Tells the launcher and the desktop that the launch is complete, which ends the busy cursor
// and the taskbar's "starting" entry.
void endStartupFeedback(const X11Display &display, xcb_window_t window, const QByteArray &startupId)
{
    QByteArray quoted = startupId;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=\"" + quoted + "\"" + QByteArray(1, '\0');
    const xcb_atom_t begin = X11Properties::atom(display.connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11Properties::atom(display.connection, "_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += kStartupInfoChunk) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        const QByteArray chunk = message.mid(offset, kStartupInfoChunk);
        std::copy(chunk.begin(), chunk.end(), event.data.data8);
        xcb_send_event(display.connection, 0, display.root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
}

// The X server's time now. Qt reads every event on its own connection, so the property change
// that reports the time is made on a short-lived connection of our own. Timestamp 0 would do
// as well, but window managers log it as a client bug.
std::uint32_t serverTimeNow()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    std::uint32_t time = XCB_CURRENT_TIME;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = X11Display::defaultRoot(connection);
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, 0, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
            const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found)
                time = reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
            std::free(event);
            if (found)
                break;
        }
    }
    xcb_disconnect(connection);
    return time;
}

} // namespace

void WindowActivation::noteUserTime(std::uint32_t time)
{
    PendingActivation &activation = pending();
    const auto now = std::chrono::steady_clock::now();
    if (now - activation.notedAt > kNotedInputLifetime)
        activation = {};
    std::optional<std::uint32_t> &noted = activation.userTime;
    if (!noted || *noted == XCB_CURRENT_TIME || isLater(time, *noted))
        noted = time;
    activation.notedAt = now;
}

void WindowActivation::noteLaunch(const QByteArray &startupId, const QByteArray &activationToken)
{
    if (const std::optional<std::uint32_t> time = startupIdTime(startupId))
        noteUserTime(*time);
    else
        pending() = {XCB_CURRENT_TIME, {}, {}, std::chrono::steady_clock::now()}; // stamped when activated
    pending().startupId = startupId;
    noteActivationToken(activationToken);
}

void WindowActivation::noteActivationToken(const QByteArray &token)
{
    if (token.isEmpty())
        return;
    pending().activationToken = token;
    pending().notedAt = std::chrono::steady_clock::now();
}

std::optional<std::uint32_t> WindowActivation::startupIdTime(const QByteArray &id)
{
    const qsizetype at = id.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    const QByteArray digits = id.mid(at + 5);
    bool ok = false;
    const qulonglong time = digits.toULongLong(&ok);
    const bool onlyDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok || !onlyDigits || time > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(time);
}

bool WindowActivation::activate(QWindow *window)
{
    PendingActivation activation = std::exchange(pending(), {});
    if (std::chrono::steady_clock::now() - activation.notedAt > kNotedInputLifetime) {
        activation.userTime.reset();
        activation.activationToken.clear();
    }
    const std::optional<X11Display> display = X11Display::fromApplication();
    if (!display && window && !activation.activationToken.isEmpty()
        && QGuiApplication::platformName().startsWith(u"wayland")) {
        // Qt's Wayland plugin takes the token out of the environment for the window's next
        // activation request, which the caller makes; without one it asks the compositor for
        // a token of its own, which compositors refuse to a window that is not in front.
        qputenv("XDG_ACTIVATION_TOKEN", activation.activationToken);
    }
    if (!display || !window || !window->handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    moveToCurrentDesktop(*display, id);
    const bool asked = activation.userTime && supportsActivation(*display);
    if (asked) {
        if (*activation.userTime == XCB_CURRENT_TIME)
            activation.userTime = serverTimeNow();
        if (*activation.userTime != XCB_CURRENT_TIME)
            writeUserTime(*display, id, *activation.userTime);
        const xcb_window_t active =
            readWord(*display, display->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
        sendToWindowManager(*display, id, "_NET_ACTIVE_WINDOW", {kSourceApplication, *activation.userTime, active});
    }
    if (!activation.startupId.isEmpty())
        endStartupFeedback(*display, id, activation.startupId);
    xcb_flush(display->connection);
    return asked;
}

void WindowActivation::activateOtherWindow(std::uint32_t window)
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    if (!display || window == XCB_WINDOW_NONE)
        return;
    // A window that has gone since (the application quit) is left alone.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(display->connection, xcb_get_window_attributes(display->connection, window),
                                        nullptr),
        &std::free);
    if (!attributes)
        return;
    if (supportsActivation(*display))
        sendToWindowManager(*display, window, "_NET_ACTIVE_WINDOW", {kSourcePager, serverTimeNow(), XCB_WINDOW_NONE});
    else
        xcb_set_input_focus(display->connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(display->connection);
}

std::optional<bool> WindowActivation::isActiveAtWindowManager(QWindow *window)
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    if (!display || !window || !window->handle() || !supportsActivation(*display))
        return std::nullopt;
    const std::optional<xcb_window_t> active =
        readWord(*display, display->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active == static_cast<xcb_window_t>(window->winId());
}

} // namespace quillet
