// The hotkey manager over the real X11 layers, with keys typed through XTest by a second client.
#include "app/HotkeyManager.h"

#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

// Checks that keys typed by a second X client end in the right action. Settings hold the two
// shortcuts, the manager passes them to an X11 key grab backend or a modifier tap monitor, and its
// two actions only add to counters. The tests wait for a counter to reach an exact value; to prove
// that a press did nothing, they type a working shortcut after it and wait for that one.
constexpr std::uint16_t kKeyK = 40;
constexpr std::uint16_t kKeyJ = 38;
// The key numbers 40 and 38 belong to ShortcutKeys; the tests type the same keys by keysym and ask
// the server for the keycode.
const ShortcutKeys kControlOptionK = ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, kKeyK);
const ShortcutKeys kControlOptionJ = ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, kKeyJ);

class HotkeyManagerX11Test : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function, so the check below
        // keeps display from being dereferenced after a failure.
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        hotkeys = std::make_unique<X11HotkeyBackend>(*display);
        taps = std::make_unique<X11ModifierTapMonitor>(*display);
        manager = std::make_unique<HotkeyManager>(HotkeyManager::Dependencies{
            *settings, fakeSettings.notifications, *hotkeys, *taps, Clock::system(), Scheduler::main()});
        manager->setActions({[this] { ++windowToggles; }, [this] { ++clipboardToggles; }});
    }

    // Takes up the shortcuts and the clipboard switch as they are in the settings now, so tests
    // change those first.
    void registerAtLaunch()
    {
        manager->unregisterHotkeys();
        manager->registerHotkey();
        manager->registerClipboardHotkey();
    }

    void typeControlAlt(xcb_keysym_t key) { user.typeCombination({XK_Control_L, XK_Alt_L}, key); }

    test::SettingsWithFakes fakeSettings;
    // Points into fakeSettings and so must be declared after it. Members are destroyed in reverse
    // order: the manager goes before the backends and settings it was given.
    SettingsStore *settings = &fakeSettings.store;
    std::unique_ptr<X11HotkeyBackend> hotkeys;
    std::unique_ptr<X11ModifierTapMonitor> taps;
    std::unique_ptr<HotkeyManager> manager;
    int windowToggles = 0;
    int clipboardToggles = 0;
};

} // namespace

TEST_F(HotkeyManagerX11Test, TheShowHideHotkeyTogglesTheWindowAlsoWithNumLockOn)
{
    settings->setShortcutKeys(kControlOptionK);
    registerAtLaunch();
    ASSERT_TRUE(manager->isHotkeyRegistered());

    typeControlAlt(XK_k);
    ASSERT_TRUE(test::waitUntil([&] { return windowToggles == 1; }));

    // An X key grab matches the exact modifier state, and Num Lock adds a modifier to it. The lock
    // stays on in the server until tapped again, so the check in between is an EXPECT, which lets
    // the second tap run.
    user.tap(XK_Num_Lock);
    typeControlAlt(XK_k);
    EXPECT_TRUE(test::waitUntil([&] { return windowToggles == 2; }));
    user.tap(XK_Num_Lock);
    EXPECT_EQ(clipboardToggles, 0);
}

TEST_F(HotkeyManagerX11Test, ACombinationThatAnotherProgramHoldsFailsAndNothingFires)
{
    const xcb_keycode_t k = user.keycode(XK_k);
    // Must come before registration: the server refuses a grab of a key and modifiers that another
    // client already holds.
    ASSERT_TRUE(user.grabKey(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    settings->setShortcutKeys(kControlOptionK);
    settings->setClipboardShortcutKeys(kControlOptionJ);
    registerAtLaunch();
    EXPECT_FALSE(manager->isHotkeyRegistered());
    ASSERT_TRUE(manager->isClipboardHotkeyRegistered());

    // The clipboard hotkey, typed after it, shows that the server has handled the first press.
    typeControlAlt(XK_k);
    typeControlAlt(XK_j);
    ASSERT_TRUE(test::waitUntil([&] { return clipboardToggles == 1; }));
    EXPECT_EQ(windowToggles, 0);
    user.ungrabKey(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
}

TEST_F(HotkeyManagerX11Test, ThreeTapsOfLeftAltFireTheTripleTapAction)
{
    // Relies on the default shortcut, and on SetUp alone having turned the tap monitor on.
    ASSERT_EQ(settings->shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    ASSERT_TRUE(taps->isEnabled());
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_L);
    ASSERT_TRUE(test::waitUntil([&] { return windowToggles == 1; }));

    // Right Alt in between, or any other key, breaks the count.
    user.tap(XK_Alt_L);
    // Two left taps, an interruption, then one more: three in total, but never three in a row, so
    // windowToggles stays at 1.
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_R);
    user.tap(XK_a);
    user.tap(XK_Alt_L);
    // A clipboard triple tap of the right Alt key, typed last, shows that all taps arrived.
    settings->setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("right-option")));
    user.tap(XK_Alt_R);
    user.tap(XK_Alt_R);
    user.tap(XK_Alt_R);
    ASSERT_TRUE(test::waitUntil([&] { return clipboardToggles == 1; }));
    EXPECT_EQ(windowToggles, 1);
}

TEST_F(HotkeyManagerX11Test, TheClipboardHotkeyDoesNothingWhileTheClipboardManagerIsOff)
{
    settings->setShortcutKeys(kControlOptionK);
    settings->setClipboardShortcutKeys(kControlOptionJ);
    settings->setClipboardEnabled(false);
    registerAtLaunch();
    EXPECT_FALSE(manager->isClipboardHotkeyRegistered());
    // Another program can have the combination.
    EXPECT_FALSE(user.isGrabbedElsewhere(user.keycode(XK_j), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));

    // J goes first, so once K has toggled the window, the press of J has been handled too.
    typeControlAlt(XK_j);
    typeControlAlt(XK_k);
    ASSERT_TRUE(test::waitUntil([&] { return windowToggles == 1; }));
    EXPECT_EQ(clipboardToggles, 0);
}
