#pragma once

#include "model/ShortcutKeys.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace quillet {

// The tray item's menu: show or hide the window, with the show/hide shortcut beside it;
// settings; the update check; quit.
class StatusMenu final
{
public:
    StatusMenu() = delete;

    struct Actions
    {
        std::function<void()> showQuillet;
        std::function<void()> openSettings;
        std::function<void()> checkForUpdates;
        std::function<void()> quitApp;
    };

    // What the first row shows of the show/hide shortcut: for a triple tap a text hint (two
    // spaces, the modifier's glyph three times, " L" or " R" for the side), for a key
    // combination the key sequence; nothing when there is no shortcut, when a combination's key
    // is not in the key-equivalent table, or for a tap of an unknown modifier.
    struct ShowHideHint
    {
        QString tapHint;
        QKeySequence keySequence;
        bool operator==(const ShowHideHint &) const = default;
    };

    // Fills an empty menu. windowIsKey: the editor window is the active window, so the first
    // row hides it.
    static void fill(QMenu &menu, bool windowIsKey, const std::optional<ShortcutKeys> &shortcut,
                     const Actions &actions);

    static ShowHideHint showHideHint(const std::optional<ShortcutKeys> &shortcut);
    // The character of a key code on a US keyboard (lower case), for the 46 keys with codes 0
    // to 47 other than 10 and 36; nothing for any other code.
    static std::optional<QChar> keyEquivalent(std::uint16_t keyCode);
    // The key sequence of a key-equivalent character with stored modifier bits. Command is the
    // Super key of the global shortcuts, so it shows as Meta.
    static QKeySequence keySequence(QChar character, std::uint64_t modifiers);
};

} // namespace quillet
