/*
 * Turns a stored shortcut into text, either in words for the user or in key symbols for the
 * settings. Both forms first ask whether it is a triple tap: a tap is named from its modifier
 * string alone, a combination from its modifier bits and key code. Key codes are looked up first
 * among the named keys, then in the US character table. The two forms part on failure: the words
 * come back empty, while the symbols put "?" in place of what has no name.
 */
#include "model/ShortcutKeyNames.h"

#include <string_view>

namespace quillet {

namespace {

// Key codes 0 to 47 of a US keyboard; a space marks the codes without a character (10, the
// ISO section key, and 36, Return).
constexpr std::string_view kUSKeys = "asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.";
// The position in the string is the key code, so one dropped or added character would shift every
// key after it. The assertion catches a changed length, not two swapped characters.
static_assert(kUSKeys.size() == 48);

struct ModifierName
{
    const char *word;  // in the stored tap name
    std::uint64_t bit; // in the stored combination
    const char *name;
};

// The tap name's first word found in this order names the key; combinations list their
// modifiers in this order, the one Qt and KDE use.
constexpr ModifierName kTapOrder[] = {{"option", ShortcutKeys::kOption, "Alt"},
                                      {"control", ShortcutKeys::kControl, "Ctrl"},
                                      {"shift", ShortcutKeys::kShift, "Shift"},
                                      {"command", ShortcutKeys::kCommand, "Super"}};
// Picks by position, giving Super, Ctrl, Alt, Shift. Reordering kTapOrder changes this order as
// well.
constexpr ModifierName kCombinationOrder[] = {kTapOrder[3], kTapOrder[1], kTapOrder[0], kTapOrder[2]};

// "left-option" gives "Left Alt ×3". A name without a side prefix gives just "Alt ×3", and one
// with none of the four words gives an empty string, which displayText() passes on.
QString tapText(const QString &tapModifier)
{
    for (const ModifierName &modifier : kTapOrder) {
        if (!tapModifier.contains(QLatin1String(modifier.word)))
            continue;
        QString side;
        if (tapModifier.startsWith(QLatin1String("left-")))
            side = QStringLiteral("Left ");
        else if (tapModifier.startsWith(QLatin1String("right-")))
            side = QStringLiteral("Right ");
        return side + QLatin1String(modifier.name) + QStringLiteral(" \u00d73");
    }
    return {};
}

struct KeyName
{
    std::uint16_t keyCode;
    const char *name;   // as Qt and the desktops' shortcut settings write it
    // Null where no symbol is stored, as for Ins and F13 to F20; test it before use.
    const char *symbol; // in the stored display string
};

// Keys without a character of their own.
constexpr KeyName kNamedKeys[] = {
    {36, "Return", "\u21a9"}, {48, "Tab", "\u21e5"}, {49, "Space", "Space"}, {51, "Backspace", "\u232b"},
    {53, "Esc", "\u238b"}, {117, "Del", "\u2326"}, {114, "Ins", nullptr}, {115, "Home", "\u2196"},
    {119, "End", "\u2198"}, {116, "PgUp", "\u21de"}, {121, "PgDown", "\u21df"}, {123, "Left", "\u2190"},
    {124, "Right", "\u2192"}, {125, "Down", "\u2193"}, {126, "Up", "\u2191"}, {122, "F1", "F1"},
    {120, "F2", "F2"}, {99, "F3", "F3"}, {118, "F4", "F4"}, {96, "F5", "F5"}, {97, "F6", "F6"},
    {98, "F7", "F7"}, {100, "F8", "F8"}, {101, "F9", "F9"}, {109, "F10", "F10"}, {103, "F11", "F11"},
    {111, "F12", "F12"}, {105, "F13", nullptr}, {107, "F14", nullptr}, {113, "F15", nullptr},
    {106, "F16", nullptr}, {64, "F17", nullptr}, {79, "F18", nullptr}, {80, "F19", nullptr}, {90, "F20", nullptr},
};

// The result points into the constant table, so it stays valid for the whole run.
const KeyName *namedKey(std::uint16_t keyCode)
{
    for (const KeyName &key : kNamedKeys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

// Named keys come first because Return (36) is blank in the US table and Space (49) lies beyond
// its end. Code 14 is not named, so it becomes "E" by way of the character "e".
QString keyText(std::uint16_t keyCode)
{
    if (const KeyName *key = namedKey(keyCode))
        return QString::fromUtf8(key->name);
    const std::optional<QChar> character = ShortcutKeyNames::usKeyCharacter(keyCode);
    return character ? QString(character->toUpper()) : QString();
}

// Bits outside the table are skipped. Modifiers 0x120000 with "E" give "Super+Shift+E"; without
// modifiers the key stands alone.
QString combinationText(std::uint64_t modifiers, const QString &key)
{
    QString text;
    for (const ModifierName &modifier : kCombinationOrder) {
        if (modifiers & modifier.bit)
            text += QLatin1String(modifier.name) + u'+';
    }
    return text + key;
}

struct ModifierSymbol
{
    const char *word;
    std::uint64_t bit;
    const char *symbol;
};

// The tap name's first word found in this order gives the symbol; combinations show their
// modifiers in the order Control, Option, Shift, Command.
constexpr ModifierSymbol kSymbolTapOrder[] = {{"option", ShortcutKeys::kOption, "\u2325"},
                                              {"control", ShortcutKeys::kControl, "\u2303"},
                                              {"shift", ShortcutKeys::kShift, "\u21e7"},
                                              {"command", ShortcutKeys::kCommand, "\u2318"}};
// Also picks by position, so it depends on the order of kSymbolTapOrder.
constexpr ModifierSymbol kSymbolCombinationOrder[] = {kSymbolTapOrder[1], kSymbolTapOrder[0], kSymbolTapOrder[2],
                                                      kSymbolTapOrder[3]};

} // namespace

QString ShortcutKeyNames::displayText(const ShortcutKeys &shortcut)
{
    if (shortcut.isTripleTap)
        return shortcut.tapModifier ? tapText(*shortcut.tapModifier) : QString();
    // A key without a name makes the whole text empty; otherwise something like "Ctrl+" with
    // nothing after it would be shown.
    const QString key = keyText(shortcut.keyCode);
    return key.isEmpty() ? QString() : combinationText(shortcut.modifiers, key);
}

QString ShortcutKeyNames::symbolText(const ShortcutKeys &shortcut)
{
    if (shortcut.isTripleTap) {
        const QString name = shortcut.tapModifier.value_or(QString());
        QString symbol = QStringLiteral("?");
        for (const ModifierSymbol &modifier : kSymbolTapOrder) {
            if (name.contains(QLatin1String(modifier.word))) {
                symbol = QString::fromUtf8(modifier.symbol);
                break;
            }
        }
        // Only the prefix "left-" gives L; any other name gives R.
        return symbol.repeated(3) + u' ' + (name.startsWith(QLatin1String("left-")) ? u'L' : u'R');
    }
    QString text;
    for (const ModifierSymbol &modifier : kSymbolCombinationOrder) {
        if (shortcut.modifiers & modifier.bit)
            text += QString::fromUtf8(modifier.symbol);
    }
    const KeyName *key = namedKey(shortcut.keyCode);
    // A named key without a symbol goes on to the character table. Ins (114) is beyond its 48
    // entries and so ends as "?".
    if (key && key->symbol)
        return text + QString::fromUtf8(key->symbol);
    const std::optional<QChar> character = usKeyCharacter(shortcut.keyCode);
    return text + (character ? QString(character->toUpper()) : QStringLiteral("?"));
}

std::optional<QChar> ShortcutKeyNames::usKeyCharacter(std::uint16_t keyCode)
{
    // The range test must come first, as it guards the index into the table.
    if (keyCode >= kUSKeys.size() || kUSKeys[keyCode] == ' ')
        return std::nullopt;
    return QChar::fromLatin1(kUSKeys[keyCode]);
}

} // namespace quillet
