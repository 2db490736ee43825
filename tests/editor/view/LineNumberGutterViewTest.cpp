/*
 * Checks the line number gutter against the text view it is attached to: its width for a given
 * line count, one number per logical line, and numbers that stay level with the text after
 * scrolling. The width tests call static functions and need no window. The others share a fixture
 * that lays out gutter and view side by side, attaches one to the other and shows the window
 * before numbers and baselines are read through visibleLabels().
 */
#include "editor/view/LineNumberGutterView.h"

#include "editor/view/EditorTextView.h"
#include "fakes/SettingsWithFakes.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class LineNumberGutterViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(gutter);
        layout->addWidget(view);
        gutter->attach(view);
        gutter->setShowLineNumbers(true, 1);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QList<int> numbers() const
    {
        QList<int> result;
        for (const auto &label : gutter->visibleLabels())
            result.append(label.number);
        return result;
    }

    // The gutter and the view are children of `window`, which deletes them. `settings` is declared
    // before it and so outlives the view that uses its store.
    test::SettingsWithFakes settings;
    QWidget window;
    LineNumberGutterView *gutter = new LineNumberGutterView(&window);
    EditorTextView *view = new EditorTextView(settings.store, settings.notifications, &window);
};

// The expected width: the advance of "8" for each digit plus 16 fixed pixels. With an advance of
// 6, three digits give 34.
double columns(int count, const QFont &font)
{
    return count * QFontMetricsF(font).horizontalAdvance(QStringLiteral("8")) + 16;
}

} // namespace

TEST(LineNumberGutterWidth, HasRoomForAtLeastThreeDigits)
{
    QFont font;
    font.setPixelSize(11);
    EXPECT_DOUBLE_EQ(LineNumberGutterView::computeWidth(5, font), columns(3, font));
    EXPECT_DOUBLE_EQ(LineNumberGutterView::computeWidth(999, font), columns(3, font));
    EXPECT_DOUBLE_EQ(LineNumberGutterView::computeWidth(1000, font), columns(4, font));
    EXPECT_DOUBLE_EQ(LineNumberGutterView::computeWidth(123456, font), columns(6, font));
}

TEST(LineNumberGutterWidth, LineCountSplitsAtNewlines)
{
    EXPECT_EQ(LineNumberGutterView::lineCount(u""), 1);
    EXPECT_EQ(LineNumberGutterView::lineCount(u"a\nb\n"), 3);
    EXPECT_EQ(LineNumberGutterView::lineCount(QString(999, u'\n')), 1000);
}

TEST_F(LineNumberGutterViewTest, HidingLeavesAOnePixelStrip)
{
    gutter->setShowLineNumbers(false, 10);
    EXPECT_EQ(gutter->width(), 1);
    EXPECT_TRUE(gutter->visibleLabels().isEmpty());
    gutter->setShowLineNumbers(true, 1000);
    // A widget's width is an integer, so the fractional width is rounded up to keep the last digit
    // from being cut.
    EXPECT_EQ(gutter->width(), int(std::ceil(columns(4, gutter->lineFont()))));
}

TEST_F(LineNumberGutterViewTest, NumbersEveryLogicalLineOnceIncludingTheLastEmptyLine)
{
    EXPECT_EQ(numbers(), QList<int>{1}) << "an empty text";
    view->setText(QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3}));

    // Twenty times "ww ", repeated five times, gives 300 characters with spaces to break at, too
    // long for the 400 pixel window.
    view->setText(QString(60, u'w').replace(QStringLiteral("www"), QStringLiteral("ww ")).repeated(5) + QStringLiteral("\nshort"));
    const QTextBlock first = view->document()->firstBlock();
    // The rectangle is not needed; the call gets the block laid out, so that lineCount() below
    // sees its wrapped lines.
    view->documentLayout().blockBoundingRect(first);
    ASSERT_GT(first.layout()->lineCount(), 1);
    EXPECT_EQ(numbers(), (QList<int>{1, 2})) << "a wrapped paragraph gets one number";
}

TEST_F(LineNumberGutterViewTest, NumbersFollowScrollingAndLineUpWithTheText)
{
    QStringList lines;
    for (int i = 1; i <= 500; ++i)
        lines << QStringLiteral("line %1").arg(i);
    view->setText(lines.join(u'\n'));
    // No line here wraps, so the scroll value counts lines: 250 puts the block with index 250 on
    // top, which carries number 251.
    view->verticalScrollBar()->setValue(250);
    const QTextBlock top = view->firstVisibleTextBlock();
    const QList<LineNumberGutterView::Label> labels = gutter->visibleLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().number, top.blockNumber() + 1);
    EXPECT_EQ(labels.first().number, 251);

    // The baseline of a number is the baseline of its line's first text line.
    const double gutterOffset = gutter->mapFromGlobal(view->viewport()->mapToGlobal(QPointF(0, 0))).y();
    const QTextBlock second = top.next();
    const double lineTop = view->visibleBlockGeometry(second).top() + second.layout()->lineAt(0).y();
    // The ascent is that of the text font, not of the number's own font, since both must stand on
    // one baseline.
    EXPECT_NEAR(labels[1].baseline.y(), gutterOffset + lineTop + QFontMetricsF(gutter->textFont()).ascent(), 0.01);
    EXPECT_LT(labels[1].baseline.x() + QFontMetricsF(gutter->lineFont()).horizontalAdvance(QString::number(labels[1].number)),
              gutter->width() - 7.9) << "right-aligned 8 pixels from the edge";
}
