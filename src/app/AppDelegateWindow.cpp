// The application delegate's editor window and tray item.
#include "app/AppDelegate.h"

#include "app/AppActions.h"
#include "app/DockPolicy.h"
#include "app/EditorToolbar.h"
#include "app/EditorPanel.h"
#include "app/FileDropView.h"
#include "editor/view/NoticeBar.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "preview/WebPreviewModule.h"
#include "app/WindowAppearance.h"
#include "workspace/EditorCoordinator.h"
#include "editor/theme/EditorTheme.h"
#include "workspace/PanelryRootView.h"
#include "model/SettingsStore.h"
#include "model/TabStore.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/x11/WindowActivation.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QMenu>

namespace quillet {

void AppDelegate::setupStatusItem()
{
    m_statusItem = new StatusItem([this](QMenu &menu) { fillStatusMenu(menu); }, m_systemAppearance, this);
    connect(m_statusItem, &StatusItem::clicked, this, &AppDelegate::statusItemClicked);
    // A tray item the user switched off stays off from the start.
    m_statusItem->setVisible(m_settings.showInMenuBar());
}

void AppDelegate::setupEditorWindow()
{
    // Building the coordinator restores the session's panes, tabs and cursors.
    if (m_makeEditorCoordinator)
        m_editorCoordinator = m_makeEditorCoordinator();
    auto *container = new FileDropView(m_notifications);
    if (m_editorCoordinator) {
        PanelryRootView::Factories factories;
        // Made when a tab first shows its preview: only then does the web engine start.
        factories.previewView = m_makePreviewView ? m_makePreviewView : [] { return WebPreviewModule::shared().makeView(); };
        factories.clipboardView = m_makeClipboardView;
        container->setContentView(new PanelryRootView(*m_editorCoordinator, factories));
    }
    auto *panel = new EditorPanel(m_defaults, m_scheduler);
    panel->setPinned(m_isPinned);
    // Told before the first show, so a window without a taskbar entry never flashes one.
    panel->setTaskbarEntryShown(showsTaskbarEntry());
    panel->setContentView(makeSidebarSplit(container));
    if (m_editorCoordinator) {
        // Named after the selected tab, so the taskbar and window switchers tell tabs apart.
        const auto followTitle = [panel, coordinator = m_editorCoordinator.get()] {
            panel->setDocumentTitle(coordinator->focusedTabTitle());
        };
        connect(m_editorCoordinator.get(), &EditorCoordinator::focusedTabTitleChanged, panel, followTitle);
        followTitle();
    }
    addSessionNotices(*panel);
    addSettingsNotice(*panel);
    panel->centreAndRestoreFrame();
    m_editorWindow = panel;
    setupToolbar();
    applyWindowAppearance();
    bringEditorWindowForward();
}

void AppDelegate::addSessionNotices(EditorPanel &panel)
{
    TabStore &store = m_tabStore();
    // A failed session write cannot be put away: quitting while it shows loses text.
    auto *writeFailure = new NoticeBar(NoticeBar::Dismissal::WhenResolved);
    writeFailure->setObjectName(QStringLiteral("sessionWriteNotice"));
    const auto follow = [writeFailure, &store] { writeFailure->setMessage(store.sessionWriteError()); };
    connect(&store, &TabStore::sessionWriteErrorChanged, writeFailure, follow);
    follow();
    panel.addNoticeBar(writeFailure);

    if (store.restoreProblem().isEmpty())
        return;
    auto *restoreFailure = new NoticeBar(NoticeBar::Dismissal::ByTheUser);
    restoreFailure->setObjectName(QStringLiteral("sessionRestoreNotice"));
    restoreFailure->setMessage(store.restoreProblem());
    panel.addNoticeBar(restoreFailure);
}

void AppDelegate::addSettingsNotice(EditorPanel &panel)
{
    // Settings that could not be read are not saved over: changes made in this run are lost.
    const QString problem = m_defaults.readProblem();
    if (problem.isEmpty())
        return;
    auto *readFailure = new NoticeBar(NoticeBar::Dismissal::ByTheUser);
    readFailure->setObjectName(QStringLiteral("settingsReadNotice"));
    readFailure->setMessage(problem);
    panel.addNoticeBar(readFailure);
}

void AppDelegate::setupToolbar()
{
    if (!m_editorWindow)
        return;
    m_toolbar = new EditorToolbar(*m_actions);
    m_editorWindow->setToolbar(m_toolbar);
}

void AppDelegate::setPinned(bool pinned)
{
    m_isPinned = pinned;
    m_defaults.setBool(QString::fromLatin1(kAlwaysOnTopKey), pinned);
    if (m_editorWindow)
        m_editorWindow->setPinned(pinned);
}

void AppDelegate::applyWindowAppearance()
{
    const EditorTheme &theme = EditorTheme::resolve(m_settings.appearanceOverride(), m_systemAppearance);
    const QPalette palette = WindowAppearance::palette(theme);
    // Menus, pull-downs, the lists of combo boxes, alerts and dialogs are windows of their own,
    // which take the application's palette rather than their owner's: the whole application
    // follows the light or dark choice.
    QApplication::setPalette(palette);
    // Menus made while the editor window had a palette of its own keep the one they took from it
    // when they were made; they are told again.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->windowType() == Qt::Popup)
            window->setPalette(palette);
    }
    // The settings window follows the same light or dark choice, so a change shows in it at once.
    if (m_settingsWindow)
        m_settingsWindow->setPalette(palette);
    if (!m_editorWindow)
        return;
    m_editorWindow->setPalette(palette);
    m_editorWindow->setAutoFillBackground(true);
}

bool AppDelegate::showsTaskbarEntry() const
{
    return DockPolicy::showsTaskbarEntry(m_settings.showInDock(), m_isSystemTrayAvailable());
}

void AppDelegate::applyDockPolicy()
{
    if (m_editorWindow)
        m_editorWindow->setTaskbarEntryShown(showsTaskbarEntry());
}

void AppDelegate::bringEditorWindowForward()
{
    m_windowWasVisible = true;
    m_editorWindow->bringToFront();
}

bool AppDelegate::isEditorWindowKey() const
{
    // Qt tells a window that it is no longer active a moment after it is hidden; a hidden window
    // never counts. Under a window manager, its idea of the active window is the one the user
    // sees, and Qt's may lag behind it.
    if (!m_editorWindow || !m_editorWindow->isVisible())
        return false;
    if (const std::optional<bool> active = WindowActivation::isActiveAtWindowManager(m_editorWindow->windowHandle()))
        return *active;
    return m_editorWindow->isActiveWindow();
}

bool AppDelegate::togglesEditorWindowOff() const
{
    return isEditorWindowKey() || (m_editorWindow && m_editorWindow->staysBehindOthers());
}

void AppDelegate::toggleEditorWindow()
{
    toggleEditorWindow(false);
}

void AppDelegate::toggleClipboardTab()
{
    toggleEditorWindow(true);
}

void AppDelegate::toggleEditorWindow(bool selectClipboardTab)
{
    if (!m_editorWindow)
        return;
    // The active window, not the visible one: a window behind another application's comes forward.
    if (togglesEditorWindowOff()) {
        m_windowWasVisible = false;
        m_editorWindow->hide();
    } else {
        bringEditorWindowForward();
        if (selectClipboardTab && m_editorCoordinator) {
            if (const std::optional<KitTabID> clipboardTab = m_editorCoordinator->clipboardTabID())
                m_editorCoordinator->controller().selectTab(*clipboardTab);
        }
    }
    applyDockPolicy();
}

void AppDelegate::hideEditorWindow()
{
    if (!m_editorWindow)
        return;
    m_windowWasVisible = false;
    m_editorWindow->hide();
    applyDockPolicy();
}

void AppDelegate::restoreEditorWindowIfNeeded()
{
    if (m_settings.showInDock() || !m_windowWasVisible || !m_editorWindow)
        return;
    if (m_editorWindow->isVisible() && !m_editorWindow->isMinimized())
        m_editorWindow->bringToFront();
}

// MARK: the tray item

void AppDelegate::statusItemClicked()
{
    if (m_editorWindow && !togglesEditorWindowOff())
        toggleEditorWindow();
    else
        showStatusMenu();
}

QMenu *AppDelegate::showStatusMenu()
{
    return m_statusItem ? m_statusItem->popUpMenu() : nullptr;
}

void AppDelegate::fillStatusMenu(QMenu &menu)
{
    StatusMenu::fill(menu, togglesEditorWindowOff(), m_settings.shortcutKeys(),
                     {[this] { toggleEditorWindow(); }, [this] { openSettings(); },
                      isUpdateCheckAvailable() ? std::function<void()>([this] { checkForUpdates(); }) : nullptr,
                      [this] { quitApp(); }});
}

} // namespace quillet
