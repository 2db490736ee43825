// Stored shortcuts named as a Linux user reads them; the stored values themselves are untouched.
#include "model/ShortcutKeyNames.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quillet;

namespace {

constexpr std::uint64_t kCommand = ShortcutKeys::kCommand;
constexpr std::uint64_t kShift = ShortcutKeys::kShift;
constexpr std::uint64_t kOption = ShortcutKeys::kOption;
constexpr std::uint64_t kControl = ShortcutKeys::kControl;

} // namespace

TEST(ShortcutKeyNamesUSKeys, AreTheCharactersOfTheKeysOnAUSKeyboard)
{
    // The US layout's rows, read off the keyboard, and the key codes of their keys.
    const std::pair<const char *, std::vector<std::uint16_t>> rows[] = {
        {"1234567890-=", {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24}},
        {"qwertyuiop[]", {12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30}},
        {"asdfghjkl;'\\", {0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39, 42}},
        {"zxcvbnm,./", {6, 7, 8, 9, 11, 45, 46, 43, 47, 44}},
    };
    for (const auto &[keys, codes] : rows) {
        for (size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(ShortcutKeyNames::usKeyCharacter(codes[i]), QChar::fromLatin1(keys[i])) << "key code " << codes[i];
    }
}

TEST(ShortcutKeyNamesUSKeys, HaveNoneOutsideTheTable)
{
    // 10 the ISO section key, 36 Return, 48 Tab, 49 Space, 50 the grave accent, 122 F1.
    for (const std::uint16_t code : {10, 36, 48, 49, 50, 53, 122, 65535})
        EXPECT_EQ(ShortcutKeyNames::usKeyCharacter(code), std::nullopt) << "key code " << code;
}

TEST(ShortcutKeyNames, NameTriplesTapsAndCombinationsWithTheKeysOfALinuxKeyboard)
{
    struct Case
    {
        ShortcutKeys shortcut;
        const char *shown;
    };
    const Case cases[] = {
        // Triple taps: the side, the key's name, the count.
        {ShortcutKeys::tripleTap(QStringLiteral("left-option")), "Left Alt \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("right-option")), "Right Alt \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-control")), "Left Ctrl \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("right-shift")), "Right Shift \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("right-command")), "Right Super \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-command")), "Left Super \u00d73"},
        // Without a side the key stands alone; the first word found in the order option,
        // control, shift, command names it; a name without a known key is not shown.
        {ShortcutKeys::tripleTap(QStringLiteral("option")), "Alt \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-shift-command")), "Left Shift \u00d73"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-hyper")), ""},
        {{0, 0, true, std::nullopt}, ""},
        // Combinations: Super, Ctrl, Alt, Shift in that order whatever bits are set, then the key.
        {ShortcutKeys::combination(kControl | kOption, 40), "Ctrl+Alt+K"},
        {ShortcutKeys::combination(kCommand | kShift, 14), "Super+Shift+E"},
        {ShortcutKeys::combination(kShift | kOption | kControl | kCommand, 0), "Super+Ctrl+Alt+Shift+A"},
        {ShortcutKeys::combination(kOption, 43), "Alt+,"},
        {ShortcutKeys::combination(kControl, 42), "Ctrl+\\"},
        {ShortcutKeys::combination(kControl | kShift, 18), "Ctrl+Shift+1"},
        // Bits of keys other than these four (Caps Lock 0x10000) name nothing.
        {ShortcutKeys::combination(0x10000 | kControl, 37), "Ctrl+L"},
        // Keys without a character go by the names the desktops' shortcut settings use.
        {ShortcutKeys::combination(kControl | kOption, 49), "Ctrl+Alt+Space"},
        {ShortcutKeys::combination(kCommand, 122), "Super+F1"},
        {ShortcutKeys::combination(0x800000 | 0x200000, 126), "Up"},
        {ShortcutKeys::combination(kShift, 121), "Shift+PgDown"},
        // A key the table does not know is not shown.
        {ShortcutKeys::combination(kControl, 10), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortcutKeyNames::displayText(c.shortcut), QString::fromUtf8(c.shown))
            << c.shortcut.toJson().constData();
    }
}

TEST(ShortcutKeyNames, SymbolTextIsTheStoredShortFormInAFixedModifierOrder)
{
    struct Case
    {
        ShortcutKeys shortcut;
        const char *symbols;
    };
    const Case cases[] = {
        {ShortcutKeys::combination(kControl | kOption, 49), "\u2303\u2325Space"},
        // Pressed in any order, the modifiers read Control, Option, Shift, Command.
        {ShortcutKeys::combination(kCommand | kShift, 40), "\u21e7\u2318K"},
        {ShortcutKeys::combination(kShift | kOption | kControl | kCommand, 0), "\u2303\u2325\u21e7\u2318A"},
        // Function and arrow keys alone: only the key.
        {ShortcutKeys::combination(0x800000, 96), "F5"},
        {ShortcutKeys::combination(0x800000 | 0x200000, 123), "\u2190"},
        {ShortcutKeys::combination(kControl, 36), "\u2303\u21a9"},
        {ShortcutKeys::combination(kControl, 10), "\u2303?"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-option")), "\u2325\u2325\u2325 L"},
        {ShortcutKeys::tripleTap(QStringLiteral("right-shift")), "\u21e7\u21e7\u21e7 R"},
        {ShortcutKeys::tripleTap(QStringLiteral("left-command")), "\u2318\u2318\u2318 L"},
        {ShortcutKeys::tripleTap(QStringLiteral("right-control")), "\u2303\u2303\u2303 R"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortcutKeyNames::symbolText(c.shortcut), QString::fromUtf8(c.symbols)) << c.shortcut.toJson().constData();
}
