#pragma once

#include "model/SettingDefinition.h"
#include "platform/desktop/GlobalHotkeyBackend.h"
#include "platform/core/Timestamp.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillet {

class Clock;
class SettingsStore;

// What the sync line of the settings window shows.
struct SyncServiceState
{
    bool isSetUp = false; // whether a sync service is configured at all
    std::optional<Timestamp> lastSync;
    // Why the latest sync call failed, until one succeeds; empty otherwise.
    QString lastError;
    // Tabs that stay on this device because they are longer than `textLimit` characters.
    QStringList tabsTooLarge = {};
    qsizetype textLimit = 0;
    // The server no longer held what this computer had synced with, so this computer sent it
    // everything again: said once, for the rest of this run of sync.
    bool serverCopyMadeAnew = false;
};

// What the settings window needs from the rest of the application. The application fills it
// in; tests give fakes.
struct SettingsServices
{
    SettingsStore &settings;
    const Clock &clock;
    // Whether the desktop shows tray icons; without one the taskbar entry must stay.
    std::function<bool()> isSystemTrayAvailable;
    std::function<SyncServiceState()> syncStatus;
    // Turns the global shortcuts off while a shortcut is being recorded, and on again.
    std::function<void(bool)> suspendGlobalShortcuts;
    // What became of the shortcut stored in a record setting ("shortcutKeys" or
    // "clipboardShortcutKeys"): whether it works, or why not.
    std::function<HotkeyBinding(Setting)> shortcutBinding;
    // Removes the clipboard entries older than the auto-delete setting allows.
    std::function<void()> pruneClipboardHistory;
    std::function<void(const QUrl &)> openURL;
    // Whether triple taps of a modifier key can fire in this session; unset: they can.
    std::function<bool()> canDetectModifierTaps;
    // Whether copies made in other applications reach the clipboard history; when it answers
    // false (a Wayland desktop without the clipboard-manager protocols) the clipboard page says so.
    std::function<bool()> clipboardSeesEveryCopy = {};
};

} // namespace quillet
