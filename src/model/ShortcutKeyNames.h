#pragma once

#include "model/ShortcutKeys.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillet {

// A stored shortcut as a Linux user reads it: "Left Alt ×3" for a triple tap,
// "Super+Shift+E" for a combination. The stored bits keep their own names (Command, Option);
// here they get the names of the keys that the X11 layer binds them to.
class ShortcutKeyNames final
{
public:
    ShortcutKeyNames() = delete;

    // Empty when the shortcut cannot be named: a tap without a modifier or of an unknown one,
    // a combination whose key has neither a name (Space, F1, Left) nor a character in the US table.
    static QString displayText(const ShortcutKeys &shortcut);

    // The short form kept beside the record in the settings: key symbols such as "⌃⌥Space",
    // "⇧⌘K" or "⌥⌥⌥ L" for three taps of the left Alt key. A key it cannot name shows as "?".
    static QString symbolText(const ShortcutKeys &shortcut);

    // The character of a key code on a US keyboard (lower case), for the 46 keys with codes 0
    // to 47 other than 10 and 36; nothing for any other code.
    static std::optional<QChar> usKeyCharacter(std::uint16_t keyCode);
};

} // namespace quillet
