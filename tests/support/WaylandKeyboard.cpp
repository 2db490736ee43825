/*
 * Types into a Wayland compositor through a virtual keyboard on a connection of its own. The
 * constructor binds the seat and the keyboard manager, compiles a US keymap, hands it over in a
 * memory file and keeps m_keyboard only if the compositor accepts it. After that, typing looks up
 * a keycode in the same keymap and sends a key event followed by the modifier state that m_state
 * tracks. Without a keyboard, lookups give 0 and key events are dropped, so tests should ask
 * isConnected() first.
 */
#include "support/WaylandKeyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace quillet::test {

namespace {

// wl_keyboard's numbering: the keymap's keycodes are the kernel's plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

} // namespace

WaylandKeyboard::WaylandKeyboard()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    // Static because libwayland keeps the pointer to the listener instead of copying it.
    static const wl_registry_listener listener = {&WaylandKeyboard::onGlobal, &WaylandKeyboard::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The registry's announcements arrive during this round trip, so onGlobal has filled m_seat
    // and m_manager by the time they are tested.
    if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_manager)
        return;

    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    m_keymap = m_context ? xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!m_keymap)
        return;
    m_state = xkb_state_new(m_keymap);
    char *text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating zero is part of the keymap's size as sent.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("quillet-test-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed
    // straight away.
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);
    // A refusal comes back as a protocol error, which shows up only after a round trip. Clearing
    // m_keyboard then makes isConnected() false.
    if (!sync()) {
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_keyboard = nullptr;
    }
}

WaylandKeyboard::~WaylandKeyboard()
{
    // The protocol objects go before the connection they live on; disconnecting first would leave
    // them pointing at a freed display.
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

void WaylandKeyboard::onGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                               std::uint32_t)
{
    auto *self = static_cast<WaylandKeyboard *>(data);
    // The first seat announced is kept and later ones are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
        self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        self->m_manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void WaylandKeyboard::onGlobalRemove(void *, wl_registry *, std::uint32_t) {}

std::uint32_t WaylandKeyboard::keycode(std::uint32_t keysym) const
{
    if (!m_keyboard)
        return 0;
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(m_keymap); code <= last; ++code) {
        const xkb_keysym_t *symbols = nullptr;
        // Layout 0, level 0 holds the symbols without Shift: "a" is found, while "A" gives 0 and
        // sendKey skips it.
        const int count = xkb_keymap_key_get_syms_by_level(m_keymap, code, 0, 0, &symbols);
        for (int i = 0; i < count; ++i) {
            if (symbols[i] == keysym)
                return code;
        }
    }
    return 0;
}

void WaylandKeyboard::sendKey(std::uint32_t code, bool pressed)
{
    if (!m_keyboard || code == 0)
        return;
    // The protocol takes the kernel's number: "a" is 38 in the keymap and goes out as 30. The time
    // is a plain counter that grows with each event, not a clock.
    zwp_virtual_keyboard_v1_key(m_keyboard, ++m_time, code - kEvdevOffset,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The modifiers as the key leaves them, as a keyboard's driver reports them.
    xkb_state_update_key(m_state, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // m_state has seen the same presses, so a Control held by typeCombination stays in the
    // depressed mask until its release.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
}

void WaylandKeyboard::type(const QString &text)
{
    for (const QChar character : text) {
        const std::uint32_t code = keycode(xkb_utf32_to_keysym(character.unicode()));
        sendKey(code, true);
        sendKey(code, false);
    }
    // Requests wait in a client-side buffer until flushed. This does not wait for the compositor
    // to handle them; sync() does.
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandKeyboard::typeCombination(std::initializer_list<std::uint32_t> modifiers, std::uint32_t key)
{
    for (const std::uint32_t modifier : modifiers)
        sendKey(keycode(modifier), true);
    sendKey(keycode(key), true);
    sendKey(keycode(key), false);
    // Released in reverse order: Control then Shift pressed means Shift then Control let go.
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        sendKey(keycode(*modifier), false);
    if (m_display)
        wl_display_flush(m_display);
}

bool WaylandKeyboard::sync()
{
    // A negative count from the round trip means the connection has failed.
    return m_display && wl_display_roundtrip(m_display) >= 0;
}

} // namespace quillet::test
