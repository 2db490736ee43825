// The application in a headless Wayland desktop (sway, through scripts/sway-test-session.sh):
// the global shortcuts that the session offers, found as at start-up over a session bus of the
// test's own that has the desktop's shortcut portal (a fake that keeps shortcuts as KDE Plasma
// does) or none, as sway, weston and mutter have none; and what the settings' shortcut rows say
// as the user records keys on the keyboard.
#include "app/AppActions.h"
#include "fakes/AppDelegateFixture.h"
#include "fakes/FakeShortcutPortal.h"
#include "platform/session/DesktopBackends.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutRecorderView.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>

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

    // A second shortcut recorded while the session runs: KDE binds no keys to it.
    ShortcutRecorderView &clipboard = openSettingsAt(SettingsTab::clipboard, Setting::clipboardShortcut);
    record(clipboard, XK_v);
    EXPECT_TRUE(waitUntil([&] { return clipboard.recordButton()->text() == QStringLiteral("Not bound"); }))
        << "shows " << qPrintable(clipboard.recordButton()->text()) << ", which does nothing";
    EXPECT_TRUE(clipboard.showsProblem());
    EXPECT_TRUE(message(clipboard).contains(QStringLiteral("did not bind Ctrl+Alt+V"))) << qPrintable(message(clipboard));
    EXPECT_TRUE(message(clipboard).contains(QStringLiteral("System Settings, Shortcuts, \"quillet\"")))
        << qPrintable(message(clipboard));
}

} // namespace quillet::test
