/*
 * Translates shortcuts between their stored form, a key code with modifier bits, and the forms
 * that X11 and Qt use, and spells them out as text. The knowledge sits in constant tables: kKeys
 * has the main row of a key code, the alias tables add further keysyms and Qt keys that lead to
 * the same codes, and kModifierKeys links modifier keys to their bits. Lookups scan the rows in
 * order and take the first match, the main table ahead of the aliases. No state is kept, so calls
 * may come in any order.
 */
#include "platform/x11/X11KeyTable.h"

#include <QStringList>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace quillet {

namespace {

// The modifier bits of stored shortcuts (the same values as ShortcutKeys::kShift and friends,
// which the model layer above this one defines).
constexpr std::uint64_t kShiftBit = 0x20000;
constexpr std::uint64_t kControlBit = 0x40000;
// On X11 this bit stands for Alt and kCommandBit for Super, as x11Modifiers and combinationName
// translate them.
constexpr std::uint64_t kOptionBit = 0x80000;
constexpr std::uint64_t kCommandBit = 0x100000;

// Qt reports the same Qt::Key_1 for both 1 keys; this value tells code 18 in the digit row from
// code 83 on the keypad.
enum class Pad { No, Yes };

// The alias tables use the same row type and leave the column they do not serve at 0: the keysym
// in kQtAliases, the Qt key in kKeysymAliases.
struct Key
{
    std::uint16_t code;
    // The keysym without Shift. Letters must be lower case here, because keyCodeForKeysym folds
    // capitals before it compares.
    std::uint32_t keysym;
    int qtKey; // 0: not reachable from a Qt key alone
    Pad keypad = Pad::No;
};

// Key codes are positions on a US keyboard, in the numbering the stored settings use.
constexpr std::array kKeys{
    // letters
    Key{0, XK_a, Qt::Key_A}, Key{1, XK_s, Qt::Key_S}, Key{2, XK_d, Qt::Key_D}, Key{3, XK_f, Qt::Key_F},
    Key{4, XK_h, Qt::Key_H}, Key{5, XK_g, Qt::Key_G}, Key{6, XK_z, Qt::Key_Z}, Key{7, XK_x, Qt::Key_X},
    Key{8, XK_c, Qt::Key_C}, Key{9, XK_v, Qt::Key_V}, Key{11, XK_b, Qt::Key_B}, Key{12, XK_q, Qt::Key_Q},
    Key{13, XK_w, Qt::Key_W}, Key{14, XK_e, Qt::Key_E}, Key{15, XK_r, Qt::Key_R}, Key{16, XK_y, Qt::Key_Y},
    Key{17, XK_t, Qt::Key_T}, Key{31, XK_o, Qt::Key_O}, Key{32, XK_u, Qt::Key_U}, Key{34, XK_i, Qt::Key_I},
    Key{35, XK_p, Qt::Key_P}, Key{37, XK_l, Qt::Key_L}, Key{38, XK_j, Qt::Key_J}, Key{40, XK_k, Qt::Key_K},
    Key{45, XK_n, Qt::Key_N}, Key{46, XK_m, Qt::Key_M},
    // digits
    Key{18, XK_1, Qt::Key_1}, Key{19, XK_2, Qt::Key_2}, Key{20, XK_3, Qt::Key_3}, Key{21, XK_4, Qt::Key_4},
    Key{23, XK_5, Qt::Key_5}, Key{22, XK_6, Qt::Key_6}, Key{26, XK_7, Qt::Key_7}, Key{28, XK_8, Qt::Key_8},
    Key{25, XK_9, Qt::Key_9}, Key{29, XK_0, Qt::Key_0},
    // punctuation
    Key{24, XK_equal, Qt::Key_Equal}, Key{27, XK_minus, Qt::Key_Minus}, Key{30, XK_bracketright, Qt::Key_BracketRight},
    Key{33, XK_bracketleft, Qt::Key_BracketLeft}, Key{39, XK_apostrophe, Qt::Key_Apostrophe},
    Key{41, XK_semicolon, Qt::Key_Semicolon}, Key{42, XK_backslash, Qt::Key_Backslash},
    Key{43, XK_comma, Qt::Key_Comma}, Key{44, XK_slash, Qt::Key_Slash}, Key{47, XK_period, Qt::Key_Period},
    Key{50, XK_grave, Qt::Key_QuoteLeft},
    // editing keys
    Key{36, XK_Return, Qt::Key_Return}, Key{48, XK_Tab, Qt::Key_Tab}, Key{49, XK_space, Qt::Key_Space},
    Key{51, XK_BackSpace, Qt::Key_Backspace}, Key{53, XK_Escape, Qt::Key_Escape},
    Key{117, XK_Delete, Qt::Key_Delete},
    // The Help key sits where PC keyboards have Insert, and sends Insert there.
    Key{114, XK_Insert, Qt::Key_Insert},
    Key{110, XK_Menu, Qt::Key_Menu},
    // modifiers
    Key{54, XK_Super_R, Qt::Key_Super_R}, Key{55, XK_Super_L, Qt::Key_Super_L}, Key{56, XK_Shift_L, 0},
    Key{57, XK_Caps_Lock, Qt::Key_CapsLock}, Key{58, XK_Alt_L, 0}, Key{59, XK_Control_L, 0},
    Key{60, XK_Shift_R, 0}, Key{61, XK_Alt_R, 0}, Key{62, XK_Control_R, 0},
    // function keys
    Key{122, XK_F1, Qt::Key_F1}, Key{120, XK_F2, Qt::Key_F2}, Key{99, XK_F3, Qt::Key_F3},
    Key{118, XK_F4, Qt::Key_F4}, Key{96, XK_F5, Qt::Key_F5}, Key{97, XK_F6, Qt::Key_F6},
    Key{98, XK_F7, Qt::Key_F7}, Key{100, XK_F8, Qt::Key_F8}, Key{101, XK_F9, Qt::Key_F9},
    Key{109, XK_F10, Qt::Key_F10}, Key{103, XK_F11, Qt::Key_F11}, Key{111, XK_F12, Qt::Key_F12},
    Key{105, XK_F13, Qt::Key_F13}, Key{107, XK_F14, Qt::Key_F14}, Key{113, XK_F15, Qt::Key_F15},
    Key{106, XK_F16, Qt::Key_F16}, Key{64, XK_F17, Qt::Key_F17}, Key{79, XK_F18, Qt::Key_F18},
    Key{80, XK_F19, Qt::Key_F19}, Key{90, XK_F20, Qt::Key_F20},
    // navigation
    Key{115, XK_Home, Qt::Key_Home}, Key{119, XK_End, Qt::Key_End}, Key{116, XK_Prior, Qt::Key_PageUp},
    Key{121, XK_Next, Qt::Key_PageDown}, Key{123, XK_Left, Qt::Key_Left}, Key{124, XK_Right, Qt::Key_Right},
    Key{125, XK_Down, Qt::Key_Down}, Key{126, XK_Up, Qt::Key_Up},
    // sound
    Key{72, XF86XK_AudioRaiseVolume, Qt::Key_VolumeUp}, Key{73, XF86XK_AudioLowerVolume, Qt::Key_VolumeDown},
    Key{74, XF86XK_AudioMute, Qt::Key_VolumeMute},
    // keypad
    Key{65, XK_KP_Decimal, Qt::Key_Period, Pad::Yes}, Key{67, XK_KP_Multiply, Qt::Key_Asterisk, Pad::Yes},
    Key{69, XK_KP_Add, Qt::Key_Plus, Pad::Yes}, Key{71, XK_Clear, Qt::Key_Clear},
    Key{75, XK_KP_Divide, Qt::Key_Slash, Pad::Yes}, Key{76, XK_KP_Enter, Qt::Key_Enter, Pad::Yes},
    Key{78, XK_KP_Subtract, Qt::Key_Minus, Pad::Yes}, Key{81, XK_KP_Equal, Qt::Key_Equal, Pad::Yes},
    Key{82, XK_KP_0, Qt::Key_0, Pad::Yes}, Key{83, XK_KP_1, Qt::Key_1, Pad::Yes},
    Key{84, XK_KP_2, Qt::Key_2, Pad::Yes}, Key{85, XK_KP_3, Qt::Key_3, Pad::Yes},
    Key{86, XK_KP_4, Qt::Key_4, Pad::Yes}, Key{87, XK_KP_5, Qt::Key_5, Pad::Yes},
    Key{88, XK_KP_6, Qt::Key_6, Pad::Yes}, Key{89, XK_KP_7, Qt::Key_7, Pad::Yes},
    Key{91, XK_KP_8, Qt::Key_8, Pad::Yes}, Key{92, XK_KP_9, Qt::Key_9, Pad::Yes},
};

// Further names of keys in the table: other keysyms and Qt keys that the same key produces.
constexpr std::array kKeysymAliases{
    Key{58, XK_Meta_L, 0}, Key{61, XK_Meta_R, 0}, Key{61, XK_ISO_Level3_Shift, 0}, Key{48, XK_ISO_Left_Tab, 0},
    Key{65, XK_KP_Delete, 0}, Key{82, XK_KP_Insert, 0}, Key{83, XK_KP_End, 0},
    Key{84, XK_KP_Down, 0}, Key{85, XK_KP_Next, 0}, Key{86, XK_KP_Left, 0}, Key{87, XK_KP_Begin, 0},
    Key{88, XK_KP_Right, 0}, Key{89, XK_KP_Home, 0}, Key{91, XK_KP_Up, 0}, Key{92, XK_KP_Prior, 0},
    Key{65, XK_KP_Separator, 0},
};

// A Qt key may stand in kKeys and here with different keypad values. Key_Delete without the keypad
// flag is code 117 from kKeys; with the flag it is found here as code 65, the keypad's decimal
// key.
constexpr std::array kQtAliases{
    // shifted symbols of a US layout
    Key{18, 0, Qt::Key_Exclam}, Key{19, 0, Qt::Key_At}, Key{20, 0, Qt::Key_NumberSign}, Key{21, 0, Qt::Key_Dollar},
    Key{23, 0, Qt::Key_Percent}, Key{22, 0, Qt::Key_AsciiCircum}, Key{26, 0, Qt::Key_Ampersand},
    Key{28, 0, Qt::Key_Asterisk}, Key{25, 0, Qt::Key_ParenLeft}, Key{29, 0, Qt::Key_ParenRight},
    Key{27, 0, Qt::Key_Underscore}, Key{24, 0, Qt::Key_Plus}, Key{33, 0, Qt::Key_BraceLeft},
    Key{30, 0, Qt::Key_BraceRight}, Key{42, 0, Qt::Key_Bar}, Key{41, 0, Qt::Key_Colon}, Key{39, 0, Qt::Key_QuoteDbl},
    Key{43, 0, Qt::Key_Less}, Key{47, 0, Qt::Key_Greater}, Key{44, 0, Qt::Key_Question},
    Key{50, 0, Qt::Key_AsciiTilde}, Key{48, 0, Qt::Key_Backtab}, Key{114, 0, Qt::Key_Help},
    // keypad keys while NumLock is off
    Key{65, 0, Qt::Key_Delete, Pad::Yes}, Key{65, 0, Qt::Key_Comma, Pad::Yes}, Key{82, 0, Qt::Key_Insert, Pad::Yes},
    Key{83, 0, Qt::Key_End, Pad::Yes}, Key{84, 0, Qt::Key_Down, Pad::Yes}, Key{85, 0, Qt::Key_PageDown, Pad::Yes},
    Key{86, 0, Qt::Key_Left, Pad::Yes}, Key{87, 0, Qt::Key_Clear, Pad::Yes}, Key{88, 0, Qt::Key_Right, Pad::Yes},
    Key{89, 0, Qt::Key_Home, Pad::Yes}, Key{91, 0, Qt::Key_Up, Pad::Yes}, Key{92, 0, Qt::Key_PageUp, Pad::Yes},
};

struct ModifierKey
{
    std::uint16_t code;
    std::uint64_t bit;
};

// Left and right keys share a bit, so a stored shortcut does not record the side. Caps Lock, code
// 57, has no row and therefore counts as no modifier.
constexpr std::array kModifierKeys{
    ModifierKey{54, kCommandBit}, ModifierKey{55, kCommandBit}, ModifierKey{56, kShiftBit},
    ModifierKey{58, kOptionBit},  ModifierKey{59, kControlBit}, ModifierKey{60, kShiftBit},
    ModifierKey{61, kOptionBit},  ModifierKey{62, kControlBit},
};

// Code 0 is a real key, the letter A, so a miss has to be an empty optional and callers must not
// test the code itself against zero.
template<typename Table, typename Match>
std::optional<std::uint16_t> findCode(const Table &table, Match match)
{
    for (const Key &key : table) {
        if (match(key))
            return key.code;
    }
    return std::nullopt;
}

} // namespace

// Reads the main table only, so a key with several keysyms yields its principal one: code 61 gives
// XK_Alt_R, although XK_Meta_R and XK_ISO_Level3_Shift also translate to 61.
std::optional<std::uint32_t> X11KeyTable::keysymForKeyCode(std::uint16_t keyCode)
{
    for (const Key &key : kKeys) {
        if (key.code == keyCode)
            return key.keysym;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> X11KeyTable::keyCodeForKeysym(std::uint32_t keysym)
{
    // Shift or Caps Lock turns a letter's keysym into the capital, which no table lists. XK_Q,
    // 0x51, plus 0x20 becomes XK_q, 0x71, and gives code 12. Other shifted symbols are not folded,
    // so XK_exclam finds nothing.
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    const auto sameKeysym = [keysym](const Key &key) { return key.keysym == keysym; };
    if (auto code = findCode(kKeys, sameKeysym))
        return code;
    return findCode(kKeysymAliases, sameKeysym);
}

// Searches in three passes, from strict to loose: the main table and then the aliases with a
// matching keypad flag, and last the main table without regard to the flag. Key_Enter without the
// flag is found only in the last pass, as code 76.
std::optional<std::uint16_t> X11KeyTable::keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Zero marks rows that have no Qt key. Searching for it would match the first of them, the
    // left Shift with code 56.
    if (qtKey == 0)
        return std::nullopt;
    const Pad keypad = modifiers.testFlag(Qt::KeypadModifier) ? Pad::Yes : Pad::No;
    const auto sameKey = [qtKey, keypad](const Key &key) { return key.qtKey == qtKey && key.keypad == keypad; };
    if (auto code = findCode(kKeys, sameKey))
        return code;
    // This must come before the loose pass: Key_Plus without the keypad flag is the shifted equals
    // key, code 24, while the loose pass would return the keypad's plus, code 69.
    if (auto code = findCode(kQtAliases, sameKey))
        return code;
    // Keys that exist only once (Enter, Clear) may come with or without the keypad flag.
    return findCode(kKeys, [qtKey](const Key &key) { return key.qtKey == qtKey; });
}

// Alt is taken as Mod1 and Super as Mod4, the usual X11 assignment. Control with Option, 0xC0000,
// becomes 0x0C. Bits outside the four known ones are dropped, and the lock bits are left for the
// hotkey backend to add to its grabs.
std::uint16_t X11KeyTable::x11Modifiers(std::uint64_t modifierBits)
{
    std::uint16_t mask = 0;
    if (modifierBits & kShiftBit)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifierBits & kControlBit)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifierBits & kOptionBit)
        mask |= XCB_MOD_MASK_1;
    if (modifierBits & kCommandBit)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Other Qt flags are ignored. The keypad flag in particular does not become a modifier; it helps
// keyCodeForQtKey choose the key instead.
std::uint64_t X11KeyTable::modifierBitsForQt(Qt::KeyboardModifiers modifiers)
{
    std::uint64_t bits = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        bits |= kShiftBit;
    if (modifiers.testFlag(Qt::ControlModifier))
        bits |= kControlBit;
    if (modifiers.testFlag(Qt::AltModifier))
        bits |= kOptionBit;
    if (modifiers.testFlag(Qt::MetaModifier))
        bits |= kCommandBit;
    return bits;
}

// No row has an empty bit, so a result of 0 reliably means that the key is not one of the listed
// modifiers.
std::uint64_t X11KeyTable::modifierBitForKeyCode(std::uint16_t keyCode)
{
    for (const ModifierKey &key : kModifierKeys) {
        if (key.code == keyCode)
            return key.bit;
    }
    return 0;
}

// Code 9 with the Control and Shift bits gives "Ctrl+Shift+v"; the letter stays lower case because
// the name comes from the table's unshifted keysym.
QString X11KeyTable::combinationName(std::uint16_t keyCode, std::uint64_t modifierBits)
{
    // In the order Qt and the desktops' shortcut settings write them.
    const std::pair<std::uint64_t, const char *> modifiers[] = {
        {kCommandBit, "Super"}, {kControlBit, "Ctrl"}, {kOptionBit, "Alt"}, {kShiftBit, "Shift"}};
    QStringList parts;
    for (const auto &[bit, name] : modifiers) {
        if (modifierBits & bit)
            parts.append(QLatin1String(name));
    }
    std::array<char, 64> name{};
    const std::optional<std::uint32_t> keysym = keysymForKeyCode(keyCode);
    // A code outside the table has no keysym, and xkbcommon returns -1 for an invalid one. Either
    // way the text falls back to the stored number, so the result still identifies the shortcut.
    if (keysym && xkb_keysym_get_name(*keysym, name.data(), name.size()) > 0)
        parts.append(QString::fromLatin1(name.data()));
    else
        parts.append(QStringLiteral("a key without an X11 name (stored code %1)").arg(keyCode));
    return parts.join(u'+');
}

} // namespace quillet
