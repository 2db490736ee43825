/*
 * Checks when three presses of one key count as a triple tap, on a clock moved by hand, so no test
 * waits in real time. The fixture's helper advances the clock after each press, the last included,
 * and the tests compare which presses fired and how many stay pending.
 */
#include "model/TripleTapDetector.h"

#include "platform/scheduling/ManualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillet;

namespace {

const QString kLeft = QStringLiteral("left-option");
const QString kRight = QStringLiteral("right-option");

class TripleTapDetectorTest : public ::testing::Test
{
protected:
    // Presses the keys one after the other, `spacing` seconds apart; answers which presses fired.
    std::vector<bool> tap(const std::vector<QString> &keys, double spacing = 0.1)
    {
        std::vector<bool> fired;
        for (const QString &key : keys) {
            fired.push_back(detector.press(key));
            clock.advance(Seconds(spacing));
        }
        return fired;
    }

    // Declared before the detector, which is constructed from it, as members are initialised in
    // declaration order.
    ManualScheduler clock;
    TripleTapDetector detector{clock};
};

} // namespace

TEST_F(TripleTapDetectorTest, ThreeQuickPressesFireOnceAndAFourthDoesNot)
{
    EXPECT_EQ(tap({kLeft, kLeft, kLeft, kLeft}), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(detector.pendingPresses(kLeft), 1);
}

TEST_F(TripleTapDetectorTest, SixQuickPressesFireTwice)
{
    EXPECT_EQ(tap({kLeft, kLeft, kLeft, kLeft, kLeft, kLeft}),
              (std::vector<bool>{false, false, true, false, false, true}));
}

TEST_F(TripleTapDetectorTest, PressesThreeTenthsApartNeverFire)
{
    // At each third press the first is 0.6 s old and is dropped.
    EXPECT_EQ(tap({kLeft, kLeft, kLeft, kLeft, kLeft}, 0.3), std::vector<bool>(5, false));
    // The clock now stands at 1.5 s and the press made at 0.9 s still counts, so pending presses
    // are not dropped by time passing alone.
    EXPECT_EQ(detector.pendingPresses(kLeft), 2);
}

TEST_F(TripleTapDetectorTest, TheWindowIsStrictlyLessThanHalfASecond)
{
    // The third press comes 0.498 s after the first here, and 0.5 s after it below.
    EXPECT_TRUE(tap({kLeft, kLeft, kLeft}, 0.249).back());
    clock.advance(Seconds(1));
    EXPECT_FALSE(tap({kLeft, kLeft, kLeft}, 0.25).back());
}

TEST_F(TripleTapDetectorTest, EachSideKeepsItsOwnPresses)
{
    EXPECT_EQ(tap({kLeft, kLeft, kRight}), std::vector<bool>(3, false));
    EXPECT_EQ(detector.pendingPresses(kLeft), 2);
    EXPECT_EQ(detector.pendingPresses(kRight), 1);
}

TEST_F(TripleTapDetectorTest, AnotherKeyInBetweenStartsTheCountAgain)
{
    tap({kLeft, kLeft});
    // Without this the next press, 0.2 s after the first, would be the third and fire.
    detector.reset();
    EXPECT_EQ(tap({kLeft, kLeft}), std::vector<bool>(2, false));
    EXPECT_TRUE(tap({kLeft}).back());
}
