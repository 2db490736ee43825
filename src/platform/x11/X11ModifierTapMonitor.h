#pragma once

#include "platform/desktop/ModifierTapMonitor.h"
#include "platform/x11/X11Display.h"

#include <memory>
#include <map>

namespace quillet {

class X11EventFilter;
class X11Keymap;

// Modifier presses from XInput2 raw key events on the root window, which arrive whichever
// window has the focus. The raw events carry every key of the desktop: keys that are not one
// of the eight modifiers are dropped at once, and none is ever logged or kept. The X server keeps
// one selection per client and window, so a process has one of these monitors.
class X11ModifierTapMonitor final : public ModifierTapMonitor
{
    Q_OBJECT

public:
    explicit X11ModifierTapMonitor(X11Display display, QObject *parent = nullptr);
    ~X11ModifierTapMonitor() override;

    bool setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }

    // False when the X server has no XInput2; the monitor then never reports anything.
    bool isAvailable() const { return m_xinputOpcode != 0; }

private:
    bool selectRawKeys(bool on);
    bool handleEvent(const xcb_generic_event_t *event);
    void handleRawKey(xcb_keycode_t keycode, bool press, xcb_timestamp_t time);

    X11Display m_display;
    std::uint8_t m_xinputOpcode = 0;
    bool m_enabled = false;
    std::unique_ptr<X11Keymap> m_keymap;
    std::unique_ptr<X11EventFilter> m_filter;
    // The modifier keys that are down: their stored key codes by X keycode.
    std::map<xcb_keycode_t, std::uint16_t> m_heldModifiers;
};

} // namespace quillet
