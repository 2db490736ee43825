#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace quillet::test {

// A keyboard plugged into the seat of the test's Wayland compositor (through the
// virtual-keyboard protocol, which sway offers): what it types goes to the window that has the
// keyboard focus, as the user's typing does. It has a connection of its own, so it does not
// depend on the test's Qt being a Wayland client; keys are given as X keysyms with a US layout.
class WaylandKeyboard final
{
public:
    WaylandKeyboard();
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard &) = delete;
    WaylandKeyboard &operator=(const WaylandKeyboard &) = delete;

    // Whether the compositor (WAYLAND_DISPLAY) took the keyboard.
    bool isConnected() const { return m_keyboard != nullptr; }

    // Presses and lets go each character's key: lower-case letters, digits and spaces.
    void type(const QString &text);
    // Holds the modifiers, taps the key and lets the modifiers go, as a person would.
    void typeCombination(std::initializer_list<std::uint32_t> modifiers, std::uint32_t key);
    // Waits until the compositor has handled everything sent; false when the connection broke.
    bool sync();

private:
    // The keycode (in the keymap's numbering) of a keysym, 0 when the layout has none.
    std::uint32_t keycode(std::uint32_t keysym) const;
    void sendKey(std::uint32_t keycode, bool pressed);

    static void onGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                         std::uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, std::uint32_t name);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_manager = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    std::uint32_t m_time = 0;
};

} // namespace quillet::test
