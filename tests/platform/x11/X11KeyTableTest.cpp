/*
 * Checks the translations between stored key codes, X keysyms, Qt keys and the modifier bits of
 * each, all of them plain functions that need no X server. Sample rows fix single keys in both
 * directions, and a sweep over the codes 0 to 0xFF checks that no two share a keysym. The
 * remaining tests cover what works in one direction only: several keysyms or Qt keys may lead to
 * one code, and some keys have none. The numbers are those in stored settings, so changing one
 * would turn a saved shortcut into another key.
 */
#include "platform/x11/X11KeyTable.h"

#include "model/ShortcutKeys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xproto.h>

#include <gtest/gtest.h>

#include <set>

using namespace quillet;

namespace {

struct KeyRow
{
    const char *name;
    std::uint16_t keyCode;
    std::uint32_t keysym;
};

// A sample from each group of keys, with the codes the stored settings use.
const KeyRow kKeyRows[] = {
    {"A", 0, XK_a},
    {"S", 1, XK_s},
    {"E", 14, XK_e},
    {"K", 40, XK_k},
    {"M", 46, XK_m},
    {"Digit1", 18, XK_1},
    {"Digit6", 22, XK_6},
    {"Digit5", 23, XK_5},
    {"Digit0", 29, XK_0},
    {"Equal", 24, XK_equal},
    {"Minus", 27, XK_minus},
    {"Apostrophe", 39, XK_apostrophe},
    {"Backslash", 42, XK_backslash},
    {"Grave", 50, XK_grave},
    {"Return", 36, XK_Return},
    {"Tab", 48, XK_Tab},
    {"Space", 49, XK_space},
    {"Backspace", 51, XK_BackSpace},
    {"Escape", 53, XK_Escape},
    {"ForwardDelete", 117, XK_Delete},
    {"F1", 122, XK_F1},
    {"F5", 96, XK_F5},
    {"F12", 111, XK_F12},
    {"F20", 90, XK_F20},
    {"Left", 123, XK_Left},
    {"Up", 126, XK_Up},
    {"PageDown", 121, XK_Next},
    {"Keypad0", 82, XK_KP_0},
    {"Keypad9", 92, XK_KP_9},
    {"KeypadEnter", 76, XK_KP_Enter},
    {"KeypadMultiply", 67, XK_KP_Multiply},
    {"VolumeUp", 72, XF86XK_AudioRaiseVolume},
    {"LeftAlt", 58, XK_Alt_L},
    {"RightAlt", 61, XK_Alt_R},
    {"LeftSuper", 55, XK_Super_L},
    {"RightSuper", 54, XK_Super_R},
    {"LeftControl", 59, XK_Control_L},
    {"RightShift", 60, XK_Shift_R},
};

class KeyCodeToKeysym : public ::testing::TestWithParam<KeyRow>
{
};

} // namespace

TEST_P(KeyCodeToKeysym, TranslatesBothWays)
{
    const KeyRow &row = GetParam();
    EXPECT_EQ(X11KeyTable::keysymForKeyCode(row.keyCode), row.keysym);
    // The way back must give the same code, so each keysym in the table has to be the main one of
    // its key, not an alias.
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(row.keysym), row.keyCode);
}

// One test per row, so a failure names its key.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCodeToKeysym, ::testing::ValuesIn(kKeyRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(X11KeyTable, EveryKeyCodeHasOneKeysymAndComesBackFromIt)
{
    std::set<std::uint32_t> keysyms;
    int keys = 0;
    for (int code = 0; code <= 0xFF; ++code) {
        const auto keysym = X11KeyTable::keysymForKeyCode(static_cast<std::uint16_t>(code));
        // Gaps between the codes are allowed; only codes with a keysym are counted and checked.
        if (!keysym)
            continue;
        ++keys;
        // insert() reports false for a keysym already in the set, which would mean that two codes
        // claim one key and the way back is ambiguous.
        EXPECT_TRUE(keysyms.insert(*keysym).second) << "keysym of code " << code << " is used twice";
        // A missing result fails here too, since an empty optional equals no number.
        EXPECT_EQ(X11KeyTable::keyCodeForKeysym(*keysym), code);
    }
    // Every key of a full US keyboard but the Fn key and the ISO and JIS extras.
    EXPECT_GE(keys, 110);
}

TEST(X11KeyTable, KeysWithoutAnEquivalentGiveNothing)
{
    // 500 lies beyond the range of the sweep; a code too large for the table must give nothing,
    // like a gap inside it.
    for (std::uint16_t code : {10, 63, 93, 94, 102, 104, 127, 500})
        EXPECT_EQ(X11KeyTable::keysymForKeyCode(code), std::nullopt) << code;
    // The reverse case: real keysyms that no stored code stands for.
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_Hyper_L), std::nullopt);
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_Num_Lock), std::nullopt);
}

TEST(X11KeyTable, OtherKeysymsOfTheSameKeyGiveItsCode)
{
    // Aliases work in this direction only: K gives 40, but 40 gives the lower-case k. In the same
    // way 58 leads back to Alt_L and not to Meta_L, and 48 to Tab and not to ISO_Left_Tab, which X
    // sends for Shift+Tab.
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_K), 40);
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_Meta_L), 58);
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_ISO_Level3_Shift), 61);
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_KP_End), 83);
    EXPECT_EQ(X11KeyTable::keyCodeForKeysym(XK_ISO_Left_Tab), 48);
}

TEST(X11KeyTable, ModifierBitsMapToSuperAltControlAndShift)
{
    // Each bit is checked alone first, so that two swapped modifiers cannot hide in a combination.
    EXPECT_EQ(X11KeyTable::x11Modifiers(ShortcutKeys::kCommand), XCB_MOD_MASK_4);
    EXPECT_EQ(X11KeyTable::x11Modifiers(ShortcutKeys::kOption), XCB_MOD_MASK_1);
    EXPECT_EQ(X11KeyTable::x11Modifiers(ShortcutKeys::kControl), XCB_MOD_MASK_CONTROL);
    EXPECT_EQ(X11KeyTable::x11Modifiers(ShortcutKeys::kShift), XCB_MOD_MASK_SHIFT);
    // Caps lock (0x10000), numeric pad (0x200000), function (0x800000) and the low bits are dropped.
    EXPECT_EQ(X11KeyTable::x11Modifiers(ShortcutKeys::kControl | ShortcutKeys::kOption | 0x10000 | 0x200000 | 0x800000 | 0xFF),
              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);

    // From Qt, Meta becomes Command and Control stays Control. The keypad flag tells where a key
    // sits and is no modifier, so it is dropped.
    EXPECT_EQ(X11KeyTable::modifierBitsForQt(Qt::MetaModifier | Qt::ShiftModifier),
              ShortcutKeys::kCommand | ShortcutKeys::kShift);
    EXPECT_EQ(X11KeyTable::modifierBitsForQt(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier),
              ShortcutKeys::kControl | ShortcutKeys::kOption);
}

TEST(X11KeyTable, ModifierKeysSetTheirOwnBitAndAgreeWithTapNames)
{
    for (std::uint16_t code = 0; code < 128; ++code) {
        const std::uint64_t bit = X11KeyTable::modifierBitForKeyCode(code);
        // With the whole upper half of the flags set, a name must depend on the key code alone:
        // Alt (58) gets one, while K (40) has bit 0 and must get none.
        const bool namedWithBit = tapModifierName(code, bit | 0xFFFF0000).has_value();
        EXPECT_EQ(bit != 0, namedWithBit) << code;
        if (bit) {
            // The key's own bit must be enough for a name, without the extra flags.
            EXPECT_TRUE(tapModifierName(code, bit).has_value()) << code;
        }
    }
}

TEST(X11KeyTable, QtKeysOfARecordedShortcutGiveTheirKeyCode)
{
    // One recorded key press as Qt reports it; an empty code means that the press cannot be stored
    // as a shortcut.
    struct Row
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint16_t> code;
    };
    // Qt reports the character typed, so Shift+1 arrives as Key_Exclam and has to be led back to
    // the key 1, code 18. The keypad flag tells twins apart: 5 is 87 with it and 23 without. Enter
    // is 76 either way, since Qt calls the main key Return. A modifier on its own gives no code.
    const Row rows[] = {
        {Qt::Key_E, Qt::ControlModifier, 14},
        {Qt::Key_Space, Qt::AltModifier, 49},
        {Qt::Key_F1, Qt::NoModifier, 122},
        {Qt::Key_Exclam, Qt::ShiftModifier, 18},   // Shift+1
        {Qt::Key_Question, Qt::ShiftModifier, 44}, // Shift+/
        {Qt::Key_Backtab, Qt::ShiftModifier, 48},  // Shift+Tab
        {Qt::Key_Plus, Qt::ShiftModifier, 24},     // Shift+=
        {Qt::Key_Plus, Qt::KeypadModifier, 69},
        {Qt::Key_5, Qt::KeypadModifier, 87},
        {Qt::Key_5, Qt::NoModifier, 23},
        {Qt::Key_Home, Qt::KeypadModifier, 89}, // keypad 7 with NumLock off
        {Qt::Key_Home, Qt::NoModifier, 115},
        {Qt::Key_Enter, Qt::KeypadModifier, 76},
        {Qt::Key_Enter, Qt::NoModifier, 76},
        {Qt::Key_Return, Qt::NoModifier, 36},
        {Qt::Key_Alt, Qt::AltModifier, std::nullopt},
        {Qt::Key_unknown, Qt::NoModifier, std::nullopt},
        {0, Qt::NoModifier, std::nullopt},
    };
    // In hexadecimal, as Qt's documentation lists its key values.
    for (const Row &row : rows)
        EXPECT_EQ(X11KeyTable::keyCodeForQtKey(row.key, row.modifiers), row.code) << std::hex << row.key;
}
