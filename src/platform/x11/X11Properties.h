#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// Atoms and window properties on an X connection, with the round trip each takes, and the
// requests that the window manager takes as client messages to the root window.
class X11Properties final
{
public:
    X11Properties() = delete;

    using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

    // The atom of a name, interned when the server does not know it yet; XCB_ATOM_NONE when
    // the server does not answer.
    static xcb_atom_t atom(xcb_connection_t *connection, const char *name);
    // Up to `words` 32-bit words of a property of the type; null when the server does not answer.
    static Reply read(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                      std::uint32_t words);
    // A property of 32-bit atoms; empty when it is missing or of another type.
    static std::vector<xcb_atom_t> readAtoms(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property);
    // The first 32-bit value of a property of the type (XCB_GET_PROPERTY_TYPE_ANY for any);
    // none when it is missing.
    static std::optional<std::uint32_t> readWord(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type);

    // Asks the window manager to do something with a window (_NET_ACTIVE_WINDOW, _NET_WM_STATE,
    // ...): a client message of 32-bit words; not flushed.
    static void sendToWindowManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window,
                                    xcb_atom_t type, std::initializer_list<std::uint32_t> data);
};

} // namespace quillet
