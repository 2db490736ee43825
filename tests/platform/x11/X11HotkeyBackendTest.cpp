/*
 * Types on the X server through a second client, user, and checks which hotkey ids the backend
 * reports and which combinations it keeps grabbed. Tests register an id with a stored key code and
 * stored modifier bits, type keysyms or raw keycodes, then compare everything the spy has recorded
 * since SetUp() with the expected ids. The spy is not cleared between waits, so a later wait lists
 * the earlier ids again. Grabs are probed from the second client, since a combination can only
 * look taken to a client that does not hold it.
 */
#include "platform/x11/X11HotkeyBackend.h"

#include "model/ShortcutKeys.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <QSignalSpy>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Key codes as the settings store them, not X keycodes; user.keycode() gives the server's number
// for the same key.
constexpr std::uint16_t kKeyK = 40;
constexpr std::uint16_t kKeyJ = 38;
constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;
// The same two modifiers as kControlOption in X terms, Option being Mod1, for grabs that the
// second client makes or probes.
constexpr std::uint16_t kControlAltMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

class X11HotkeyBackendTest : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so without this
        // check the backend would be built on a display that may not be there.
        if (HasFatalFailure())
            return;
        backend = std::make_unique<X11HotkeyBackend>(*display);
        spy = std::make_unique<QSignalSpy>(backend.get(), &GlobalHotkeyBackend::activated);
    }

    void typeControlAlt(xcb_keysym_t key) { user.typeCombination({XK_Control_L, XK_Alt_L}, key); }

    // Waits until the backend reported these ids, in order, and nothing else.
    bool waitForActivations(const QList<quint32> &ids)
    {
        // Returns as soon as enough ids have come, without waiting for more. To show that a key
        // does not fire, a test therefore types one that does after it: an unwanted id would stand
        // in front of the expected one.
        const bool arrived = test::waitUntil([&] { return spy->size() >= ids.size(); });
        QList<quint32> seen;
        for (const QList<QVariant> &arguments : *spy)
            seen.append(arguments.at(0).toUInt());
        EXPECT_EQ(seen, ids);
        return arrived && seen == ids;
    }

    std::unique_ptr<X11HotkeyBackend> backend;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(X11HotkeyBackendTest, FiresWhateverCapsLockAndNumLockSay)
{
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));
    typeControlAlt(XK_k);
    ASSERT_TRUE(waitForActivations({7}));

    // With both locks off at the start, the four presses of K meet no lock, NumLock, both locks
    // and CapsLock alone. The last tap switches CapsLock off again, as the lock state belongs to
    // the server and not to this test.
    user.tap(XK_Num_Lock);
    typeControlAlt(XK_k);
    user.tap(XK_Caps_Lock);
    typeControlAlt(XK_k);
    user.tap(XK_Num_Lock);
    typeControlAlt(XK_k);
    user.tap(XK_Caps_Lock);
    EXPECT_TRUE(waitForActivations({7, 7, 7, 7}));
}

TEST_F(X11HotkeyBackendTest, OtherModifiersOrKeysDoNotFire)
{
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));
    ASSERT_TRUE(backend->registerHotkey(8, kKeyJ, kControlOption));
    // One modifier too few, one too many, then a key without a hotkey. J comes last and must fire,
    // which shows that the three before it did not.
    user.typeCombination({XK_Control_L}, XK_k);
    user.typeCombination({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_k);
    typeControlAlt(XK_l);
    typeControlAlt(XK_j);
    EXPECT_TRUE(waitForActivations({8}));
}

TEST_F(X11HotkeyBackendTest, ACombinationHeldByAnotherProgramFailsAndLeavesNothingGrabbed)
{
    const xcb_keycode_t k = user.keycode(XK_k);
    // X gives a combination to one client at a time. Only the plain one is taken here, so the
    // variants with lock keys are still free and the backend has to undo those it got.
    ASSERT_TRUE(user.grabKey(k, kControlAltMask));
    EXPECT_FALSE(backend->registerHotkey(7, kKeyK, kControlOption));
    // The grabs that did succeed, with the lock keys, were given back.
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask | XCB_MOD_MASK_LOCK));

    // A refused hotkey must not harm the next one: K stays silent and J fires.
    ASSERT_TRUE(backend->registerHotkey(8, kKeyJ, kControlOption));
    typeControlAlt(XK_k);
    typeControlAlt(XK_j);
    EXPECT_TRUE(waitForActivations({8}));
    user.ungrabKey(k, kControlAltMask);
}

TEST_F(X11HotkeyBackendTest, UnregisteringGivesTheCombinationBack)
{
    const xcb_keycode_t k = user.keycode(XK_k);
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));
    EXPECT_TRUE(user.isGrabbedElsewhere(k, kControlAltMask));
    backend->unregisterHotkey(7);
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask));
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask | XCB_MOD_MASK_LOCK));

    // The combination can be taken again after it was given back, and destroying the backend frees
    // it without a call to unregisterHotkey().
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));
    backend.reset();
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask));
}

TEST_F(X11HotkeyBackendTest, TwoIdsOnOneCombinationKeepTheGrabUntilBothAreGone)
{
    const xcb_keycode_t k = user.keycode(XK_k);
    ASSERT_TRUE(backend->registerHotkey(1, kKeyK, kControlOption));
    ASSERT_TRUE(backend->registerHotkey(2, kKeyK, kControlOption));
    // Both ids share the grab on the server, so removing one must leave the combination working
    // for the other.
    backend->unregisterHotkey(2);
    typeControlAlt(XK_k);
    EXPECT_TRUE(waitForActivations({1}));
    backend->unregisterHotkey(1);
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask));

    // Going away, the backend gives back a grab that two ids share too.
    ASSERT_TRUE(backend->registerHotkey(1, kKeyK, kControlOption));
    ASSERT_TRUE(backend->registerHotkey(2, kKeyK, kControlOption));
    backend.reset();
    EXPECT_FALSE(user.isGrabbedElsewhere(k, kControlAltMask));
}

TEST_F(X11HotkeyBackendTest, HoldingTheKeyFiresOnce)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));
    ASSERT_TRUE(backend->registerHotkey(8, kKeyJ, kControlOption));
    user.press(XK_Control_L);
    user.press(XK_Alt_L);
    user.press(XK_k);
    // Held past the server's auto-repeat delay, the key repeats.
    test::processEventsFor(900ms);
    user.release(XK_k);
    user.tap(XK_j);
    user.tap(XK_k);
    user.release(XK_Alt_L);
    user.release(XK_Control_L);
    // The long hold gives a single 7 despite the repeats. The second 7 comes from the new press
    // after the release, so only repeats are swallowed, not later presses.
    EXPECT_TRUE(waitForActivations({7, 8, 7}));
}

TEST_F(X11HotkeyBackendTest, FollowsTheKeyToItsNewKeycodeWhenTheMappingChanges)
{
    const xcb_keycode_t oldCode = user.keycode(XK_k);
    const xcb_keycode_t newCode = user.unusedKeycode();
    // X keycodes start at 8, so 0 can only mean that no spare one was found.
    ASSERT_NE(newCode, 0);
    ASSERT_TRUE(backend->registerHotkey(7, kKeyK, kControlOption));

    // Moves K: the old keycode loses its keysyms and the new one gets them. The backend hears of
    // it through events, so the test waits for the new grab before it checks that the old one is
    // gone.
    user.remapKeycode(oldCode, {});
    user.remapKeycode(newCode, {XK_k, XK_K});
    EXPECT_TRUE(test::waitUntil([&] { return user.isGrabbedElsewhere(newCode, kControlAltMask); }));
    EXPECT_FALSE(user.isGrabbedElsewhere(oldCode, kControlAltMask));

    user.press(XK_Control_L);
    user.press(XK_Alt_L);
    // Pressed by number, so that the key really comes from the new keycode.
    user.pressKeycode(newCode);
    user.releaseKeycode(newCode);
    user.release(XK_Alt_L);
    user.release(XK_Control_L);
    EXPECT_TRUE(waitForActivations({7}));

    // The mapping belongs to the server and outlives the test, so K goes back to its old place.
    user.remapKeycode(newCode, {});
    user.remapKeycode(oldCode, {XK_k, XK_K});
}

// The log names a refused combination as a Linux user reads it, not by its stored numbers.
TEST_F(X11HotkeyBackendTest, ARefusedCombinationIsLoggedByItsX11Names)
{
    constexpr std::uint16_t kLeftArrow = 123;
    // As stored, an arrow key carries the numeric-pad and function flags beside its modifiers.
    constexpr std::uint64_t kStoredFlags = kControlOption | 0x200000 | 0x800000;
    const xcb_keycode_t left = user.keycode(XK_Left);
    ASSERT_TRUE(user.grabKey(left, kControlAltMask));
    bool registered = true;
    QStringList lines;
    {
        test::LogCapture log("quillet");
        registered = backend->registerHotkey(7, kLeftArrow, kStoredFlags);
        lines = log.take();
    }
    // Given back before the assertions, because a failing ASSERT leaves the test at once and the
    // grab would stay.
    user.ungrabKey(left, kControlAltMask);
    EXPECT_FALSE(registered);
    ASSERT_EQ(lines.size(), 1);
    // The numeric-pad and function flags must neither show up in the text nor keep the key from
    // being named.
    EXPECT_EQ(lines[0].toStdString(),
              "[Hotkeys] The global shortcut (Ctrl+Alt+Left) is taken by another program; it stays off");
}

TEST_F(X11HotkeyBackendTest, KeysThatTheKeyboardLacksAreRefused)
{
    EXPECT_FALSE(backend->registerHotkey(7, 63, kControlOption)); // the Fn key
    EXPECT_FALSE(backend->registerHotkey(7, 10, kControlOption)); // the ISO section key
}
