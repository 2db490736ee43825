#pragma once

#include "platform/desktop/ActiveWindowTracker.h"
#include "platform/x11/X11Display.h"

#include <map>
#include <memory>
#include <vector>

namespace quillet {

class X11EventFilter;

// Follows the window manager's _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST on the root window.
// An application is the window class of WM_CLASS; this process's windows are known by their
// window ids and their _NET_WM_PID. An application terminated when the last window of its
// class left the client list. Without a window manager that keeps these properties nothing is
// reported.
class X11ActiveWindowTracker final : public ActiveWindowTracker
{
    Q_OBJECT

public:
    explicit X11ActiveWindowTracker(X11Display display, QObject *parent = nullptr);
    ~X11ActiveWindowTracker() override;

    std::uint32_t lastOtherWindow() const override { return m_lastOtherWindow; }

private:
    struct Client
    {
        QString applicationId; // empty when the window does not name its application
        bool own = false;
    };

    bool handleEvent(const xcb_generic_event_t *event);
    void activeWindowChanged();
    void clientListChanged();
    std::vector<xcb_window_t> readWindows(xcb_atom_t property, std::uint32_t maxCount) const;
    Client readClient(xcb_window_t window) const;
    Client client(xcb_window_t window) const;
    bool isOwnWindow(xcb_window_t window) const;
    void watchRootProperties();

    X11Display m_display;
    xcb_atom_t m_activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t m_clientListAtom = XCB_ATOM_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    std::map<xcb_window_t, Client> m_clients;
    QString m_activeApplication;
    xcb_window_t m_lastOtherWindow = XCB_WINDOW_NONE;
    std::unique_ptr<X11EventFilter> m_filter;
};

} // namespace quillet
