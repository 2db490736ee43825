#pragma once

#include "model/SettingDefinition.h"
#include "platform/desktop/GlobalHotkeyBackend.h"
#include "settings/ShortcutRecorder.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

namespace quillet {

class Clock;
class SettingsStore;

// The control that sets one global shortcut: a button that records the next key combination
// or triple tap of a modifier key, and a button that clears the shortcut. It writes the short
// form of key symbols and the record to their two settings; the store's "settingsChanged"
// makes the hotkeys register the new shortcut.
//
// While it records, it has the whole keyboard: no key reaches another window or a menu
// command, and the global shortcuts are off so that pressing the current one records it
// instead of showing or hiding the window. Escape alone stops recording and keeps the old
// shortcut. A combination that cannot be had here (another program holds it, or the keyboard
// has no such key) is not kept: the old shortcut comes back and the row says why.
//
// The row shows what the desktop made of the shortcut, and says what to do where it does
// nothing: where the desktop chose the keys (its shortcut portal), the button shows the keys it
// bound, or that it bound none, with where to change them, or that it did not take the shortcut
// at all, with the command to bind instead; where the desktop offers no global
// shortcuts at all, the row says so and offers the desktop's own keyboard settings with the
// command to bind there (the shortcut is kept for an X11 session); where triple taps cannot
// fire (a Wayland session), a triple tap that is set is shown as not working, with what to do
// instead.
class ShortcutRecorderView final : public QWidget
{
    Q_OBJECT

public:
    struct Binding
    {
        Setting symbols; // the short form, "shortcut" or "clipboardShortcut"
        Setting keys;    // the record, "shortcutKeys" or "clipboardShortcutKeys"
    };

    struct Services
    {
        SettingsStore &settings;
        const Clock &clock;
        // Turns the global shortcuts off while recording (true) and on again (false).
        std::function<void(bool)> suspendGlobalShortcuts;
        // What became of the shortcut now stored in the record setting. Unset: it works.
        std::function<HotkeyBinding(Setting)> binding;
        // Whether triple taps of a modifier key can fire here (not in a Wayland session); when
        // they cannot, the row says so and offers the other ways. Unset: they can.
        std::function<bool()> canDetectModifierTaps;
    };

    ShortcutRecorderView(Services services, Binding binding, QWidget *parent = nullptr);
    ~ShortcutRecorderView() override;

    bool isRecording() const { return m_isRecording; }
    void setRecording(bool recording);
    // The shortcut as the row shows it: the keys the desktop bound where it chose them, else the
    // stored shortcut; empty when none is set.
    QString shownText() const;
    // The desktop answered for the shortcut, or it was registered anew: the row shows it.
    void bindingChanged();

    QPushButton *recordButton() const { return m_recordButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    // The line under the row: how to record, or why the last recording was not kept.
    void setMessageLabel(QLabel *label);
    QLabel *messageLabel() const { return m_message; }
    bool showsProblem() const { return m_showsProblem; }

Q_SIGNALS:
    void recordingChanged(bool recording);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKeyPress(const QKeyEvent &event);
    void record(const RecordedShortcut &shortcut);
    void clear();
    void refresh();
    void showProblem(const QString &problem);
    void updateMessage();
    bool canDetectModifierTaps() const;
    HotkeyBinding currentBinding() const;
    // The stored shortcut, by its name ("Ctrl+Alt+K") or else its symbols.
    QString storedText() const;
    // Why the stored shortcut does nothing, or what the desktop made of it; empty when it just
    // works.
    QString problemOfStoredShortcut() const;
    QString hintText() const;
    // The command a desktop shortcut can run instead of this shortcut.
    QString desktopCommand() const;

    Services m_services;
    Binding m_binding;
    ShortcutRecorder m_recorder;
    bool m_isRecording = false;
    QPushButton *m_recordButton;
    QToolButton *m_clearButton;
    QLabel *m_message = nullptr;
    // The page's own hint, for a session where every kind of shortcut works.
    QString m_hint;
    QString m_problem;
    bool m_showsProblem = false;
};

} // namespace quillet
