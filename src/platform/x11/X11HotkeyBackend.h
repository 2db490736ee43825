#pragma once

#include "platform/desktop/GlobalHotkeyBackend.h"
#include "platform/x11/X11Display.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class X11EventFilter;
class X11Keymap;

// Global shortcuts as passive key grabs on the root window: one grab per keycode of the key and
// per state of CapsLock and NumLock, so a shortcut works whatever the lock keys say. A grab that
// another client holds (BadAccess) makes the registration fail, with nothing left grabbed.
// Grabs follow changes of the keyboard mapping.
class X11HotkeyBackend final : public GlobalHotkeyBackend
{
    Q_OBJECT

public:
    explicit X11HotkeyBackend(X11Display display, QObject *parent = nullptr);
    ~X11HotkeyBackend() override;

    bool registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers) override;
    void unregisterHotkey(quint32 id) override;
    HotkeyBinding binding(quint32 id) const override;

private:
    struct Registration
    {
        quint32 id;
        std::uint16_t keyCode;
        std::uint64_t modifierBits;
        std::uint16_t modifiers; // X11 mask
        std::vector<xcb_keycode_t> keycodes;
    };

    enum class GrabResult { Grabbed, Taken, NoKey };

    GrabResult grab(Registration &registration);
    void ungrab(const Registration &registration);
    std::vector<std::uint16_t> lockVariants() const;
    bool heldByAnother(const Registration &registration, xcb_keycode_t keycode) const;
    void releaseAllGrabs();
    void regrabAll();
    bool handleEvent(const xcb_generic_event_t *event);
    bool handleKey(const xcb_key_press_event_t &event, bool press, bool repeat);

    X11Display m_display;
    std::unique_ptr<X11Keymap> m_keymap;
    std::unique_ptr<X11EventFilter> m_filter;
    std::vector<Registration> m_registrations;
    // Why the last registration of an id that is not registered failed.
    std::map<quint32, HotkeyBinding::State> m_refused;
    // Which keys of registered combinations are down, and the release that came last, to
    // tell auto-repeat from a new press.
    std::map<xcb_keycode_t, bool> m_down;
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> m_lastRelease;
};

} // namespace quillet
