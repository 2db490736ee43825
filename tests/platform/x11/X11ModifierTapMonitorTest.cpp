/*
 * Types through a second X client and checks what the modifier monitor reports while it is
 * switched on. Its two signals, one for a modifier with its code and flags and one for some other
 * key, feed the same list, presses, so their order is kept. A test enables the monitor, types,
 * waits for a number of entries and then compares the list.
 */
#include "platform/x11/X11ModifierTapMonitor.h"

#include "model/ShortcutKeys.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <QSignalSpy>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

struct Press
{
    int keyCode; // -1: some other key
    std::uint64_t flags = 0;
    bool operator==(const Press &) const = default;
};

// Found by gtest when it prints a failed comparison. std::dec resets the stream, or the key code
// of the next entry would come out in hexadecimal.
std::ostream &operator<<(std::ostream &out, const Press &press)
{
    return out << "{" << press.keyCode << ", 0x" << std::hex << press.flags << std::dec << "}";
}

constexpr int kOther = -1;

class X11ModifierTapMonitorTest : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        monitor = std::make_unique<X11ModifierTapMonitor>(*display);
        // Without a usable monitor the tests could only run into timeouts, so they stop here.
        ASSERT_TRUE(monitor->isAvailable());
        QObject::connect(monitor.get(), &ModifierTapMonitor::modifierPressed, monitor.get(),
                         [this](quint16 code, quint64 flags) { presses.push_back({code, flags}); });
        // The signal carries no key, so the entry holds just the marker and flags of 0.
        QObject::connect(monitor.get(), &ModifierTapMonitor::otherKeyPressed, monitor.get(),
                         [this] { presses.push_back({kOther}); });
    }

    bool waitForPresses(std::size_t count)
    {
        return test::waitUntil([&] { return presses.size() >= count; });
    }

    std::unique_ptr<X11ModifierTapMonitor> monitor;
    std::vector<Press> presses;
};

} // namespace

TEST_F(X11ModifierTapMonitorTest, ReportsEachSideSpecificModifierPressOnce)
{
    ASSERT_TRUE(monitor->setEnabled(true));
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_R);
    user.tap(XK_Super_L);
    user.tap(XK_Super_R);
    user.tap(XK_Shift_L);
    user.tap(XK_Control_R);
    // Held together, the flags say so.
    user.press(XK_Control_L);
    user.press(XK_Shift_R);
    user.release(XK_Shift_R);
    user.release(XK_Control_L);
    // Six taps and two held presses make eight; releases add nothing. The flags include the key
    // just pressed, so right Shift under a held Control reports both bits.
    ASSERT_TRUE(waitForPresses(8));
    const std::vector<Press> expected{
        {58, ShortcutKeys::kOption},  {61, ShortcutKeys::kOption},
        {55, ShortcutKeys::kCommand}, {54, ShortcutKeys::kCommand},
        {56, ShortcutKeys::kShift},   {62, ShortcutKeys::kControl},
        {59, ShortcutKeys::kControl}, {60, ShortcutKeys::kControl | ShortcutKeys::kShift},
    };
    EXPECT_EQ(presses, expected);
}

TEST_F(X11ModifierTapMonitorTest, OtherKeysAreReportedOnlyAsOtherKeys)
{
    ASSERT_TRUE(monitor->setEnabled(true));
    user.tap(XK_a);
    user.tap(XK_Caps_Lock);
    // Caps Lock counts as another key, not as a modifier. The second tap switches the lock off
    // again.
    user.tap(XK_Caps_Lock);
    user.tap(XK_F5);
    user.tap(XK_Alt_L);
    ASSERT_TRUE(waitForPresses(5));
    EXPECT_EQ(presses, (std::vector<Press>{{kOther}, {kOther}, {kOther}, {kOther}, {58, ShortcutKeys::kOption}}));
}

TEST_F(X11ModifierTapMonitorTest, ADisabledMonitorHearsNothing)
{
    // A hotkey pressed after the taps shows that the server has delivered them.
    X11HotkeyBackend hotkeys(*display);
    QSignalSpy hotkeyPresses(&hotkeys, &GlobalHotkeyBackend::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, 40, ShortcutKeys::kControl | ShortcutKeys::kOption));

    ASSERT_TRUE(monitor->setEnabled(true));
    // The result tells whether the monitor is on afterwards, so false is the right answer to
    // switching it off.
    EXPECT_FALSE(monitor->setEnabled(false));
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_L);
    user.tap(XK_a);
    // Control and Alt are modifier presses too, so a monitor still listening would also record
    // these.
    user.typeCombination({XK_Control_L, XK_Alt_L}, XK_k);
    ASSERT_TRUE(test::waitUntil([&] { return hotkeyPresses.size() == 1; }));
    EXPECT_TRUE(presses.empty());

    // And taking it up again works.
    ASSERT_TRUE(monitor->setEnabled(true));
    user.tap(XK_Shift_R);
    ASSERT_TRUE(waitForPresses(1));
    // The list was empty until now, so the first entry must be this tap and not one from the time
    // when the monitor was off.
    EXPECT_EQ(presses.front(), (Press{60, ShortcutKeys::kShift}));
}
