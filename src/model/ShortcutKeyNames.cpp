#include "model/ShortcutKeyNames.h"

#include <string_view>

namespace quillet {

namespace {

// Key codes 0 to 47 of a US keyboard; a space marks the codes without a character (10, the
// ISO section key, and 36, Return).
constexpr std::string_view kUSKeys = "asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.";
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
constexpr ModifierName kCombinationOrder[] = {kTapOrder[3], kTapOrder[1], kTapOrder[0], kTapOrder[2]};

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

QString combinationText(std::uint64_t modifiers, QChar key)
{
    QString text;
    for (const ModifierName &modifier : kCombinationOrder) {
        if (modifiers & modifier.bit)
            text += QLatin1String(modifier.name) + u'+';
    }
    return text + key.toUpper();
}

} // namespace

QString ShortcutKeyNames::displayText(const ShortcutKeys &shortcut)
{
    if (shortcut.isTripleTap)
        return shortcut.tapModifier ? tapText(*shortcut.tapModifier) : QString();
    const std::optional<QChar> key = usKeyCharacter(shortcut.keyCode);
    return key ? combinationText(shortcut.modifiers, *key) : QString();
}

std::optional<QChar> ShortcutKeyNames::usKeyCharacter(std::uint16_t keyCode)
{
    if (keyCode >= kUSKeys.size() || kUSKeys[keyCode] == ' ')
        return std::nullopt;
    return QChar::fromLatin1(kUSKeys[keyCode]);
}

} // namespace quillet
