// The editor window under a real X server, shown and hidden by keys that a second client types
// through XTest: the show/hide hotkey, a combination another program holds, the left Alt triple
// tap and the clipboard hotkey; and the window's taskbar and stacking hints. Under a window
// manager that prevents focus stealing, with another application in use, the keys still bring
// the window forward, also from another virtual desktop.
#include "app/AppDelegate.h"
#include "app/HotkeyManager.h"

#include "fakes/FakeActiveWindowTracker.h"
#include "fakes/FakeClipboardService.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/SettingsWithFakes.h"
#include "fakes/TabStoreHarness.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/session/OpenFileRequests.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"
#include "platform/x11/X11Properties.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"
#include "support/X11WindowManager.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quillet;

namespace {

constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;
const ShortcutKeys kControlOptionK = ShortcutKeys::combination(kControlOption, 40);
const ShortcutKeys kControlOptionJ = ShortcutKeys::combination(kControlOption, 38);

class AppDelegateX11Test : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        hotkeyBackend = std::make_unique<X11HotkeyBackend>(*display);
        modifierTaps = std::make_unique<X11ModifierTapMonitor>(*display);
    }

    void TearDown() override
    {
        app.reset();
        hotkeys.reset();
    }

    // Starts the application shell without an editor area; the window ends up the active one.
    void launch()
    {
        hotkeys = std::make_unique<HotkeyManager>(HotkeyManager::Dependencies{
            *settings, fake.notifications, *hotkeyBackend, *modifierTaps, Clock::system(), Scheduler::main()});
        app = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
            *settings, fake.notifications, fake.defaults, Scheduler::main(), appearance, activeWindows, fake.cloudSync,
            clipboard, openFileRequests, [this]() -> TabStore & { return tabStore(); },
            [this]() -> HotkeyManager & { return *hotkeys; }, {}, [this] { return trayAvailable; }});
        app->applicationDidFinishLaunching();
        ASSERT_TRUE(test::waitUntil([&] { return app->isEditorWindowKey(); })) << "the window did not become active";
    }

    TabStore &tabStore()
    {
        if (!store)
            store = files.makeStore();
        return *store;
    }

    // The window is hidden and stays so: the keys typed toggled it exactly once.
    void expectHiddenForGood()
    {
        EXPECT_TRUE(waitForShown(false));
        test::processEventsFor(std::chrono::milliseconds(100));
        EXPECT_FALSE(panel().isVisible());
    }

    // Waits until the window is shown and active, or hidden.
    bool waitForShown(bool shown)
    {
        return test::waitUntil([&] { return app->isEditorWindowKey() == shown && panel().isVisible() == shown; });
    }

    void typeControlAlt(xcb_keysym_t key) { user.typeCombination({XK_Control_L, XK_Alt_L}, key); }
    void tripleTap(xcb_keysym_t key)
    {
        for (int i = 0; i < 3; ++i)
            user.tap(key);
        user.sync();
    }

    EditorPanel &panel() const { return *app->editorWindow(); }

    std::vector<xcb_atom_t> windowStates() const
    {
        return X11Properties::readAtoms(user.connection(), static_cast<xcb_window_t>(panel().winId()),
                                        user.atom("_NET_WM_STATE"));
    }
    bool hasWindowState(const char *state) const
    {
        const std::vector<xcb_atom_t> states = windowStates();
        return std::find(states.begin(), states.end(), user.atom(state)) != states.end();
    }

    test::SettingsWithFakes fake;
    SettingsStore *settings = &fake.store;
    test::TabStoreHarness files;
    std::unique_ptr<TabStore> store;
    test::FakeSystemAppearance appearance;
    test::FakeActiveWindowTracker activeWindows;
    test::FakeClipboardService clipboard;
    OpenFileRequests openFileRequests;
    bool trayAvailable = false;
    std::unique_ptr<X11HotkeyBackend> hotkeyBackend;
    std::unique_ptr<X11ModifierTapMonitor> modifierTaps;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<AppDelegate> app;
};

// The same under metacity, with another application that the user has just typed into.
class AppDelegateWindowManagerTest : public AppDelegateX11Test
{
protected:
    void SetUp() override
    {
        AppDelegateX11Test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
    }

    // Whether the window manager has made the editor window the active window, and does not
    // flag it as demanding attention too (what it does with a request it refuses).
    ::testing::AssertionResult waitForActiveAtWindowManager()
    {
        const auto window = static_cast<xcb_window_t>(panel().winId());
        const auto isActive = [&] { return windowManager.activeWindow() == window && app->isEditorWindowKey(); };
        if (test::waitUntil(isActive)) {
            test::processEventsFor(std::chrono::milliseconds(100));
            if (isActive() && !hasWindowState("_NET_WM_STATE_DEMANDS_ATTENTION"))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "active at the window manager: " << (windowManager.activeWindow() == window)
               << ", in Qt: " << app->isEditorWindowKey()
               << ", demands attention: " << hasWindowState("_NET_WM_STATE_DEMANDS_ATTENTION");
    }

    // Waits until the window is hidden, also for the window manager: until it has seen the
    // window go, it still names it the active window, and the next press would seem to have
    // called it at once.
    bool waitForHiddenAtWindowManager()
    {
        const auto window = static_cast<xcb_window_t>(panel().winId());
        return waitForShown(false) && test::waitUntil([&] { return windowManager.activeWindow() != window; });
    }

    test::X11WindowManager windowManager{user};
};

} // namespace

TEST_F(AppDelegateWindowManagerTest, OnePressCallsTheWindowFromAnotherApplicationInUseAndTheNextHidesIt)
{
    struct Case
    {
        const char *name;
        ShortcutKeys keys;
        bool isTripleTap;
    };
    const Case cases[] = {
        {"hotkey", kControlOptionK, false},
        {"triple tap", ShortcutKeys::tripleTap(QStringLiteral("left-option")), true},
    };
    const auto press = [this](const Case &c) { c.isTripleTap ? tripleTap(XK_Alt_L) : typeControlAlt(XK_k); };
    settings->setShortcutKeys(kControlOptionK);
    launch();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setShortcutKeys(c.keys);
        ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc")) << "the other application did not get the keys";
        ASSERT_TRUE(test::waitUntil([&] { return !app->isEditorWindowKey(); }));

        press(c);
        EXPECT_TRUE(waitForActiveAtWindowManager()) << "the first press did not make the window active";
        press(c);
        EXPECT_TRUE(waitForHiddenAtWindowManager());
        press(c);
        EXPECT_TRUE(waitForActiveAtWindowManager());
    }
}

TEST_F(AppDelegateWindowManagerTest, AWindowLeftOnAnotherDesktopComesToTheCurrentOne)
{
    settings->setShortcutKeys(kControlOptionK);
    launch();
    const auto window = static_cast<xcb_window_t>(panel().winId());
    ASSERT_TRUE(test::waitUntil([&] { return windowManager.desktopOf(window) == 0u; }));
    ASSERT_TRUE(windowManager.switchToDesktop(1));
    ASSERT_TRUE(panel().isVisible());
    // The window manager took the focus away with the desktop.
    ASSERT_TRUE(test::waitUntil([&] { return !app->isEditorWindowKey(); }));

    typeControlAlt(XK_k);
    EXPECT_TRUE(waitForActiveAtWindowManager());
    EXPECT_EQ(windowManager.desktopOf(window), 1u);
    EXPECT_EQ(windowManager.currentDesktop(), 1u);
}

TEST_F(AppDelegateX11Test, TheShowHideHotkeyTogglesTheWindowAlsoWithNumLockOn)
{
    settings->setShortcutKeys(kControlOptionK);
    launch();
    ASSERT_TRUE(hotkeys->isHotkeyRegistered());

    typeControlAlt(XK_k);
    ASSERT_TRUE(waitForShown(false));
    typeControlAlt(XK_k);
    ASSERT_TRUE(waitForShown(true));

    user.tap(XK_Num_Lock);
    typeControlAlt(XK_k);
    EXPECT_TRUE(waitForShown(false));
    typeControlAlt(XK_k);
    EXPECT_TRUE(waitForShown(true));
    user.tap(XK_Num_Lock);
}

TEST_F(AppDelegateX11Test, ACombinationAnotherProgramHoldsIsReportedAsFailedAndNothingFires)
{
    const xcb_keycode_t k = user.keycode(XK_k);
    ASSERT_TRUE(user.grabKey(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    settings->setShortcutKeys(kControlOptionK);
    settings->setClipboardShortcutKeys(kControlOptionJ);
    launch();
    EXPECT_FALSE(hotkeys->isHotkeyRegistered());
    ASSERT_TRUE(hotkeys->isClipboardHotkeyRegistered());

    // Had the first press toggled the window, the second would show it again.
    typeControlAlt(XK_k);
    typeControlAlt(XK_j);
    expectHiddenForGood();
    user.ungrabKey(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
}

TEST_F(AppDelegateX11Test, ThreeTapsOfLeftAltToggleTheWindow)
{
    ASSERT_EQ(settings->shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    launch();
    tripleTap(XK_Alt_L);
    ASSERT_TRUE(waitForShown(false));
    tripleTap(XK_Alt_L);
    EXPECT_TRUE(waitForShown(true));
}

TEST_F(AppDelegateX11Test, TheClipboardHotkeyDoesNothingWhileTheClipboardManagerIsOff)
{
    settings->setShortcutKeys(kControlOptionK);
    settings->setClipboardShortcutKeys(kControlOptionJ);
    settings->setClipboardEnabled(false);
    launch();
    EXPECT_FALSE(hotkeys->isClipboardHotkeyRegistered());

    // Had the clipboard hotkey hidden the window, the show/hide hotkey would show it again.
    typeControlAlt(XK_j);
    typeControlAlt(XK_k);
    expectHiddenForGood();
}

TEST_F(AppDelegateX11Test, TheWindowSkipsTheTaskbarOnlyWithATrayAndTheDockSettingOff)
{
    settings->setShortcutKeys(kControlOptionK);
    settings->setShowInDock(false);
    trayAvailable = true;
    launch();
    EXPECT_TRUE(hasWindowState("_NET_WM_STATE_SKIP_TASKBAR"));

    // Hidden and shown again, the window asks for it again.
    typeControlAlt(XK_k);
    ASSERT_TRUE(waitForShown(false));
    typeControlAlt(XK_k);
    ASSERT_TRUE(waitForShown(true));
    EXPECT_TRUE(hasWindowState("_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(AppDelegateX11Test, WithoutATrayTheWindowKeepsItsTaskbarEntryAndAPinnedOneStaysOnTop)
{
    settings->setShowInDock(false);
    fake.defaults.setBool(QString::fromLatin1(AppDelegate::kAlwaysOnTopKey), true);
    launch();
    EXPECT_FALSE(hasWindowState("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(hasWindowState("_NET_WM_STATE_ABOVE"));
}
