/*
 * Ties the running application together: it sets up the window, menus, tray item and global
 * shortcuts at launch, reacts to desktop, settings and document events, and saves the state at the
 * end. The launch sequence must run after construction, and in its order, because later steps use
 * the window made by earlier ones. Whether the editor window exists is the state most paths check:
 * until it does, files to open are queued, and the launch sequence drains that queue last.
 * Quitting and session-end requests meet in one save routine, with a flag that keeps the final
 * save from running twice.
 */
#include "app/AppDelegate.h"

#include "app/AppActions.h"
#include "app/EditorToolbar.h"
#include "app/MenuBuilder.h"

#include "app/EditorPanel.h"
#include "app/HotkeyManager.h"
#include "app/StatusItem.h"
#include "app/UpdateChecker.h"
#include "clipboard/tab/ClipboardContentView.h"
#include "workspace/EditorCoordinator.h"
#include "clipboard/store/ClipboardStore.h"
#include "model/ClipboardService.h"
#include "model/CloudSyncService.h"
#include "model/SettingsStore.h"
#include "model/TabStore.h"
#include "platform/desktop/ActiveWindowTracker.h"
#include "platform/desktop/Alerts.h"
#include "platform/scheduling/Clock.h"
#include "platform/session/DesktopBackends.h"
#include "platform/desktop/FrontApplicationPaster.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/session/OpenFileRequests.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/portal/SystemAppearance.h"
#include "platform/preferences/UserDefaults.h"
#include "search/GlobalSearchController.h"
#include "settings/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace quillet {

namespace {

// One tracker serves both the delegate and the paster, so they see the same activation events.
ActiveWindowTracker &sharedActiveWindowTracker()
{
    // Released from its smart pointer and never deleted, so references to it stay valid through
    // static destruction at exit.
    static ActiveWindowTracker *tracker = desktop::createActiveWindowTracker().release();
    return *tracker;
}

FrontApplicationPaster &sharedPaster()
{
    // Kept for the life of the process like the tracker it refers to, so neither can outlive the
    // other.
    static FrontApplicationPaster *paster =
        desktop::createFrontApplicationPaster(sharedActiveWindowTracker(), Scheduler::main()).release();
    return *paster;
}

// A Bool of a notification's userInfo; false when it is missing or of another type.
bool userInfoBool(const Notification &notification, const QString &key)
{
    const QVariant value = notification.userInfo.value(key);
    // The type is checked first because toBool() converts: the number 1 or the string "true" would
    // otherwise count as true. A missing key gives an invalid variant and so false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The history is loaded as the delegate is made, before polling starts at launch.
ClipboardService &installedClipboardStore()
{
    // Installing comes before the read, so that the service handed to the delegate is the one set
    // here.
    ClipboardService::setShared(&ClipboardStore::shared());
    return ClipboardService::shared();
}

} // namespace

// The production wiring. The tab store and the hotkey manager are passed as functions, so naming
// them here does not create them; they are fetched when first needed. The clipboard store is
// different: it is installed while these arguments are evaluated, before the other constructor
// runs.
AppDelegate::AppDelegate()
    : AppDelegate({SettingsStore::shared(), NotificationCenter::defaultCenter(), UserDefaults::standard(),
                   Scheduler::main(), SystemAppearance::standard(), sharedActiveWindowTracker(),
                   CloudSyncService::shared(), installedClipboardStore(), OpenFileRequests::shared(),
                   [] () -> TabStore & { return TabStore::shared(); },
                   [] () -> HotkeyManager & { return HotkeyManager::shared(); },
                   [] { return std::make_unique<EditorCoordinator>(); },
                   [] { return QSystemTrayIcon::isSystemTrayAvailable(); }})
{
    // Set after the delegated constructor has finished, so the members it uses are ready. Nothing
    // is built until the function is called, and each call makes a new view. It captures this and
    // must not be called after the delegate is gone.
    m_makeClipboardView = [this] {
        return new ClipboardTabView(new ClipboardContentView({ClipboardStore::shared(), m_settings, m_notifications,
                                                              m_scheduler, Clock::system(), Alerts::shared(),
                                                              sharedPaster(), [this] { hideEditorWindow(); }}));
    };
}

// Members are initialised in the order the class declares them, whatever the order here. The
// pinned state reads m_defaults and the actions take m_settings and m_tabStore, so those must be
// declared earlier. The actions get a copy of m_tabStore, not of dependencies.tabStore, which is
// empty once it has been moved from.
AppDelegate::AppDelegate(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_settings(dependencies.settings)
    , m_notifications(dependencies.notifications)
    , m_defaults(dependencies.defaults)
    , m_scheduler(dependencies.scheduler)
    , m_systemAppearance(dependencies.systemAppearance)
    , m_activeWindows(dependencies.activeWindows)
    , m_cloudSync(dependencies.cloudSync)
    , m_clipboard(dependencies.clipboard)
    , m_openFileRequests(dependencies.openFileRequests)
    , m_tabStore(std::move(dependencies.tabStore))
    , m_hotkeyManager(std::move(dependencies.hotkeyManager))
    , m_makeEditorCoordinator(std::move(dependencies.makeEditorCoordinator))
    , m_isSystemTrayAvailable(std::move(dependencies.isSystemTrayAvailable))
    , m_isPinned(m_defaults.boolForKey(QString::fromLatin1(kAlwaysOnTopKey)))
    , m_updateRepository(UpdateChecker::configuredRepository())
    , m_actions(std::make_unique<AppActions>(*this, m_settings, m_tabStore))
{
    requireMainThread("AppDelegate");
    // Requests that come before the window exists wait in pendingFileURLs.
    m_openFileRequests.setHandler([this](const QStringList &paths) { openFiles(paths); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    // A logout may end the X server before it ends this process: the session manager's save
    // request is the last moment that certainly comes.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { applicationShouldSaveForSessionEnd(); });
    // Both session signals lead to the same save, which may therefore run more than once; it does
    // not mark the application as terminated.
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this, [this] { applicationShouldSaveForSessionEnd(); });
}

AppDelegate::~AppDelegate()
{
    // The handler captures this, so it is cleared first; a request that arrives later must not
    // reach a destroyed delegate.
    m_openFileRequests.setHandler({});
    // The window's content refers to the coordinator: the window goes first.
    delete m_editorWindow;
    m_editorCoordinator.reset();
}

// MARK: start-up

void AppDelegate::applicationDidFinishLaunching()
{
    // The window is set up before the menu bar, which is attached to it, and before the observers,
    // which connect to its signals.
    registerForRemoteNotifications();
    setupStatusItem();
    setupEditorWindow();
    setupMainMenu();
    applyDockPolicy();
    registerHotkeys();
    installTabSwitchMonitor();
    if (m_settings.clipboardEnabled())
        m_clipboard.startMonitoring();
    installObservers();
    // The observer installed above only hears of later changes, so the preview item gets its first
    // state here, with the preview taken as off.
    if (m_editorCoordinator)
        updatePreviewToolbarItem(m_editorCoordinator->isFocusedTabMarkdown(), false);
    // Runs before the queued files are opened, so the check for an empty tab sees only the tabs
    // that were already there.
    createNewTabIfNeeded();
    openPendingFiles();
}

void AppDelegate::registerHotkeys()
{
    HotkeyManager &hotkeys = m_hotkeyManager();
    // The actions are set before anything is registered, so a key press finds its target. Dropping
    // the old registrations first lets this run again without registering a shortcut twice.
    hotkeys.setActions({[this] { toggleEditorWindow(); }, [this] { toggleClipboardTab(); }});
    hotkeys.unregisterHotkeys();
    hotkeys.registerHotkey();
    hotkeys.registerClipboardHotkey();
}

// Meant to run once, with the window present: a second run would connect the signals again and
// handle each event twice.
void AppDelegate::installObservers()
{
    connect(m_editorWindow, &EditorPanel::windowWillClose, this, &AppDelegate::editorWindowWillClose);
    connect(&m_activeWindows, &ActiveWindowTracker::applicationActivated, this,
            &AppDelegate::handleApplicationActivated);
    connect(&m_activeWindows, &ActiveWindowTracker::applicationTerminated, this,
            &AppDelegate::handleApplicationTerminated);
    m_notifications.addObserver(notifications::settingsChanged, this,
                                [this](const Notification &) { applySettingsChange(); });
    connect(&m_systemAppearance, &SystemAppearance::changed, this, &AppDelegate::handleSystemAppearanceChange);
    m_notifications.addObserver(notifications::markdownStateChanged, this,
                                [this](const Notification &notification) { handleMarkdownStateChange(notification); });
    // What the commands can do follows the focused widget (a text tab or the clipboard tab).
    connect(qApp, &QApplication::focusChanged, m_actions.get(), [this] { m_actions->validate(); });
}

void AppDelegate::createNewTabIfNeeded()
{
    if (!m_settings.newTabOnLaunch() || !m_editorCoordinator)
        return;
    const QList<TabData> &tabs = m_tabStore().tabs();
    // A tab counts only if it is empty and has no file. An empty file opened from disk does not,
    // so with that as the sole tab a new one is still made.
    const bool hasEmptyScratchTab = std::any_of(tabs.cbegin(), tabs.cend(), [](const TabData &tab) {
        return tab.content.isEmpty() && !tab.fileURL;
    });
    if (!hasEmptyScratchTab)
        m_editorCoordinator->newTab();
}

void AppDelegate::openPendingFiles()
{
    // The queue is emptied before the files are opened. If the window were still missing,
    // openFileURLs would queue the same files again, with none lost or doubled.
    openFileURLs(std::exchange(m_pendingFileURLs, {}));
}

// MARK: requests of the desktop

void AppDelegate::openFiles(const QStringList &paths)
{
    QList<QUrl> urls;
    // fromLocalFile treats the text as a plain path, so a name such as "list #2.txt" keeps its
    // "#2" and is not split at the fragment sign.
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    openFileURLs(urls);
}

void AppDelegate::openFileURLs(const QList<QUrl> &urls)
{
    // The launch sequence calls this even when nothing is waiting; returning here keeps an empty
    // list from pulling the window forward.
    if (urls.isEmpty())
        return;
    if (!m_editorWindow) {
        m_pendingFileURLs.append(urls);
        return;
    }
    bringEditorWindowForward();
    applyDockPolicy();
    if (m_editorCoordinator)
        m_editorCoordinator->openFiles(urls);
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (!m_editorWindow)
        return;
    bringEditorWindowForward();
    applyDockPolicy();
}

void AppDelegate::applicationDidBecomeActive()
{
    requireMainThread("AppDelegate::applicationDidBecomeActive");
    m_cloudSync.fetchChanges();
}

// MARK: observers

void AppDelegate::editorWindowWillClose()
{
    m_windowWasVisible = false;
    // The window is still closing when this is called. A zero delay puts the policy update after
    // the current event, when the close has gone through.
    m_scheduler.after(Seconds(0), this, [this] { applyDockPolicy(); });
}

void AppDelegate::handleApplicationActivated(const QString &applicationId)
{
    requireMainThread("AppDelegate::handleApplicationActivated");
    // An empty identifier means the application is unknown and becomes an empty optional. If this
    // application has a desktop file name, such an activation replaces the remembered one with
    // nothing.
    const std::optional<QString> activated = applicationId.isEmpty() ? std::nullopt : std::optional(applicationId);
    const QString own = QGuiApplication::desktopFileName();
    const std::optional<QString> ownId = own.isEmpty() ? std::nullopt : std::optional(own);
    // This application's own activation is never remembered.
    if (activated == ownId)
        return;
    m_lastFrontmostApplicationID = activated;
}

void AppDelegate::handleApplicationTerminated(const QString &applicationId)
{
    requireMainThread("AppDelegate::handleApplicationTerminated");
    const std::optional<QString> terminated = applicationId.isEmpty() ? std::nullopt : std::optional(applicationId);
    // Only the end of the application that was last in front brings the window back; others ending
    // in the background are ignored.
    if (terminated == m_lastFrontmostApplicationID)
        restoreEditorWindowIfNeeded();
}

void AppDelegate::applySettingsChange()
{
    requireMainThread("AppDelegate::applySettingsChange");
    applyWindowAppearance();
    applyDockPolicy();
    // There may be no status item, so its visibility is changed only when it exists.
    if (m_statusItem)
        m_statusItem->setVisible(m_settings.showInMenuBar());
    // Check marks such as word wrap and line numbers mirror the settings, so they are refreshed
    // after each change.
    m_actions->validate();
}

void AppDelegate::handleSystemAppearanceChange()
{
    requireMainThread("AppDelegate::handleSystemAppearanceChange");
    // Only the "system" setting follows the desktop; a fixed appearance ignores the change.
    // Posting settingsChanged, instead of calling applySettingsChange directly, also reaches the
    // other observers of that notification.
    if (m_settings.appearanceOverride() == QLatin1String("system"))
        m_notifications.post(notifications::settingsChanged);
}

void AppDelegate::handleMarkdownStateChange(const Notification &notification)
{
    requireMainThread("AppDelegate::handleMarkdownStateChange");
    updatePreviewToolbarItem(userInfoBool(notification, QStringLiteral("isMarkdown")),
                             userInfoBool(notification, QStringLiteral("isPreviewing")));
}

// MARK: shut-down

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before saving, so a second call returns at once, even one made during the save. That is
    // how quitApp and the later normal termination share a single save.
    m_terminated = true;
    saveEverything(true);
}

void AppDelegate::applicationShouldSaveForSessionEnd()
{
    if (!m_terminated)
        saveEverything(false);
}

// With ending false the session may still go on, for instance after a cancelled logout, so
// clipboard monitoring keeps running. With ending true it stops before the history is written, so
// no new entry can arrive after that write.
void AppDelegate::saveEverything(bool ending)
{
    m_cloudSync.saveRecordMetadataNow();
    if (ending)
        m_clipboard.stopMonitoring();
    m_clipboard.saveNow();
    if (m_editorCoordinator)
        m_editorCoordinator->saveLayoutState();
    m_tabStore().saveSession();
    if (m_editorWindow)
        m_editorWindow->saveFrameNow();
    // Comes last, so that preferences written by the steps above are included.
    m_defaults.synchronize();
}

// MARK: later parts of the application

void AppDelegate::registerForRemoteNotifications()
{
    // Cloud sync learns of remote changes over its own connection; nothing to register yet.
}

void AppDelegate::setupMainMenu()
{
    if (!m_editorWindow)
        return;
    // Filled each time it opens, so it shows the files opened since.
    m_recentFilesMenu = new QMenu(m_editorWindow);
    m_recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    connect(m_recentFilesMenu, &QMenu::aboutToShow, m_actions.get(),
            [this] { m_actions->fillRecentFilesMenu(*m_recentFilesMenu); });
    // The action is made on first use, so asking for it here, before the menu bar is built, lets
    // its visibility be set in advance. The menu then picks up the same action object.
    if (QAction *check = m_actions->action(QStringLiteral("checkForUpdates"))) {
        check->setVisible(isUpdateCheckAvailable());
        check->setEnabled(isUpdateCheckAvailable());
    }
    MenuBuilder builder(*m_actions);
    // A desktop with a global menu takes the bar over through Qt.
    m_editorWindow->setMenuBar(builder.buildMenuBar(m_recentFilesMenu, m_editorWindow));
    m_actions->validate();
}

void AppDelegate::installTabSwitchMonitor()
{
    m_actions->installTabSwitchMonitor();
}

void AppDelegate::updatePreviewToolbarItem(bool isMarkdown, bool isPreviewing)
{
    if (!m_editorWindow)
        return;
    // The toolbar is optional, but the menu's preview item needs refreshing either way, so
    // validation runs even without one.
    if (m_toolbar)
        m_toolbar->updatePreviewItem(isMarkdown, isPreviewing);
    m_actions->validate();
}

void AppDelegate::checkForUpdates()
{
    // Checked again here because hiding the menu item does not stop a call from elsewhere.
    if (!isUpdateCheckAvailable())
        return;
    // Its alerts belong to the editor window, as every alert does (see main).
    if (!m_updateChecker) {
        // Made at the first check and reused afterwards; as a child of the delegate it is deleted
        // along with it.
        m_updateChecker = new UpdateChecker(Alerts::shared(), this);
        m_updateChecker->setRepository(m_updateRepository);
    }
    m_updateChecker->checkForUpdates();
}

void AppDelegate::quitApp()
{
    // Everything is saved here, once, as termination would: a quit must not depend on the
    // event loop getting that far, and writing the whole session twice doubled the wait.
    applicationWillTerminate();
    QCoreApplication::quit();
}

} // namespace quillet
