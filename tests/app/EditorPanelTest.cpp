// The editor window: size and place, the saved frame, pinning, closing.
#include "app/EditorPanel.h"

#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

// The panel is expected to write its frame under this key in the defaults. The tests check and
// plant values under it directly, so a renamed key in the panel makes the contains() checks fail.
const QString kFrameKey = QStringLiteral("EditorWindow");

// Centred on the screen, give or take the window frame, which is not known before the window shows.
void expectCentred(const QWidget &window)
{
    const QPoint offset = window.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // The limit is on the sum of both offsets: (5, 3) passes with 8, (5, 4) fails with 9.
    EXPECT_LE(offset.manhattanLength(), 8) << offset.x() << ", " << offset.y();
}

class EditorPanelTest : public ::testing::Test
{
protected:
    std::unique_ptr<EditorPanel> makePanel()
    {
        auto panel = std::make_unique<EditorPanel>(defaults, scheduler);
        // Restoring is a step apart from construction. The test of cut frames relies on that: its
        // earlier panel skips this call and gets its raw geometry set by hand.
        panel->centreAndRestoreFrame();
        return panel;
    }

    // Panels of one test share these defaults, which is how a frame saved by the first reaches the
    // next. The panels are locals of the test bodies, so they are gone before the defaults and the
    // scheduler are.
    MemoryUserDefaults defaults;
    ManualScheduler scheduler;
};

} // namespace

TEST_F(EditorPanelTest, OpensAt500By600InTheCentreOfTheScreen)
{
    const auto panel = makePanel();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // Kept on a screen smaller than that (its pixels scaled up).
    EXPECT_EQ(panel->size(), QSize(500, 600).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    expectCentred(*panel);

    // Both sides are below the window's least size, so the width is raised from 100 to 320 and the
    // height from 100 to 400.
    panel->resize(100, 100);
    EXPECT_EQ(panel->size(), QSize(320, 400));
}

TEST_F(EditorPanelTest, SavesItsFrameAfterMovingAndTheNextRunOpensThere)
{
    // A frame inside the screen, also where the screen is small (its pixels scaled up).
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The size leaves as much room at the right and bottom as the offset takes at the left and
    // top. With 400 x 533 available, the frame is 320 x 433, which the restore has no reason to
    // cut or move.
    const QRect frame(available.topLeft() + QPoint(40, 50), QSize(640, 480).boundedTo(available.size() - QSize(80, 100)));
    {
        const auto panel = makePanel();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        panel->setGeometry(frame);
        // The move has only scheduled a write. The manual scheduler's clock stands still until
        // advance(), so nothing may be stored yet.
        EXPECT_FALSE(defaults.contains(kFrameKey));
        scheduler.advance(EditorPanel::kFrameSaveDelay);
        ASSERT_TRUE(defaults.contains(kFrameKey));
    }
    const auto next = makePanel();
    // This panel is not shown, so the frame has to be in place before the window appears.
    EXPECT_EQ(next->geometry(), frame);
}

TEST_F(EditorPanelTest, IgnoresASavedFrameItCannotRead)
{
    defaults.setData(kFrameKey, QByteArray("not a frame"));
    const auto panel = makePanel();
    // The default size, kept on a screen smaller than that.
    EXPECT_EQ(panel->size(), QSize(500, 600).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    expectCentred(*panel);
}

// A frame saved on a larger screen, or edited by hand, once made a window of 32767 x 32767.
TEST_F(EditorPanelTest, ASavedFrameIsCutToTheScreenAndMovedOntoIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *name;
        QRect saved;
        // QRect's right() is the last column inside, hence the + 1. With columns 0 to 1023
        // available, a window 400 wide ends up at 624 and covers 624 to 1023. Oversized frames
        // fill the available area, and those that fit keep their size.
        QRect expected;
    } cases[] = {
        {"far larger than the screen", QRect(available.topLeft(), QSize(32767, 32767)), available},
        {"wider than the screen", QRect(available.left() + 10, available.top() + 20, available.width() * 3, 450),
         QRect(available.left(), available.top() + 20, available.width(), 450)},
        {"off the screen", QRect(available.right() + 5000, available.bottom() + 5000, 400, 450),
         QRect(available.right() + 1 - 400, available.bottom() + 1 - 450, 400, 450)},
        {"far larger and off the screen", QRect(-40000, -40000, 32767, 32767), available},
        {"on the screen", QRect(available.left() + 30, available.top() + 40, 400, 450),
         QRect(available.left() + 30, available.top() + 40, 400, 450)},
    };
    for (const auto &c : cases) {
        {
            // Never shown, this panel saves the geometry just as it was set, beyond the screen or
            // not. Each case saves anew, so the frame of the case before does not carry over.
            EditorPanel earlier(defaults, scheduler);
            earlier.setGeometry(c.saved);
            earlier.saveFrameNow();
        }
        const auto panel = makePanel();
        EXPECT_EQ(panel->geometry(), c.expected) << c.name;
    }
}

TEST_F(EditorPanelTest, SavesItsFrameAtOnceWhenAsked)
{
    const auto panel = makePanel();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    panel->move(10, 20);
    panel->saveFrameNow();
    EXPECT_TRUE(defaults.contains(kFrameKey));
    // The delayed write that the move scheduled is dropped.
    const int writes = defaults.writeCount();
    // This is the full delay, so a write still pending from the move would run here and raise the
    // count.
    scheduler.advance(EditorPanel::kFrameSaveDelay);
    EXPECT_EQ(defaults.writeCount(), writes);
}

TEST_F(EditorPanelTest, PinningAShownWindowKeepsItShownAndOnTop)
{
    const auto panel = makePanel();
    panel->setPinned(true);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    // QWidget::setWindowFlags() hides a shown window, so pinning must change the flag in another
    // way. The same native id and isVisible() below show that the window was neither replaced nor
    // hidden.
    const WId native = panel->winId();
    panel->setPinned(false);
    EXPECT_FALSE(panel->isPinned());
    EXPECT_FALSE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    panel->setPinned(true);
    EXPECT_TRUE(panel->isPinned());
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->winId(), native);
}

TEST_F(EditorPanelTest, ClosingOnlyHidesTheWindowAndSaysSo)
{
    const auto panel = makePanel();
    QSignalSpy willClose(panel.get(), &EditorPanel::windowWillClose);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    EXPECT_TRUE(panel->close());
    EXPECT_EQ(willClose.count(), 1);
    EXPECT_FALSE(panel->isVisible());
    // Showing the same object again proves that closing did not destroy it.
    panel->show();
    EXPECT_TRUE(panel->isVisible());
}
