/*
 * Follows which application is in front and which ones have closed their last window, using two
 * properties of the X root window. Property events lead to handleEvent, which rereads the active
 * window or the client list and emits a signal when the application changed or went away. Clients
 * are cached by window id, because a window's class and owner can no longer be read once it is
 * gone. Windows of this process are marked as own and are kept out of the signals and out of
 * m_lastOtherWindow.
 */
#include "platform/x11/X11ActiveWindowTracker.h"

#include "platform/x11/X11EventFilter.h"
#include "platform/x11/X11Properties.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace quillet {

namespace {

// Far more windows than any desktop has; a longer list is read only this far.
constexpr std::uint32_t kMaxClients = 4096;
// WM_CLASS is two short names; longer values are cut here.
constexpr std::uint32_t kMaxClassWords = 256;

// The class part of WM_CLASS ("instance\0class\0"), or the instance when the class is missing.
QString windowClass(const xcb_get_property_reply_t *reply)
{
    if (!reply || reply->format != 8)
        return {};
    const char *data = static_cast<const char *>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    const QByteArray value(data, length);
    // "code\0Code\0" splits into "code", "Code" and an empty part, giving "Code"; a lone "xterm"
    // has no second part, value(1) is empty and the instance is used.
    const QList<QByteArray> parts = value.split('\0');
    const QByteArray instance = parts.value(0);
    const QByteArray className = parts.value(1);
    return QString::fromUtf8(className.isEmpty() ? instance : className).trimmed();
}

} // namespace

X11ActiveWindowTracker::X11ActiveWindowTracker(X11Display display, QObject *parent)
    : ActiveWindowTracker(parent)
    , m_display(display)
    , m_activeWindowAtom(X11Properties::atom(display.connection, "_NET_ACTIVE_WINDOW"))
    , m_clientListAtom(X11Properties::atom(display.connection, "_NET_CLIENT_LIST"))
    , m_pidAtom(X11Properties::atom(display.connection, "_NET_WM_PID"))
{
    // Subscribing comes before the first reads, so a change made while they run still produces an
    // event.
    watchRootProperties();
    for (xcb_window_t window : readWindows(m_clientListAtom, kMaxClients))
        m_clients.emplace(window, readClient(window));
    const std::vector<xcb_window_t> active = readWindows(m_activeWindowAtom, 1);
    if (!active.empty() && active.front() != XCB_WINDOW_NONE) {
        const Client activeClient = client(active.front());
        // The application in front at the start is recorded without a signal.
        m_activeApplication = activeClient.applicationId;
        if (!activeClient.own)
            m_lastOtherWindow = active.front();
    }
    m_filter = std::make_unique<X11EventFilter>([this](const xcb_generic_event_t *event) { return handleEvent(event); });
}

X11ActiveWindowTracker::~X11ActiveWindowTracker() = default;

void X11ActiveWindowTracker::watchRootProperties()
{
    // The event mask of a window is per client, and Qt has one on the root window already:
    // add to it rather than replace it.
    xcb_connection_t *connection = m_display.connection;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, m_display.root), nullptr);
    // your_event_mask holds just this connection's selection, the one Qt shares; dropping its bits
    // would stop Qt's own root window events.
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, m_display.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

bool X11ActiveWindowTracker::handleEvent(const xcb_generic_event_t *event)
{
    if (X11EventFilter::typeOf(event) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window != m_display.root)
        return false;
    if (notify->atom == m_clientListAtom)
        clientListChanged();
    else if (notify->atom == m_activeWindowAtom)
        activeWindowChanged();
    return false;
}

void X11ActiveWindowTracker::activeWindowChanged()
{
    const std::vector<xcb_window_t> active = readWindows(m_activeWindowAtom, 1);
    // With no active window the last application stays recorded, so returning to it is not
    // announced as a new activation.
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return;
    const Client activeClient = client(active.front());
    if (activeClient.own) {
        // Forgetting the application here makes a return to it from one of our windows emit
        // applicationActivated again. m_lastOtherWindow stays, still naming the window used before
        // ours.
        m_activeApplication.clear();
        return;
    }
    // Set before the checks below, so a switch between two windows of one application updates the
    // window even though no signal follows.
    m_lastOtherWindow = active.front();
    if (activeClient.applicationId.isEmpty() || activeClient.applicationId == m_activeApplication)
        return;
    m_activeApplication = activeClient.applicationId;
    Q_EMIT applicationActivated(m_activeApplication);
}

void X11ActiveWindowTracker::clientListChanged()
{
    const std::vector<xcb_window_t> windows = readWindows(m_clientListAtom, kMaxClients);
    std::map<xcb_window_t, Client> clients;
    for (xcb_window_t window : windows) {
        const auto known = m_clients.find(window);
        // A known window keeps its cached entry, which saves round trips to the server; just the
        // new ones are read.
        clients.emplace(window, known != m_clients.end() ? known->second : readClient(window));
    }
    // An application counts as terminated when its last window goes. If it had two windows and one
    // closes, its id is still in this set and nothing is emitted; if both vanish in one update,
    // the check on the terminated list reports it once.
    QSet<QString> remaining;
    for (const auto &[window, remainingClient] : clients)
        remaining.insert(remainingClient.applicationId);
    QStringList terminated;
    for (const auto &[window, goneClient] : m_clients) {
        if (clients.count(window) || goneClient.own || goneClient.applicationId.isEmpty())
            continue;
        if (!remaining.contains(goneClient.applicationId) && !terminated.contains(goneClient.applicationId))
            terminated.append(goneClient.applicationId);
    }
    // The new list is in place before any signal goes out, so the tracker's state is already
    // current when slots run.
    m_clients = std::move(clients);
    for (const QString &applicationId : terminated) {
        // Cleared so that the application, started again, is announced as activated.
        if (applicationId == m_activeApplication)
            m_activeApplication.clear();
        Q_EMIT applicationTerminated(applicationId);
    }
}

std::vector<xcb_window_t> X11ActiveWindowTracker::readWindows(xcb_atom_t property, std::uint32_t maxCount) const
{
    std::vector<xcb_window_t> windows;
    if (property == XCB_ATOM_NONE)
        return windows;
    const X11Properties::Reply reply =
        X11Properties::read(m_display.connection, m_display.root, property, XCB_ATOM_WINDOW, maxCount);
    // A property of another type comes back with its real type and no value, so both type and
    // format are checked before the data is read as window ids.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW)
        return windows;
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each id takes four: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    windows.assign(values, values + count);
    return windows;
}

X11ActiveWindowTracker::Client X11ActiveWindowTracker::client(xcb_window_t window) const
{
    // The active window may not be in the client list yet; it is then read directly and not
    // stored, leaving the cache to clientListChanged.
    const auto known = m_clients.find(window);
    return known != m_clients.end() ? known->second : readClient(window);
}

X11ActiveWindowTracker::Client X11ActiveWindowTracker::readClient(xcb_window_t window) const
{
    xcb_connection_t *connection = m_display.connection;
    const X11Properties::Reply wmClass =
        X11Properties::read(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kMaxClassWords);
    Client result{windowClass(wmClass.get()), isOwnWindow(window)};
    // Qt's window list is asked first; the process id then catches windows of this process that Qt
    // does not list. A window without a readable process id counts as another application's.
    if (!result.own && m_pidAtom != XCB_ATOM_NONE) {
        const X11Properties::Reply pid = X11Properties::read(connection, window, m_pidAtom, XCB_ATOM_CARDINAL, 1);
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
            result.own = *static_cast<const std::uint32_t *>(xcb_get_property_value(pid.get())) == std::uint32_t(::getpid());
    }
    return result;
}

bool X11ActiveWindowTracker::isOwnWindow(xcb_window_t window) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    // winId() would create a native window for a QWindow that has none, so handle() is tested
    // first.
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QWindow *own) { return own->handle() && own->winId() == window; });
}

} // namespace quillet
