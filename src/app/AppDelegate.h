#pragma once

#include "app/EditorPanel.h"
#include "clipboard/tab/ClipboardTabView.h"
#include "preview/MarkdownPreviewView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace quillet {

class ActiveWindowTracker;
class AppActions;
class EditorToolbar;
class ClipboardService;
class CloudSyncService;
class EditorCoordinator;
class FileBrowserSplitViewController;
class FileTreeStore;
class GlobalSearchController;
class HotkeyManager;
class NotificationCenter;
class OpenFileRequests;
class Scheduler;
class SettingsStore;
class SettingsWindow;
struct SyncServiceState;
class StatusItem;
class SystemAppearance;
class TabStore;
class UpdateChecker;
class UserDefaults;
struct Notification;

// The hub of the application shell. It starts the application in a fixed order (tray item,
// editor window, hotkeys, observers, the files asked for before the window existed), shows and
// hides the editor window from the tray item, the hotkeys and later launches, follows the
// settings and the desktop's appearance, and saves everything when the application ends.
//
// It owns the tray item, the editor window and the editor coordinator. Everything runs on the
// main thread.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        SettingsStore &settings;
        NotificationCenter &notifications;
        UserDefaults &defaults;
        Scheduler &scheduler;
        SystemAppearance &systemAppearance;
        ActiveWindowTracker &activeWindows;
        CloudSyncService &cloudSync;
        ClipboardService &clipboard;
        OpenFileRequests &openFileRequests;
        // Shared objects created on first use, when start-up or shut-down reaches them.
        std::function<TabStore &()> tabStore;
        std::function<HotkeyManager &()> hotkeyManager;
        // The editor area's coordinator, built with the window; null leaves the window empty.
        std::function<std::unique_ptr<EditorCoordinator>()> makeEditorCoordinator;
        // Whether the desktop shows tray items at all.
        std::function<bool()> isSystemTrayAvailable;
    };

    // The preferences key of the pinned window.
    static constexpr const char *kAlwaysOnTopKey = "alwaysOnTop";

    // Over the application's shared stores and the desktop's own services.
    AppDelegate();
    // Reads "alwaysOnTop"; must be created on the main thread.
    explicit AppDelegate(Dependencies dependencies, QObject *parent = nullptr);
    ~AppDelegate() override;

    // MARK: the application's life
    // The start-up sequence, once the event loop can run.
    void applicationDidFinishLaunching();
    // Saves everything before the process ends; runs once (quit, SIGTERM, SIGINT, a lost display).
    void applicationWillTerminate();
    // The desktop session may be about to end (the session manager asks its clients to save):
    // saves everything now and keeps running, since the user may still cancel the logout.
    void applicationShouldSaveForSessionEnd();
    // A later launch without files: shows the editor window.
    void applicationShouldHandleReopen();
    void applicationDidBecomeActive();
    // Files to open, from the command line or a later launch, in their order.
    void openFiles(const QStringList &paths);
    // Opens the files as tabs, or keeps them until the editor window exists.
    void openFileURLs(const QList<QUrl> &urls);

    // MARK: the window
    // Hides the window when it is the active window, else brings it forward. Where the desktop
    // leaves the shown window behind others whatever is asked (some Wayland compositors), it
    // hides that window too: the shortcut shows and hides it rather than doing nothing.
    void toggleEditorWindow();
    // The same, and showing the window selects the clipboard tab.
    void toggleClipboardTab();
    void applyWindowAppearance();
    void applyDockPolicy();
    // The tray item's left click: shows a hidden or background window, else opens the menu.
    void statusItemClicked();
    QMenu *showStatusMenu();
    void fillStatusMenu(QMenu &menu);

    // Whether the editor window is shown and is the active window.
    bool isEditorWindowKey() const;
    // Whether a toggle hides the editor window: it is the active window, or shown where the
    // desktop brings it no further forward.
    bool togglesEditorWindowOff() const;
    // Keeps the editor window above other windows, and remembers that under "alwaysOnTop".
    void setPinned(bool pinned);

    // MARK: observers
    void editorWindowWillClose();
    void handleApplicationActivated(const QString &applicationId);
    void handleApplicationTerminated(const QString &applicationId);
    void restoreEditorWindowIfNeeded();
    void applySettingsChange();
    void handleSystemAppearanceChange();
    void handleMarkdownStateChange(const Notification &notification);

    // Makes the view of a tab's Markdown preview; the web view unless set before launching.
    void setPreviewViewFactory(MarkdownPreviewViewFactory factory) { m_makePreviewView = std::move(factory); }
    // Makes the clipboard tab's view of the history; an empty page unless set before launching
    // (the application's own start sets the view over the shared clipboard history).
    void setClipboardViewFactory(ClipboardTabViewFactory factory) { m_makeClipboardView = std::move(factory); }
    // Hides the editor window, whether or not it is in front (pasting into another application).
    void hideEditorWindow();

    // MARK: state
    EditorPanel *editorWindow() const { return m_editorWindow; }
    EditorCoordinator *editorCoordinator() const { return m_editorCoordinator.get(); }
    StatusItem *statusItem() const { return m_statusItem; }
    // The folder sidebar beside the editor; null until the window exists.
    FileBrowserSplitViewController *fileBrowserSplitVC() const { return m_fileBrowserSplitVC; }
    bool windowWasVisible() const { return m_windowWasVisible; }
    bool isPinned() const { return m_isPinned; }
    // The repository the update check asks (the build's own unless set before launch); empty
    // turns the check off and leaves its rows out of the menus.
    void setUpdateRepository(const QString &repository) { m_updateRepository = repository; }
    bool isUpdateCheckAvailable() const { return !m_updateRepository.isEmpty(); }
    std::optional<QString> lastFrontmostApplicationID() const { return m_lastFrontmostApplicationID; }
    const QList<QUrl> &pendingFileURLs() const { return m_pendingFileURLs; }
    // The search panel's owner, from the first search across tabs on.
    GlobalSearchController *globalSearchController() const { return m_globalSearchController.get(); }
    // The commands of the main menu and the toolbar.
    AppActions &actions() const { return *m_actions; }
    EditorToolbar *toolbar() const { return m_toolbar; }
    QMenu *recentFilesMenu() const { return m_recentFilesMenu; }
    // The settings window, from the first time it was opened on.
    SettingsWindow *settingsWindow() const { return m_settingsWindow.get(); }

private:
    void setupStatusItem();
    void setupEditorWindow();
    void addSessionNotices(EditorPanel &panel);
    void addSettingsNotice(EditorPanel &panel);
    void registerHotkeys();
    void installObservers();
    void createNewTabIfNeeded();
    void openPendingFiles();
    void bringEditorWindowForward();
    bool showsTaskbarEntry() const;
    void toggleEditorWindow(bool selectClipboardTab);
    void saveEverything(bool ending);

    // Steps that later parts of the application fill in.
    void registerForRemoteNotifications();
    void setupMainMenu();
    void setupToolbar();
    QWidget *makeSidebarSplit(QWidget *editorView);
    void toggleFileBrowser();
    void openFolderInSidebar();
    void installTabSwitchMonitor();
    void updatePreviewToolbarItem(bool isMarkdown, bool isPreviewing);
    void openSettings();
    // What the settings window's sync line shows.
    SyncServiceState syncStatus() const;
    void checkForUpdates();
    // Writes the session at once, then ends the application.
    void quitApp();
    void globalSearchAction();

    // The commands reach the steps above.
    friend class AppActions;

    SettingsStore &m_settings;
    NotificationCenter &m_notifications;
    UserDefaults &m_defaults;
    Scheduler &m_scheduler;
    SystemAppearance &m_systemAppearance;
    ActiveWindowTracker &m_activeWindows;
    CloudSyncService &m_cloudSync;
    ClipboardService &m_clipboard;
    OpenFileRequests &m_openFileRequests;
    std::function<TabStore &()> m_tabStore;
    std::function<HotkeyManager &()> m_hotkeyManager;
    std::function<std::unique_ptr<EditorCoordinator>()> m_makeEditorCoordinator;
    MarkdownPreviewViewFactory m_makePreviewView;
    ClipboardTabViewFactory m_makeClipboardView;
    std::function<bool()> m_isSystemTrayAvailable;

    StatusItem *m_statusItem = nullptr;
    QPointer<EditorPanel> m_editorWindow;
    std::unique_ptr<EditorCoordinator> m_editorCoordinator;
    FileTreeStore *m_fileTreeStore = nullptr;
    FileBrowserSplitViewController *m_fileBrowserSplitVC = nullptr; // owned by the editor window
    std::unique_ptr<GlobalSearchController> m_globalSearchController;
    bool m_windowWasVisible = false;
    std::optional<QString> m_lastFrontmostApplicationID;
    bool m_isPinned = false;
    QList<QUrl> m_pendingFileURLs;
    bool m_terminated = false;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    QString m_updateRepository;
    // Made on the first check.
    UpdateChecker *m_updateChecker = nullptr;
    std::unique_ptr<AppActions> m_actions;
    // Both live in the editor window, and go with it.
    EditorToolbar *m_toolbar = nullptr;
    QMenu *m_recentFilesMenu = nullptr;
};

} // namespace quillet
