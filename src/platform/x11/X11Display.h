#pragma once

#include <xcb/xcb.h>

#include <optional>

namespace quillet {

// The X connection that Qt uses and the root window of its screen. The X11 layers work on Qt's
// own connection, so their events arrive through Qt's event loop and native event filters.
struct X11Display
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;

    // Qt's connection, or nothing when the application does not run on X11 (Wayland, offscreen).
    static std::optional<X11Display> fromApplication();
    // The root window of the screen that $DISPLAY names on a connection.
    static xcb_window_t defaultRoot(xcb_connection_t *connection);

    // Whether the keyboard's focus is on the window or on a window inside it, so that keys
    // typed now reach it. Takes a round trip for each level of windows between them.
    bool hasFocusWithin(xcb_window_t window) const;
};

} // namespace quillet
