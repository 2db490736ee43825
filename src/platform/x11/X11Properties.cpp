/*
 * Wraps the xcb requests for atoms and window properties, blocking until each answer is in, and
 * sends client messages to the root window without waiting. Both typed readers go through read()
 * and check format and type before they touch the value bytes, so a missing or differently typed
 * property comes out as an empty result.
 */
#include "platform/x11/X11Properties.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// Far more atoms than any list property of a window holds.
constexpr std::uint32_t kMaxAtoms = 256;

} // namespace

xcb_atom_t X11Properties::atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

X11Properties::Reply X11Properties::read(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type, std::uint32_t words)
{
    // The first 0 leaves the property in place after reading, the second starts at its beginning.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, words);
    return Reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
}

std::vector<xcb_atom_t> X11Properties::readAtoms(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    const Reply reply = read(connection, window, property, XCB_ATOM_ATOM, kMaxAtoms);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return {};
    const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 12 bytes are 3 atoms.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<std::uint32_t> X11Properties::readWord(xcb_connection_t *connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type)
{
    const Reply reply = read(connection, window, property, type, 1);
    // A missing property is answered with type none. One of another type than asked for comes with
    // its real type but no value bytes, which the length check catches.
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

void X11Properties::sendToWindowManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window,
                                        xcb_atom_t type, std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // A client message has room for five words: further ones are dropped, absent ones stay zero
    // from the initialisation.
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), event.data.data32);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace quillet
