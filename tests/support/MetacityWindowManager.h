#pragma once

#include <QProcess>

#include <xcb/xcb.h>

#include <vector>

namespace quillet::test {

// Metacity managing the test's X server, as a desktop's window manager would: it decides
// stacking, focus and which windows the taskbar lists. Ends with the object.
class MetacityWindowManager final
{
public:
    MetacityWindowManager();
    ~MetacityWindowManager();
    MetacityWindowManager(const MetacityWindowManager &) = delete;
    MetacityWindowManager &operator=(const MetacityWindowManager &) = delete;

    // Starts it and waits until it has announced itself on the root window; false when it
    // did not.
    bool start();

    // Helpers for reading what the window manager and clients say about a window.
    static xcb_window_t transientFor(xcb_connection_t *connection, xcb_window_t window);
    static std::vector<xcb_atom_t> netWmState(xcb_connection_t *connection, xcb_window_t window);
    // The windows the window manager manages (_NET_CLIENT_LIST) whose _NET_WM_PID is the process.
    static std::vector<xcb_window_t> clientsOf(xcb_connection_t *connection, xcb_window_t root, std::uint32_t pid);

private:
    QProcess m_process;
};

} // namespace quillet::test
