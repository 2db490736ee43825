/*
 * Drives the manager that turns two shortcuts, show/hide and clipboard, into actions, with fakes
 * for the desktop and a clock that the tests move by hand. A change in the settings makes the
 * manager register key combinations with the fake backend, or watch modifier keys when a triple
 * tap is set. The tests then press keys through the fakes and read two counters that the actions
 * raise. A combination's action is put off to the scheduler, so runDue() must follow press()
 * before its counter moves.
 */
#include "app/HotkeyManager.h"

#include "fakes/FakeHotkeyBackend.h"
#include "fakes/FakeModifierTapMonitor.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/ManualScheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

// Left and right Option have codes of their own, but tapModifier() reports both with the same
// kOption flag, so the code is what tells the sides apart.
constexpr std::uint16_t kLeftOption = 58;
constexpr std::uint16_t kRightOption = 61;
constexpr std::uint16_t kLeftCommand = 55;
constexpr std::uint16_t kKeyE = 14;
constexpr std::uint16_t kSpace = 49;

const ShortcutKeys kCommandShiftE = ShortcutKeys::combination(ShortcutKeys::kCommand | ShortcutKeys::kShift, kKeyE);
const ShortcutKeys kControlOptionSpace =
    ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, kSpace);

class HotkeyManagerTest : public ::testing::Test
{
protected:
    HotkeyManagerTest()
    {
        // The order matters: the first action belongs to show/hide, the second to the clipboard.
        manager->setActions({[this] { ++windowToggles; }, [this] { ++clipboardToggles; }});
    }

    // Taps the modifier key `count` times, 0.1 s apart, as the monitor reports presses.
    void tapModifier(std::uint16_t keyCode, int count, double spacing = 0.1)
    {
        // Any key but left Command is reported as Option, so tapping another kind of modifier
        // needs a case of its own here.
        const std::uint64_t flag = keyCode == kLeftCommand ? ShortcutKeys::kCommand : ShortcutKeys::kOption;
        for (int i = 0; i < count; ++i) {
            taps.pressModifier(keyCode, flag);
            // The clock moves after the last tap too, so taps of a following call keep the same
            // spacing. Three taps at 0.1 s lie 0.2 s apart from first to last and leave the clock
            // 0.3 s on.
            scheduler.advance(Seconds(spacing));
        }
    }

    void registerAtLaunch()
    {
        // Drops what earlier settings changes have registered, so the two calls below start from
        // nothing.
        manager->unregisterHotkeys();
        manager->registerHotkey();
        manager->registerClipboardHotkey();
    }

    // Settings start with the clipboard shortcut unset and the show/hide one a triple tap of
    // the left Option key.
    test::SettingsWithFakes fakeSettings;
    SettingsStore *settings = &fakeSettings.store;
    test::FakeHotkeyBackend hotkeys;
    test::FakeModifierTapMonitor taps;
    ManualScheduler scheduler;
    // Declared after the fakes and the scheduler it is given, so it is built once they exist and
    // destroyed before them.
    std::unique_ptr<HotkeyManager> manager = std::make_unique<HotkeyManager>(
        HotkeyManager::Dependencies{*settings, fakeSettings.notifications, hotkeys, taps, scheduler, scheduler});
    int windowToggles = 0;
    int clipboardToggles = 0;
};

} // namespace

TEST_F(HotkeyManagerTest, KeyCombinationsAreRegisteredUnderTheirIds)
{
    settings->setShortcutKeys(kCommandShiftE);
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    registerAtLaunch();

    ASSERT_EQ(hotkeys.registered.size(), 2u);
    EXPECT_EQ(hotkeys.registered.at(1), (test::FakeHotkeyBackend::Combination{kKeyE, kCommandShiftE.modifiers}));
    EXPECT_EQ(hotkeys.registered.at(2), (test::FakeHotkeyBackend::Combination{kSpace, kControlOptionSpace.modifiers}));
    EXPECT_TRUE(manager->isHotkeyRegistered());
    EXPECT_TRUE(manager->isClipboardHotkeyRegistered());
}

TEST_F(HotkeyManagerTest, AHotkeyRunsItsActionOnALaterTurn)
{
    settings->setShortcutKeys(kCommandShiftE);
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    registerAtLaunch();

    hotkeys.press(kKeyE, kCommandShiftE.modifiers);
    // The press alone must not run the action; it waits for the scheduler.
    EXPECT_EQ(windowToggles, 0);
    scheduler.runDue();
    EXPECT_EQ(windowToggles, 1);

    hotkeys.press(kSpace, kControlOptionSpace.modifiers);
    scheduler.runDue();
    EXPECT_EQ(clipboardToggles, 1);
    EXPECT_EQ(windowToggles, 1);
}

TEST_F(HotkeyManagerTest, ActionIdsChooseTheAction)
{
    // Called directly, the action runs at once, with no turn of the scheduler between.
    manager->performHotkeyAction(2);
    EXPECT_EQ(clipboardToggles, 1);
    manager->performHotkeyAction(1);
    manager->performHotkeyAction(0); // an unreadable id counts as show/hide
    EXPECT_EQ(windowToggles, 2);

    manager->setActions({});
    // With the actions emptied, a known id must do nothing rather than call an empty function.
    manager->performHotkeyAction(1);
    EXPECT_EQ(windowToggles, 2);
}

TEST_F(HotkeyManagerTest, NothingIsRegisteredForAbsentOrTripleTapShortcutsOrADisabledClipboard)
{
    settings->setShortcutKeys(std::nullopt);
    settings->setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("right-command")));
    registerAtLaunch();
    EXPECT_TRUE(hotkeys.registered.empty());

    settings->setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    // No registerAtLaunch() follows: the change of the setting must itself take the clipboard's
    // combination away.
    settings->setClipboardEnabled(false);
    EXPECT_TRUE(hotkeys.registered.empty());
    EXPECT_FALSE(manager->isClipboardHotkeyRegistered());

    hotkeys.press(kSpace, kControlOptionSpace.modifiers);
    scheduler.runDue();
    EXPECT_EQ(clipboardToggles + windowToggles, 0);
}

TEST_F(HotkeyManagerTest, EverySettingsChangeRegistersBothAgain)
{
    settings->setShortcutKeys(kCommandShiftE);
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    registerAtLaunch();
    const int registersBefore = hotkeys.registerCalls;

    settings->setWordWrap(false);
    // Word wrap has nothing to do with shortcuts, yet both combinations are registered again, one
    // call each. The old ones are released, so two remain, not four.
    EXPECT_EQ(hotkeys.registerCalls, registersBefore + 2);
    EXPECT_EQ(hotkeys.registered.size(), 2u);

    // From a key combination to a triple tap: no hotkey is left for it.
    settings->setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_EQ(hotkeys.registered.count(1), 0u);
    EXPECT_FALSE(manager->isHotkeyRegistered());
    EXPECT_TRUE(manager->isClipboardHotkeyRegistered());
}

TEST_F(HotkeyManagerTest, ACombinationHeldElsewhereStaysUnregisteredUntilTheNextChange)
{
    // The backend refuses a combination listed here, as if another program held it.
    hotkeys.taken.append({kKeyE, kCommandShiftE.modifiers});
    settings->setShortcutKeys(kCommandShiftE);
    EXPECT_FALSE(manager->isHotkeyRegistered());
    hotkeys.press(kKeyE, kCommandShiftE.modifiers);
    scheduler.runDue();
    EXPECT_EQ(windowToggles, 0);

    hotkeys.taken.clear();
    // Freeing the combination tells the manager nothing. The next change of any setting, here word
    // wrap, makes it try again.
    settings->setWordWrap(true);
    EXPECT_TRUE(manager->isHotkeyRegistered());
}

// The settings show what became of each shortcut: the backend's answer for its id, which a
// desktop may give long after the registration.
TEST_F(HotkeyManagerTest, EachShortcutsBindingIsTheBackendsAnswerAndEveryChangeIsTold)
{
    using State = HotkeyBinding::State;
    QSignalSpy told(manager.get(), &HotkeyManager::bindingsChanged);
    hotkeys.taken.append({kSpace, kControlOptionSpace.modifiers});
    settings->setShortcutKeys(kCommandShiftE);
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    EXPECT_EQ(manager->binding(Setting::shortcutKeys), HotkeyBinding{State::Active});
    EXPECT_EQ(manager->binding(Setting::clipboardShortcutKeys), HotkeyBinding{State::Taken});
    EXPECT_EQ(told.size(), 2) << "once for each change of the settings";

    // This answer comes with no registration before it. It must replace the stored binding and
    // raise the signal a third time.
    hotkeys.answer(HotkeyManager::kShowHideHotkeyId, {State::Active, QStringLiteral("Meta+E")});
    EXPECT_EQ(told.size(), 3);
    EXPECT_EQ(manager->binding(Setting::shortcutKeys), (HotkeyBinding{State::Active, QStringLiteral("Meta+E")}));

    // A triple tap is registered nowhere.
    settings->setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    // The answer kept for the old combination must go with it, or the settings would still show
    // Meta+E for a triple tap.
    EXPECT_EQ(manager->binding(Setting::shortcutKeys), HotkeyBinding{});
}

TEST_F(HotkeyManagerTest, TripleTapOfTheShowHideModifierTogglesTheWindowOnce)
{
    ASSERT_EQ(settings->shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    ASSERT_TRUE(taps.isEnabled());

    tapModifier(kLeftOption, 3);
    EXPECT_EQ(windowToggles, 1);
    // A fourth tap starts a new series. If the last three taps were simply counted, taps 2, 3 and
    // 4 would fire again; instead taps 4, 5 and 6 make the second toggle.
    tapModifier(kLeftOption, 1);
    EXPECT_EQ(windowToggles, 1);
    tapModifier(kLeftOption, 2);
    EXPECT_EQ(windowToggles, 2);
}

TEST_F(HotkeyManagerTest, SlowTapsTheOtherSideAndOtherKeysDoNotFire)
{
    // At 0.3 s apart, any three taps in a row span 0.6 s, too long for a triple tap however many
    // follow.
    tapModifier(kLeftOption, 5, 0.3);
    EXPECT_EQ(windowToggles, 0);

    // The pause keeps the taps above from counting towards the next series.
    scheduler.advance(Seconds(1));
    tapModifier(kLeftOption, 2);
    tapModifier(kRightOption, 1);
    EXPECT_EQ(windowToggles, 0);

    scheduler.advance(Seconds(1));
    tapModifier(kLeftOption, 2);
    // Another key between the taps breaks the series, though three left Option taps still come
    // close together.
    taps.pressOtherKey();
    tapModifier(kLeftOption, 1);
    EXPECT_EQ(windowToggles, 0);
}

TEST_F(HotkeyManagerTest, AReleaseIsNeverAPress)
{
    // A release reports the key without its flag.
    for (int i = 0; i < 3; ++i) {
        // At 0.05 s apart these would be quick enough to fire if they counted as presses; the
        // missing flag is what rules them out.
        taps.pressModifier(kLeftOption, 0);
        scheduler.advance(Seconds(0.05));
    }
    EXPECT_EQ(windowToggles, 0);
}

TEST_F(HotkeyManagerTest, ASidelessTapModifierFiresForEitherSide)
{
    settings->setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("option")));
    tapModifier(kRightOption, 3);
    // The three right taps have used up their series, so the left ones make a second toggle of
    // their own.
    tapModifier(kLeftOption, 3);
    EXPECT_EQ(windowToggles, 2);
}

TEST_F(HotkeyManagerTest, WhenBothShortcutsAreTheSameTripleTapOnlyShowHideRuns)
{
    // Show/hide already has this triple tap from the start, so one series now matches both
    // shortcuts and show/hide takes it.
    settings->setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    tapModifier(kLeftOption, 3);
    EXPECT_EQ(windowToggles, 1);
    EXPECT_EQ(clipboardToggles, 0);
}

TEST_F(HotkeyManagerTest, ClipboardTripleTapNeedsTheClipboardManager)
{
    // Moves show/hide off its triple tap, so that the clipboard's is the one reason left to watch
    // the keys.
    settings->setShortcutKeys(kCommandShiftE);
    settings->setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-command")));
    tapModifier(kLeftCommand, 3);
    EXPECT_EQ(clipboardToggles, 1);

    settings->setClipboardEnabled(false);
    // No triple tap can fire now, so the desktop's keys are no longer watched.
    EXPECT_FALSE(taps.isEnabled());
    tapModifier(kLeftCommand, 3);
    EXPECT_EQ(clipboardToggles, 1);
    EXPECT_EQ(windowToggles, 0);
}

TEST_F(HotkeyManagerTest, KeysAreWatchedOnlyWhileATripleTapIsSet)
{
    EXPECT_TRUE(taps.isEnabled());
    settings->setShortcutKeys(kCommandShiftE);
    EXPECT_FALSE(taps.isEnabled());
    // One triple tap is enough to watch the keys again, even while show/hide is a combination.
    settings->setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("right-option")));
    EXPECT_TRUE(taps.isEnabled());
}

TEST_F(HotkeyManagerTest, WhileSuspendedNoShortcutIsHeldOrWatchedAndLiftingRegistersTheCurrentOnes)
{
    settings->setClipboardShortcutKeys(kControlOptionSpace);
    registerAtLaunch();
    ASSERT_TRUE(taps.isEnabled());
    ASSERT_TRUE(hotkeys.registered.count(HotkeyManager::kClipboardHotkeyId));

    manager->setSuspended(true);
    EXPECT_TRUE(hotkeys.registered.empty());
    EXPECT_FALSE(taps.isEnabled());
    // These taps would toggle the window if the suspension were not in force.
    tapModifier(kLeftOption, 3);
    scheduler.runDue();
    EXPECT_EQ(windowToggles, 0);
    // A shortcut recorded meanwhile waits for the end of the suspension.
    settings->setShortcutKeys(kCommandShiftE);
    EXPECT_TRUE(hotkeys.registered.empty());

    manager->setSuspended(false);
    // Lifting reads the settings as they are now: the combination recorded during the suspension
    // and the clipboard's make two.
    EXPECT_EQ(hotkeys.registered.size(), 2u);
    EXPECT_FALSE(taps.isEnabled()) << "no triple tap is set any more";
    hotkeys.press(kKeyE, ShortcutKeys::kCommand | ShortcutKeys::kShift);
    scheduler.runDue();
    EXPECT_EQ(windowToggles, 1);
}
