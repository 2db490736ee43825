// The application in a headless Wayland desktop (sway, through scripts/sway-test-session.sh):
// the global shortcuts that the session offers, found as at start-up over a session bus of the
// test's own that has the desktop's shortcut portal (a fake that keeps shortcuts as KDE Plasma
// does) or none, as sway, weston and mutter have none, or one that comes later, goes and comes
// back; and what the settings' shortcut rows say as the user records keys on the keyboard.
#include "app/AppActions.h"
#include "fakes/AppDelegateFixture.h"
#include "fakes/FakeShortcutPortal.h"
#include "platform/session/DesktopBackends.h"
#include "search/GlobalSearchController.h"
#include "search/GlobalSearchView.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutRecorderView.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillet::test {
namespace {

const ShortcutKeys kControlAltK = ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40);

class AppDelegateWaylandTest : public AppDelegateFixture
{
protected:
    // One bus for the whole process: Qt connects to the session bus once.
    static void SetUpTestSuite()
    {
        bus = new PrivateSessionBus;
        if (bus->start())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(keyboard.isConnected()) << "the compositor offers no virtual keyboard";
    }

    void TearDown() override
    {
        app.reset();
        hotkeys.reset();
        desktopHotkeys.reset();
        portal.reset();
    }

    // The portal of a desktop that keeps its shortcuts as KDE Plasma does.
    void startPortal()
    {
        portalLog.describesKeysAsKde = true;
        portal = std::make_unique<FakeShortcutPortal>(bus->address(), portalLog);
        ASSERT_TRUE(portal->startAndWait());
    }

    // Launches with the global shortcuts that this session offers, as the application does.
    void launchWithTheSessionsShortcuts()
    {
        desktopHotkeys = desktop::createHotkeyBackend(HotkeyManager::purposes());
        appHotkeyBackend = desktopHotkeys.get();
        launch();
    }

    ShortcutRecorderView &openSettingsAt(SettingsTab tab, Setting symbols)
    {
        QAction *open = app->actions().action(QStringLiteral("openSettings"));
        open->trigger();
        SettingsWindow *window = app->settingsWindow();
        EXPECT_TRUE(window);
        window->selectTab(tab);
        // On a loaded machine the editor window's own activation at launch can reach the
        // compositor after the settings window came up, and take the keyboard back: the user
        // would ask again, and so does the test.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(5)))
            open->trigger();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); })) << "the settings window has no keyboard";
        auto *recorder = window->page()->findChild<ShortcutRecorderView *>(SettingDefinition::of(symbols).key);
        EXPECT_TRUE(recorder);
        return *recorder;
    }

    // Records Ctrl+Alt and the key, pressed on the keyboard.
    void record(ShortcutRecorderView &recorder, std::uint32_t key)
    {
        recorder.recordButton()->click();
        ASSERT_TRUE(recorder.isRecording());
        keyboard.typeCombination({XK_Control_L, XK_Alt_L}, key);
        ASSERT_TRUE(waitUntil([&] { return !recorder.isRecording(); })) << "the keys did not reach the recorder";
    }

    static QString message(const ShortcutRecorderView &recorder) { return recorder.messageLabel()->text(); }

    static PrivateSessionBus *bus;
    // Plugged in before any window is shown.
    WaylandKeyboard keyboard;
    PortalLog portalLog;
    std::unique_ptr<FakeShortcutPortal> portal;
    std::unique_ptr<GlobalHotkeyBackend> desktopHotkeys;
};

PrivateSessionBus *AppDelegateWaylandTest::bus = nullptr;

// Where distributions keep the programs that only other programs start.
QStringList libexecFolders()
{
    QStringList folders{QStringLiteral("/usr/libexec")};
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &architecture : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(lib.filePath(architecture + QStringLiteral("/libexec")));
    return folders;
}

// The first of the folders that has the program; empty when none has.
QString installedProgram(const QStringList &folders, const QString &name)
{
    for (const QString &folder : folders) {
        const QFileInfo program(QDir(folder).filePath(name));
        if (program.isFile() && program.isExecutable())
            return program.filePath();
    }
    return {};
}

} // namespace

TEST_F(AppDelegateWaylandTest, WithoutAShortcutPortalTheSettingsSayThereAreNoGlobalShortcutsAndWhatToDoInstead)
{
    launchWithTheSessionsShortcuts();
    ShortcutRecorderView &recorder = openSettingsAt(SettingsTab::general, Setting::shortcut);
    // The first run's triple tap of Left Alt.
    EXPECT_TRUE(recorder.showsProblem());
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("does nothing on this desktop"))) << qPrintable(message(recorder));

    record(recorder, XK_k);
    EXPECT_EQ(settings.shortcutKeys(), kControlAltK) << "kept: no other program holds it";
    EXPECT_EQ(recorder.recordButton()->text().toStdString(), "Ctrl+Alt+K");
    EXPECT_TRUE(recorder.showsProblem());
    EXPECT_FALSE(message(recorder).contains(QStringLiteral("Another program"))) << qPrintable(message(recorder));
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("Ctrl+Alt+K does nothing on this desktop: it offers "
                                                          "applications no global shortcuts")))
        << qPrintable(message(recorder));
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("\"quillet --toggle\" to keys in the desktop's own keyboard "
                                                          "settings")))
        << qPrintable(message(recorder));
}

TEST_F(AppDelegateWaylandTest, WithKdesShortcutPortalTheSettingsShowTheKeysTheDesktopBoundOrThatItBoundNone)
{
    startPortal();
    settings.setShortcutKeys(kControlAltK);
    launchWithTheSessionsShortcuts();
    ShortcutRecorderView &recorder = openSettingsAt(SettingsTab::general, Setting::shortcut);
    ASSERT_TRUE(waitUntil([&] { return recorder.recordButton()->text() == QStringLiteral("Ctrl+Alt+K"); }))
        << "shows " << qPrintable(recorder.recordButton()->text()) << ", not the keys the desktop bound";

    // Recorded anew while the session runs: the desktop keeps the keys it bound first.
    record(recorder, XK_j);
    ASSERT_TRUE(waitUntil([&] { return portalLog.callsNow().filter(QStringLiteral("BindShortcuts")).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return recorder.recordButton()->text() == QStringLiteral("Ctrl+Alt+K"); }))
        << "shows " << qPrintable(recorder.recordButton()->text()) << ", which does nothing";
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("The desktop bound this shortcut to Ctrl+Alt+K")))
        << qPrintable(message(recorder));

    // A second shortcut recorded while the session runs reaches the desktop too, in the same
    // component, without asking it to bind (which opens System Settings on KDE).
    ShortcutRecorderView &clipboard = openSettingsAt(SettingsTab::clipboard, Setting::clipboardShortcut);
    record(clipboard, XK_v);
    EXPECT_TRUE(waitUntil([&] { return message(clipboard).contains(QStringLiteral("bound this shortcut to Ctrl+Alt+V")); }))
        << qPrintable(message(clipboard));
    EXPECT_EQ(clipboard.recordButton()->text().toStdString(), "Ctrl+Alt+V");
    EXPECT_FALSE(clipboard.showsProblem());
    EXPECT_EQ(portalLog.componentsNow().size(), 1U);
    EXPECT_TRUE(portalLog.componentsNow()[QStringLiteral("quillet")].contains(QStringLiteral("clipboard")));
    EXPECT_EQ(portalLog.callsNow().filter(QStringLiteral("BindShortcuts")).size(), 1);
}

// A portal that starts after Quillet (at login, where nothing starts it on demand) takes the
// shortcut; one that ends while Quillet runs (killed, or crashed) takes it along, and the row
// says so until the portal is back and has bound it again.
TEST_F(AppDelegateWaylandTest, TheRowFollowsTheShortcutPortalAsItComesGoesAndComesBack)
{
    settings.setShortcutKeys(kControlAltK);
    launchWithTheSessionsShortcuts();
    ShortcutRecorderView &recorder = openSettingsAt(SettingsTab::general, Setting::shortcut);
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("does nothing on this desktop"))) << qPrintable(message(recorder));
    const auto bound = [&] {
        return recorder.recordButton()->text() == QStringLiteral("Ctrl+Alt+K") && !recorder.showsProblem()
               && message(recorder).contains(QStringLiteral("The desktop bound this shortcut to Ctrl+Alt+K"));
    };

    startPortal();
    ASSERT_TRUE(waitUntil(bound)) << "the portal that came later bound nothing: " << qPrintable(message(recorder));

    portal.reset();
    ASSERT_TRUE(waitUntil([&] { return recorder.recordButton()->text() == QStringLiteral("Not bound"); }))
        << "shows " << qPrintable(recorder.recordButton()->text()) << " while the portal is gone";
    EXPECT_TRUE(recorder.showsProblem());
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("shortcut portal has stopped, so Ctrl+Alt+K does nothing")))
        << qPrintable(message(recorder));

    startPortal();
    EXPECT_TRUE(waitUntil(bound)) << "the portal that came back bound nothing: " << qPrintable(message(recorder));
    EXPECT_EQ(portalLog.callsNow().filter(QStringLiteral("CreateSession")).size(), 2);
}

// Outside Plasma, on a machine that has KDE's portal, xdg-desktop-portal falls back to it for
// global shortcuts, and KDE's portal refuses every session there: the rows say the desktop did
// not take the shortcut and which command to bind instead, not where Plasma keeps its keys.
// Run against the installed portals where they are, else against a stand-in that refuses.
TEST_F(AppDelegateWaylandTest, WhereTheDesktopsPortalRefusesTheShortcutsTheRowsOfferTheCommand)
{
    const QString frontEnd = installedProgram({QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib")},
                                              QStringLiteral("xdg-desktop-portal"));
    const QString kdeBackEnd = installedProgram(libexecFolders(), QStringLiteral("xdg-desktop-portal-kde"));
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> portals;
    const bool installed = !frontEnd.isEmpty() && !kdeBackEnd.isEmpty();
    if (installed) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        for (const QString &program : {kdeBackEnd, frontEnd}) {
            auto &portal = portals.emplace_back(std::make_unique<QProcess>());
            portal->setProcessEnvironment(environment);
            portal->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            portal->setStandardOutputFile(QProcess::nullDevice());
            portal->start(program, {});
            ASSERT_TRUE(portal->waitForStarted()) << qPrintable(program);
        }
        ASSERT_TRUE(waitUntil([] { return PortalHotkeyBackend::isAvailable(QDBusConnection::sessionBus()); }))
            << "xdg-desktop-portal offers no global shortcuts";
    } else {
        portalLog.answerToCreate = 2;
        startPortal();
    }
    settings.setShortcutKeys(kControlAltK);
    launchWithTheSessionsShortcuts();

    ShortcutRecorderView &recorder = openSettingsAt(SettingsTab::general, Setting::shortcut);
    EXPECT_TRUE(waitUntil([&] { return message(recorder).contains(QStringLiteral("did not take Ctrl+Alt+K")); }))
        << qPrintable(message(recorder));
    EXPECT_TRUE(message(recorder).contains(QStringLiteral("\"quillet --toggle\""))) << qPrintable(message(recorder));
    EXPECT_FALSE(message(recorder).contains(QStringLiteral("KDE Plasma"))) << qPrintable(message(recorder));
    EXPECT_EQ(recorder.recordButton()->text().toStdString(), "Not bound");

    // A shortcut recorded here is offered anew, and its row says the same.
    ShortcutRecorderView &clipboard = openSettingsAt(SettingsTab::clipboard, Setting::clipboardShortcut);
    record(clipboard, XK_v);
    EXPECT_TRUE(waitUntil([&] { return message(clipboard).contains(QStringLiteral("did not take Ctrl+Alt+V")); }))
        << qPrintable(message(clipboard));
    EXPECT_TRUE(message(clipboard).contains(QStringLiteral("\"quillet --clipboard\""))) << qPrintable(message(clipboard));

    app.reset();
    desktopHotkeys.reset();
    for (auto &portal : portals) {
        portal->terminate();
        portal->waitForFinished();
    }
}

// The search panel is a window of its own over the editor window, and a menu a popup of the
// editor window: Alt with a menu's letter typed in the panel opens the editor window's menu,
// Escape gives the keyboard back to the panel, and the editor window's shortcuts work there.
TEST_F(AppDelegateWaylandTest, TheSearchPanelOpensTheEditorWindowsMenusAndTakesItsShortcuts)
{
    writeSession({scratch(QStringLiteral("One"), QStringLiteral("one"))});
    launch();
    app->actions().perform(QStringLiteral("globalSearchAction"));
    GlobalSearchController *search = app->globalSearchController();
    ASSERT_TRUE(search);
    QLineEdit &field = *search->contentView().searchField();
    const auto panelHasKeyboard = [&] {
        return search->isShown() && QGuiApplication::focusWindow() == search->panel()->windowHandle()
               && field.hasFocus();
    };
    // As with the settings window: the editor window's own activation at launch can reach the
    // compositor after the panel came up and keep the keyboard; the user would close the panel
    // and ask again, and so does the test.
    if (!waitUntil(panelHasKeyboard, std::chrono::seconds(5))) {
        if (search->isShown())
            app->actions().perform(QStringLiteral("globalSearchAction"));
        app->actions().perform(QStringLiteral("globalSearchAction"));
    }
    ASSERT_TRUE(waitUntil(panelHasKeyboard)) << "the panel's field did not get the keyboard";
    const auto openMenu = [] {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup->objectName() : QString();
    };

    keyboard.typeCombination({XK_Alt_L}, XK_f);
    EXPECT_TRUE(waitUntil([&] { return openMenu() == QLatin1String("menu.file"); })) << qPrintable(openMenu());
    keyboard.typeCombination({}, XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return openMenu().isEmpty(); }));
    EXPECT_TRUE(waitUntil(panelHasKeyboard)) << "the panel did not get the keyboard back";
    keyboard.type(QStringLiteral("x"));
    EXPECT_TRUE(waitUntil([&] { return field.text() == QStringLiteral("x"); })) << qPrintable(field.text());

    const qsizetype before = store->tabs().size();
    keyboard.typeCombination({XK_Control_L}, XK_t);
    EXPECT_TRUE(waitUntil([&] { return store->tabs().size() == before + 1; })) << "Ctrl+T";
}

} // namespace quillet::test
