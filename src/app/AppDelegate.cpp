#include "app/AppDelegate.h"

#include "app/HotkeyManager.h"
#include "editor/EditorCoordinator.h"
#include "editor/PanelryRootView.h"
#include "model/ClipboardService.h"
#include "model/SettingsStore.h"
#include "model/TabStore.h"
#include "platform/OpenFileRequests.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace quillet {

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

AppDelegate::~AppDelegate()
{
    OpenFileRequests::shared().setHandler({});
    delete m_window;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Restores the session, or creates the welcome tab on a first launch.
    TabStore::shared();
    setupStatusItem();
    setupEditorWindow();
    showEditorWindow();
    registerHotkeys();
    if (SettingsStore::shared().clipboardEnabled())
        ClipboardService::shared().startMonitoring();
    OpenFileRequests::shared().setHandler([this](const QStringList &paths) { openRequestedFiles(paths); });
}

void AppDelegate::openRequestedFiles(const QStringList &paths)
{
    if (!m_editorCoordinator)
        return;
    for (const QString &path : paths)
        m_editorCoordinator->openFile(QUrl::fromLocalFile(path));
    showEditorWindow();
}

void AppDelegate::registerHotkeys()
{
    HotkeyManager &hotkeys = HotkeyManager::shared();
    // Until the editor has its clipboard tab, the clipboard shortcut toggles the window alone.
    hotkeys.setActions({[this] { toggleEditorWindow(); }, [this] { toggleEditorWindow(); }});
    hotkeys.unregisterHotkeys();
    hotkeys.registerHotkey();
    hotkeys.registerClipboardHotkey();
}

void AppDelegate::applicationShouldHandleReopen()
{
    showEditorWindow();
}

void AppDelegate::setupStatusItem()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_statusItem = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/menuBar.svg")), this);
    auto *menu = new QMenu();
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(Strings::text("statusbar.show"), this, &AppDelegate::showEditorWindow);
    menu->addSeparator();
    menu->addAction(Strings::text("statusbar.quit"), qApp, &QCoreApplication::quit);
    m_statusItem->setContextMenu(menu);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleEditorWindow();
    });
    m_statusItem->show();
}

void AppDelegate::setupEditorWindow()
{
    m_window = new QWidget();
    m_window->setWindowTitle(QStringLiteral("Quillet"));
    m_window->setWindowIcon(QIcon(QStringLiteral(":/icons/quillet.svg")));
    m_window->setMinimumSize(320, 400);
    m_window->resize(500, 600);
    // Building the coordinator restores the session's panes, tabs and cursors.
    m_editorCoordinator = std::make_unique<EditorCoordinator>();
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PanelryRootView(*m_editorCoordinator));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

void AppDelegate::showEditorWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppDelegate::toggleEditorWindow()
{
    if (m_window && m_window->isActiveWindow())
        m_window->hide();
    else
        showEditorWindow();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_editorCoordinator)
        m_editorCoordinator->saveLayoutState();
    TabStore::shared().saveSession();
    UserDefaults::standard().synchronize();
}

} // namespace quillet
