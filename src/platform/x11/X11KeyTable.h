#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace quillet {

// Translates stored shortcuts to and from the windowing system. Shortcuts keep their
// desktop-neutral key codes (positions of a US keyboard: 0 is A, 49 is Space, 122 is F1) and
// modifier bits (ShortcutKeys::kCommand and friends); this table gives each key code the X11
// keysym it stands for and maps the modifier bits to X11 masks:
//   Command -> Super (Mod4), Option -> Alt (Mod1), Control -> Control, Shift -> Shift.
// The keysym is turned into the keycodes of the current keyboard mapping by X11Keymap.
class X11KeyTable final
{
public:
    X11KeyTable() = delete;

    // The keysym of a key code (the unshifted symbol on a US layout), or nothing for a code
    // that has no key here (the Fn key, the ISO and JIS extra keys).
    static std::optional<std::uint32_t> keysymForKeyCode(std::uint16_t keyCode);

    // The key code of a keysym. Letters count in either case; the left and right Alt, Meta,
    // Super, Control and Shift keysyms give the codes of the eight side-specific modifier keys
    // (AltGr, ISO_Level3_Shift, counts as the right Alt key); keypad keysyms give the keypad
    // positions whether NumLock is on or off.
    static std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym);

    // The key code of a Qt key event's key, for recording a shortcut. Shifted symbols of a US
    // layout count as their key ("!" is the 1 key); with Qt::KeypadModifier the keypad keys.
    // Modifier keys themselves give nothing, as Qt does not say which side was pressed.
    static std::optional<std::uint16_t> keyCodeForQtKey(int key, Qt::KeyboardModifiers modifiers);

    // The X11 modifier mask (XCB_MOD_MASK_*) of stored modifier bits; other bits are dropped.
    static std::uint16_t x11Modifiers(std::uint64_t modifierBits);
    // The stored modifier bits of Qt's modifiers (Meta is the Super key on X11).
    static std::uint64_t modifierBitsForQt(Qt::KeyboardModifiers modifiers);

    // The modifier bit that one of the eight side-specific modifier keys sets, 0 for any other code.
    static std::uint64_t modifierBitForKeyCode(std::uint16_t keyCode);

    // A stored combination by the names of its X11 modifiers and keysym, as a Linux user reads
    // it in the log: "Ctrl+Alt+Left", "Super+Shift+e". Stored bits that bind no X11 modifier
    // (the arrow and function keys' flags) leave no trace.
    static QString combinationName(std::uint16_t keyCode, std::uint64_t modifierBits);
};

} // namespace quillet
