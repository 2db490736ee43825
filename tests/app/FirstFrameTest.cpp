// Work that waits for a window's first frame, on a real X server.
#include "app/FirstFrame.h"

#include "support/TestSupport.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// Notes whether it has drawn itself by the time the work runs.
class PaintingWidget final : public QWidget
{
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

} // namespace

TEST(FirstFrame, WorkWaitsUntilTheShownWindowHasDrawnItself)
{
    PaintingWidget window;
    window.resize(300, 200);
    window.show();
    bool ran = false;
    bool paintedFirst = false;
    FirstFrame::whenShown(&window, [&] {
        ran = true;
        paintedFirst = window.painted;
    });
    EXPECT_FALSE(ran) << "the window system has not exposed the window yet";
    ASSERT_TRUE(quillet::test::waitUntil([&] { return ran; }, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(paintedFirst);
}

TEST(FirstFrame, WithoutAShownWindowWorkRunsAtTheNextTurn)
{
    QWidget hidden;
    const std::pair<QWidget *, const char *> cases[] = {{&hidden, "a hidden window"}, {nullptr, "no window"}};
    for (const auto &[window, name] : cases) {
        bool ran = false;
        FirstFrame::whenShown(window, [&] { ran = true; });
        EXPECT_FALSE(ran) << name;
        test::processEventsFor(10ms);
        EXPECT_TRUE(ran) << name;
    }
}
