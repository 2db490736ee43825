#pragma once

#include "app/AppDelegate.h"
#include "app/HotkeyManager.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/FakeActiveWindowTracker.h"
#include "fakes/FakeHotkeyBackend.h"
#include "fakes/FakeModifierTapMonitor.h"
#include "fakes/FakeSystemAppearance.h"
#include "platform/scheduling/Clock.h"
#include "platform/session/OpenFileRequests.h"

#include <QWidget>

#include <memory>

namespace quillet::test {

// The application delegate over a real editor coordinator, tab store and kit in a temporary
// folder (see CoordinatorFixture), with fakes for the hotkeys, the desktop's appearance, other
// applications and the tray, on fake time. A test prepares the session and the settings, then
// launches.
class AppDelegateFixture : public CoordinatorFixture
{
protected:
    AppDelegateFixture();
    ~AppDelegateFixture() override;

    // Creates the delegate, as the application's entry does before its event loop runs.
    AppDelegate &makeDelegate();
    // Creates the delegate if needed and runs the start-up sequence; waits until the window
    // is the active window.
    AppDelegate &launch();

    EditorPanel &panel() const { return *app->editorWindow(); }
    EditorCoordinator &editor() const { return *app->editorCoordinator(); }
    // The delegate's coordinator's kit, in place of the fixture's own coordinator.
    KitController &kit() const { return editor().controller(); }
    KitTabID kitID(const QUuid &storeID) const { return editor().tabIDMap().value(storeID); }
    // Another window of the test, which takes the activation from the editor window.
    void activateOtherWindow();
    // Waits until the editor window is (or is no longer) the active window.
    bool waitForPanelActive(bool active = true) const;
    // The tab store's tab names, one a line.
    std::string storeTabNames() const;

    FakeHotkeyBackend hotkeyBackend;
    FakeModifierTapMonitor modifierTaps;
    FakeActiveWindowTracker activeWindows;
    FakeSystemAppearance systemAppearance;
    OpenFileRequests openFileRequests;
    // What the delegate takes for cloud sync and the clipboard history (the coordinator keeps
    // the fixture's own); set before the delegate is made.
    CloudSyncService *appCloudSync = &files.cloudSync;
    // The global shortcuts the delegate's hotkey manager registers with; set before the
    // delegate is made.
    GlobalHotkeyBackend *appHotkeyBackend = &hotkeyBackend;
    ClipboardService *appClipboard = &clipboard;
    // The preferences the delegate keeps its own state in and tells about; set before the
    // delegate is made.
    UserDefaults *appDefaults = &files.defaults;
    bool trayAvailable = true;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<AppDelegate> app;
    QWidget otherWindow;
};

} // namespace quillet::test
