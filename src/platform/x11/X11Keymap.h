#pragma once

#include "platform/x11/X11EventFilter.h"

#include <QObject>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace quillet {

// The keyboard mapping of an X connection: which keycodes produce a keysym, which keysym a
// keycode produces, and which modifier bit NumLock sets. Reloads itself when the mapping
// changes (another layout, xmodmap) and then says so.
class X11Keymap final : public QObject
{
    Q_OBJECT

public:
    explicit X11Keymap(xcb_connection_t *connection, QObject *parent = nullptr);
    ~X11Keymap() override;

    // Every keycode that has the keysym in any of its positions.
    std::vector<xcb_keycode_t> keycodesForKeysym(xcb_keysym_t keysym) const;
    // The keysym a keycode gives without modifiers, or XCB_NO_SYMBOL.
    xcb_keysym_t keysymForKeycode(xcb_keycode_t keycode) const;
    // The modifier bit (XCB_MOD_MASK_*) of NumLock, 0 when NumLock is on no modifier.
    std::uint16_t numLockMask() const { return m_numLockMask; }

    // Reads the mapping again and announces it.
    void reload();

Q_SIGNALS:
    // After the keyboard mapping changed; keycodes from before may mean other keys now.
    void changed();

private:
    bool handleEvent(const xcb_generic_event_t *event);
    void load();
    std::uint16_t readNumLockMask() const;

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols = nullptr;
    std::uint16_t m_numLockMask = 0;
    std::uint8_t m_xkbFirstEvent = 0;
    bool m_reloadPending = false;
    std::unique_ptr<X11EventFilter> m_filter;
};

} // namespace quillet
