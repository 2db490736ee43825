#pragma once

#include "model/ShortcutKeys.h"

#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace quillet {

// The tray item's menu: show or hide the window, with the show/hide shortcut beside it;
// settings; the update check (when the build has it: an action for it); quit.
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

    // Fills an empty menu. windowIsKey: the editor window is the active window, so the first
    // row hides it.
    static void fill(QMenu &menu, bool windowIsKey, const std::optional<ShortcutKeys> &shortcut,
                     const Actions &actions);

    // What the first row shows beside its title: the show/hide shortcut as key names
    // ("Left Alt ×3", "Ctrl+Alt+K"); empty when there is no shortcut or it cannot be named.
    static QString showHideHint(const std::optional<ShortcutKeys> &shortcut);
};

} // namespace quillet
