/*
 * Runs metacity as a child process and reads window properties over XCB. start() launches it and
 * then polls the root window until a supporting window is named there; the destructor stops the
 * process. The static readers use the caller's connection and need no running instance, only
 * properties that somebody has set.
 */
#include "support/MetacityWindowManager.h"

#include "platform/X11Properties.h"
#include "support/TestSupport.h"

#include <QProcessEnvironment>

namespace quillet::test {

namespace {

xcb_window_t supportingWindow(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_atom_t check = X11Properties::atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const X11Properties::Reply reply = X11Properties::read(connection, root, check, XCB_ATOM_WINDOW, 1);
    // The length is in bytes, so one 32-bit window id is 4; an empty property has length 0 and
    // counts as no window.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

} // namespace

MetacityWindowManager::MetacityWindowManager() = default;

MetacityWindowManager::~MetacityWindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite request first, with 3 s to comply, then a kill. The second wait lets QProcess see
    // the end before it is destroyed.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool MetacityWindowManager::start()
{
    // Its own settings back end in memory, so nothing of the machine's desktop leaks in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_process.setProcessEnvironment(environment);
    // The window manager's errors show up in the test's own error output; its standard output is
    // discarded.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // With --replace it takes over from a window manager that already holds the display.
    m_process.start(QStringLiteral("metacity"), {QStringLiteral("--replace"), QStringLiteral("--sm-disable"),
                                                 QStringLiteral("--compositor=none")});
    if (!m_process.waitForStarted(5000))
        return false;
    // A null name means the display in DISPLAY, which the child inherits as well, so both talk to
    // the same server.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, and that one has to be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // A started process does not manage windows yet, so the root window is polled for up to 10 s.
    const bool announced = waitUntil([&] { return supportingWindow(connection, root) != XCB_WINDOW_NONE; },
                                     std::chrono::seconds(10));
    xcb_disconnect(connection);
    // The property alone does not prove who set it: an earlier manager may have left it, so the
    // process must still be running too.
    return announced && m_process.state() == QProcess::Running;
}

xcb_window_t MetacityWindowManager::transientFor(xcb_connection_t *connection, xcb_window_t window)
{
    const X11Properties::Reply reply =
        X11Properties::read(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_atom_t> MetacityWindowManager::netWmState(xcb_connection_t *connection, xcb_window_t window)
{
    return X11Properties::readAtoms(connection, window, X11Properties::atom(connection, "_NET_WM_STATE"));
}

std::vector<xcb_window_t> MetacityWindowManager::clientsOf(xcb_connection_t *connection, xcb_window_t root,
                                                          std::uint32_t pid)
{
    // Counted in 32-bit items, like the 1 for a single window; windows past the first 1024 are not
    // looked at.
    constexpr std::uint32_t kMaxClients = 1024;
    const X11Properties::Reply list = X11Properties::read(
        connection, root, X11Properties::atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, kMaxClients);
    if (!list)
        return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    // Bytes to windows: a reply of 12 bytes holds 3 ids.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    const xcb_atom_t pidAtom = X11Properties::atom(connection, "_NET_WM_PID");
    std::vector<xcb_window_t> clients;
    for (int i = 0; i < count; ++i) {
        // One request for each window. A window whose property is absent or is not exactly one
        // 32-bit number is skipped, so clients that do not state a process id never match.
        const X11Properties::Reply owner = X11Properties::read(connection, windows[i], pidAtom, XCB_ATOM_CARDINAL, 1);
        if (owner && xcb_get_property_value_length(owner.get()) == 4
            && *static_cast<const std::uint32_t *>(xcb_get_property_value(owner.get())) == pid)
            clients.push_back(windows[i]);
    }
    return clients;
}

} // namespace quillet::test
