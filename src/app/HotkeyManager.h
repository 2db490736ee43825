#pragma once

#include "model/SettingDefinition.h"
#include "model/TripleTapDetector.h"
#include "platform/desktop/GlobalHotkeyBackend.h"
#include "platform/portal/PortalHotkeyBackend.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillet {

class Clock;
class ModifierTapMonitor;
class NotificationCenter;
class Scheduler;
class SettingsStore;
struct ShortcutKeys;

// Turns the two global shortcuts of the settings into the application's actions, whichever
// application is in front: the show/hide shortcut ("shortcutKeys") toggles the editor window,
// the clipboard shortcut ("clipboardShortcutKeys", only while the clipboard manager is on)
// shows it with the clipboard tab. A shortcut is either a key combination, registered with the
// window system's global hotkeys, or a triple tap of one modifier key, told from the presses
// of modifier keys anywhere on the desktop. Both are registered anew on every
// "settingsChanged". The actions always run on a later turn of the event loop.
class HotkeyManager final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 kShowHideHotkeyId = 1;
    static constexpr quint32 kClipboardHotkeyId = 2;

    struct Dependencies
    {
        SettingsStore &settings;
        NotificationCenter &notifications;
        GlobalHotkeyBackend &hotkeys;
        ModifierTapMonitor &modifierTaps;
        const Clock &clock;
        Scheduler &scheduler;
    };

    // The application delegate's two toggles; an action left empty does nothing.
    struct Actions
    {
        std::function<void()> toggleEditorWindow;
        std::function<void()> toggleClipboardTab;
    };

    explicit HotkeyManager(Dependencies dependencies, QObject *parent = nullptr);
    ~HotkeyManager() override;

    // The process-wide manager over the shared settings and the window system's backends.
    // First use after the QGuiApplication exists.
    static HotkeyManager &shared();
    // What each hotkey id does, for a desktop that shows it to the user (its shortcut portal).
    static std::map<quint32, PortalHotkeyBackend::Purpose> purposes();

    void setActions(Actions actions);

    // Registers the show/hide shortcut when it is a key combination.
    void registerHotkey();
    // Registers the clipboard shortcut when the clipboard manager is on and it is a key combination.
    void registerClipboardHotkey();
    void unregisterHotkeys();
    // Unregisters both and registers them again from the current settings.
    void settingsChanged();
    // While a shortcut is being recorded no global shortcut may fire: suspending releases the
    // key grabs and stops watching modifier taps until it is lifted again.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // Runs the action of a hotkey id: 2 the clipboard tab, any other the window.
    void performHotkeyAction(quint32 id);
    // A press of a modifier key: its stored key code and the modifier bits held.
    void handleModifierPress(std::uint16_t keyCode, std::uint64_t modifierFlags);

    bool isHotkeyRegistered() const { return m_hotkeyRegistered; }
    bool isClipboardHotkeyRegistered() const { return m_clipboardHotkeyRegistered; }
    // What became of the shortcut of a record setting ("shortcutKeys" or
    // "clipboardShortcutKeys"), as the window system or the desktop answered: nothing unless it
    // is a key combination registered now, and NoShortcuts, whatever it is, where the desktop
    // offers applications no global shortcuts.
    HotkeyBinding binding(Setting keys) const;

Q_SIGNALS:
    // What binding() answers may have changed: the shortcuts were registered anew, or the
    // desktop answered.
    void bindingsChanged();

private:
    bool registerCombination(quint32 id, const std::optional<ShortcutKeys> &keys);
    void updateModifierMonitor();
    void post(const std::function<void()> &action);

    SettingsStore &m_settings;
    GlobalHotkeyBackend &m_hotkeys;
    ModifierTapMonitor &m_modifierTaps;
    Scheduler &m_scheduler;
    TripleTapDetector m_taps;
    Actions m_actions;
    bool m_hotkeyRegistered = false;
    bool m_clipboardHotkeyRegistered = false;
    bool m_suspended = false;
};

} // namespace quillet
