/*
 * Answers keysym and keycode lookups from a client-side copy of the keyboard mapping and replaces
 * that copy when the mapping changes. A load fetches the symbols first and then works out the
 * NumLock mask from them. An event filter watches for core and XKB mapping events; the first of a
 * burst queues a reload on the event loop, which ends by emitting changed(), so that holders of
 * keycodes can look them up again.
 */
#include "platform/x11/X11Keymap.h"

#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillet {

namespace {

// Event kinds of the XKB extension (the second byte of its events).
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

// The server assigns extension event codes at run time, so the base has to be asked for. 0 stands
// for no XKB; a real base cannot be 0, as extension events start at 64.
std::uint8_t xkbFirstEvent(xcb_connection_t *connection)
{
    static constexpr char kName[] = "XKEYBOARD";
    const auto cookie = xcb_query_extension(connection, std::strlen(kName), kName);
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
    const std::uint8_t first = (reply && reply->present) ? reply->first_event : 0;
    std::free(reply);
    return first;
}

} // namespace

X11Keymap::X11Keymap(xcb_connection_t *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_xkbFirstEvent(xkbFirstEvent(connection))
{
    load();
    m_filter = std::make_unique<X11EventFilter>([this](const xcb_generic_event_t *event) { return handleEvent(event); });
}

X11Keymap::~X11Keymap()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

void X11Keymap::load()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    // Has to follow the allocation: the NumLock keycodes are looked up in m_symbols.
    m_numLockMask = readNumLockMask();
}

void X11Keymap::reload()
{
    // Cleared before changed() goes out, so a notification handled during a slot can queue another
    // reload.
    m_reloadPending = false;
    load();
    Q_EMIT changed();
}

std::vector<xcb_keycode_t> X11Keymap::keycodesForKeysym(xcb_keysym_t keysym) const
{
    std::vector<xcb_keycode_t> keycodes;
    if (!m_symbols)
        return keycodes;
    xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym);
    // The list ends with XCB_NO_SYMBOL and is null when no key has the keysym; it is ours to free.
    for (xcb_keycode_t *code = found; code && *code != XCB_NO_SYMBOL; ++code)
        keycodes.push_back(*code);
    std::free(found);
    return keycodes;
}

xcb_keysym_t X11Keymap::keysymForKeycode(xcb_keycode_t keycode) const
{
    return m_symbols ? xcb_key_symbols_get_keysym(m_symbols, keycode, 0) : XCB_NO_SYMBOL;
}

std::uint16_t X11Keymap::readNumLockMask() const
{
    const std::vector<xcb_keycode_t> numLockCodes = keycodesForKeysym(XK_Num_Lock);
    if (numLockCodes.empty())
        return 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return 0;
    std::uint16_t mask = 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The reply is eight rows of perModifier keycodes, from Shift to Mod5, padded with zeros.
    // NumLock found in row 4 gives 1 << 4 = 0x10, which is Mod2.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end()) {
                mask = static_cast<std::uint16_t>(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

bool X11Keymap::handleEvent(const xcb_generic_event_t *event)
{
    const std::uint8_t type = X11EventFilter::typeOf(event);
    bool mappingChanged = type == XCB_MAPPING_NOTIFY;
    if (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent) {
        // XKB events keep their kind in the second byte.
        const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t *>(event)[1];
        mappingChanged = xkbType == kXkbNewKeyboardNotify || xkbType == kXkbMapNotify;
    }
    // A new layout arrives as a burst of notifications: reload once, after the burst.
    if (mappingChanged && !m_reloadPending) {
        m_reloadPending = true;
        QTimer::singleShot(0, this, &X11Keymap::reload);
    }
    return false;
}

} // namespace quillet
