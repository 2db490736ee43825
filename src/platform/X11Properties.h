#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quillet {

// Atoms and window properties on an X connection, with the round trip each takes.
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
};

} // namespace quillet
