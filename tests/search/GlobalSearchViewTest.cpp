// The search panel offscreen: what it shows when opened and while typing, the arrows that
// move between matches only, Return and clicks that reveal a match after closing, Escape,
// losing the keyboard, the toggle's reopening delay, placement over the window and the border
// of the dark theme. Text from the tabs that looks like markup is shown as typed.
#include "search/GlobalSearchController.h"
#include "search/GlobalSearchPanel.h"
#include "search/GlobalSearchRowDelegate.h"
#include "search/GlobalSearchView.h"

#include "editor/theme/EditorTheme.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/core/Strings.h"
#include "platform/scheduling/ManualScheduler.h"

#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace quillet;

namespace {

// Drives the search panel with simulated keys and clicks and checks its rows, selection, focus,
// placement and colours. The fixture hands the controller two fixed tabs, fake settings and a
// clock moved by hand, and records each reveal in this struct. Most tests begin with open(), then
// type into the field and read the state back from the view. The last ones need no controller:
// they call the search and the row delegate directly, or show a view alone, to check that markup
// is drawn as plain text.
struct Reveal
{
    QUuid tabID;
    TextRange range;
    // Read inside the callback, because after the key press returns it would be too late to tell
    // whether the panel closed before or after the reveal.
    bool panelWasShown;
};

// The controller is the last member because it is built from the settings store and the clock;
// being last, it is also destroyed before them and before the tabs and reveals its callbacks use.
class GlobalSearchPanelTest : public ::testing::Test
{
protected:
    GlobalSearchPanelTest()
    {
        window.setGeometry(100, 80, 900, 700);
        controller.tabsProvider = [this] { return sources; };
        controller.onReveal = [this](const QUuid &tabID, TextRange range) {
            reveals.push_back({tabID, range, controller.isShown()});
        };
    }

    // Waits for each change of the active window, since the window system delivers it later. The
    // main window must be active before the toggle, because the panel closes when another window
    // takes the keyboard. A failed assertion here leaves only this helper, not the test that
    // called it.
    void open()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        controller.toggle(&window);
        ASSERT_TRUE(controller.isShown());
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller.panel()));
        ASSERT_TRUE(quillet::test::waitUntil([&] { return field()->hasFocus(); }, std::chrono::milliseconds(2000)));
    }

    GlobalSearchView &view() { return controller.contentView(); }
    QLineEdit *field() { return view().searchField(); }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void press(Qt::Key key) { QTest::keyClick(field(), key); }
    // The rows as letters: H for a tab's header, M for a match.
    std::string rowKinds()
    {
        std::string kinds;
        for (const GlobalSearchView::Row &row : view().rows())
            kinds += row.isMatch() ? 'M' : 'H';
        return kinds;
    }
    // Reads the list's own selection rather than the view's selectedRow(), so a test can check
    // that the two agree.
    std::optional<int> highlightedRow()
    {
        const QModelIndexList selected = view().tableView()->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? std::nullopt : std::optional<int>(selected.first().row());
    }
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    void clickRow(int row)
    {
        QListView *list = view().tableView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    test::SettingsWithFakes settings;
    // Time stands still unless a test advances it, which makes the reopening delay exact.
    ManualScheduler clock;
    QWidget window;
    // Searching for x gives the rows H M M H M, numbered 0 to 4. In the first tab x stands at 11
    // and 20, in the second at 10; the tests below rely on these numbers.
    QList<GlobalSearch::Source> sources = {
        {QUuid::createUuid(), u"Groceries"_qs, u"milk\nbread x\n  eggs x\n"_qs},
        {QUuid::createUuid(), u"Plans"_qs, u"go to the x"_qs},
    };
    std::vector<Reveal> reveals;
    GlobalSearchController controller{settings.store, clock};
};

TEST_F(GlobalSearchPanelTest, OpensEmptyWithTheHintAndSaysWhenNothingMatches)
{
    open();
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(field()->placeholderText(), u"Search all tabs…"_qs);
    EXPECT_EQ(view().emptyLabel()->text(), u"Search across all open tabs"_qs);
    EXPECT_TRUE(view().emptyLabel()->isVisible());

    type(u"zebra"_qs);
    EXPECT_EQ(view().emptyLabel()->text(), u"No matches"_qs);
    EXPECT_TRUE(view().emptyLabel()->isVisible());

    field()->clear();
    type(u"x"_qs);
    EXPECT_FALSE(view().emptyLabel()->isVisible());

    // Every opening starts again with an empty query.
    press(Qt::Key_Escape);
    ASSERT_FALSE(controller.isShown());
    // The clock has not moved since Escape, so this also shows that closing by Escape brings no
    // reopening delay.
    open();
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(rowKinds(), "");
}

TEST_F(GlobalSearchPanelTest, ArrowsMoveBetweenMatchesOnlyAndStopAtTheEnds)
{
    open();
    type(u"x"_qs);
    ASSERT_EQ(rowKinds(), "HMMHM");
    // Typing alone selects the first match; row 0 is a header and is passed over.
    EXPECT_EQ(highlightedRow(), 1);
    struct Step
    {
        Qt::Key key;
        int expected;
    };
    // Down from 2 skips the header at 3 and lands on 4, and Up from 4 skips it again. The repeated
    // steps at 4 and 1 show that the selection does not wrap around.
    for (const Step step : {Step{Qt::Key_Down, 2}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4}, {Qt::Key_Up, 2},
                            {Qt::Key_Up, 1}, {Qt::Key_Up, 1}}) {
        press(step.key);
        EXPECT_EQ(view().selectedRow(), step.expected);
        EXPECT_EQ(highlightedRow(), step.expected);
    }
    EXPECT_TRUE(field()->hasFocus());
}

TEST_F(GlobalSearchPanelTest, ReturnClosesThePanelThenRevealsTheSelectedMatch)
{
    open();
    type(u"X"_qs);
    // Moves from row 1 to row 2, the x of "  eggs x", which starts at 20 in the tab's text.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_EQ(reveals.size(), 1u);
    EXPECT_EQ(reveals[0].tabID, sources[0].id);
    EXPECT_EQ(reveals[0].range, (TextRange{20, 1}));
    EXPECT_FALSE(reveals[0].panelWasShown);
    EXPECT_FALSE(controller.isShown());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(GlobalSearchPanelTest, ReturnWithoutAMatchAndEscapeRevealNothing)
{
    open();
    type(u"zebra"_qs);
    press(Qt::Key_Return);
    // With nothing to reveal, Return must leave the panel open so that the query can be corrected.
    EXPECT_TRUE(controller.isShown());
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.isShown());
    EXPECT_TRUE(reveals.empty());
}

TEST_F(GlobalSearchPanelTest, AClickOnAHeaderKeepsTheTypingInTheFieldAndOnAMatchRevealsIt)
{
    open();
    type(u"x"_qs);
    // Row 3 is the header of the second tab. The list must neither select it nor take the focus,
    // or further typing would miss the field.
    clickRow(3);
    EXPECT_EQ(highlightedRow(), 1);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_TRUE(controller.isShown());
    EXPECT_TRUE(reveals.empty());

    clickRow(4);
    ASSERT_EQ(reveals.size(), 1u);
    EXPECT_EQ(reveals[0].tabID, sources[1].id);
    EXPECT_EQ(reveals[0].range, (TextRange{10, 1}));
    EXPECT_FALSE(controller.isShown());
}

TEST_F(GlobalSearchPanelTest, LosingTheKeyboardClosesThePanelAndTheNextToggleWaitsAMoment)
{
    open();
    QWidget other;
    other.setGeometry(1200, 80, 200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(quillet::test::waitUntil([&] { return !controller.isShown(); }, std::chrono::milliseconds(2000)));
    EXPECT_FALSE(controller.panel()->isVisible());

    // The click on the search command that took the keyboard away only closes the panel.
    clock.advance(Seconds(0.1));
    controller.toggle(&window);
    EXPECT_FALSE(controller.isShown());
    // Now 0.4 seconds after the keyboard was lost. The toggle was ignored at 0.1 and works here,
    // so the delay ends somewhere between the two.
    clock.advance(Seconds(0.3));
    controller.toggle(&window);
    EXPECT_TRUE(controller.isShown());
    // The toggle closes a shown panel, and opens it again at once.
    controller.toggle(&window);
    EXPECT_FALSE(controller.isShown());
    // No time passes between these toggles: the delay follows only a loss of the keyboard, not a
    // close by the toggle itself.
    controller.toggle(&window);
    EXPECT_TRUE(controller.isShown());
}

TEST_F(GlobalSearchPanelTest, SitsCentredBelowTheWindowsTopAndMovesWithIt)
{
    open();
    // A lambda, so that the frame is read again after the move. Half of the panel's 600 is taken
    // from the window's centre: a frame 900 wide at x = 100 puts the panel at 100 + 450 - 300 =
    // 250.
    const auto expected = [&] {
        const QRect frame = window.frameGeometry();
        return QRect(frame.left() + frame.width() / 2 - 300, frame.top() + 100, 600, 420);
    };
    EXPECT_EQ(controller.panel()->geometry(), expected());
    window.move(300, 200);
    // The panel follows once the move has been delivered, so its position is polled instead of
    // checked at once.
    EXPECT_TRUE(quillet::test::waitUntil([&] { return controller.panel()->geometry() == expected(); }, std::chrono::milliseconds(2000)))
        << controller.panel()->geometry().x() << "," << controller.panel()->geometry().y();
}

TEST_F(GlobalSearchPanelTest, TheDarkThemesBorderIsItsBackgroundMixedWithWhite)
{
    settings.store.setAppearanceOverride(u"dark"_qs);
    open();
    const QColor background = EditorTheme::resolve(u"dark"_qs).background;
    // Moves a channel 18 % of the way to 1: 0.5 becomes 0.5 + 0.5 * 0.18 = 0.59.
    const auto toWhite = [](float channel) { return channel + (1 - channel) * 0.18f; };
    const QColor expected = QColor::fromRgbF(toWhite(background.redF()), toWhite(background.greenF()), toWhite(background.blueF()));
    const auto *panel = qobject_cast<GlobalSearchPanel *>(controller.panel());
    ASSERT_NE(panel, nullptr);
    // Compared as 8-bit colours, so that tiny rounding differences between the float channels do
    // not matter.
    EXPECT_EQ(panel->borderColor().rgb(), expected.rgb());
    EXPECT_EQ(view().palette().color(QPalette::Window), background);
}

TEST(GlobalSearchRowsTest, HeadersCountMatchesAndExcerptsShowMarkupAsTyped)
{
    EXPECT_EQ(GlobalSearchRowDelegate::countText(1), u"1 match"_qs);
    EXPECT_EQ(GlobalSearchRowDelegate::countText(3), u"3 matches"_qs);

    const QString line = u"<b>bold</b> <img src=\"x.png\"> &amp; note"_qs;
    const QList<GlobalSearchTabResult> results = GlobalSearch::search(u"NOTE"_qs, {{QUuid::createUuid(), u"<i>tab</i>"_qs, line}});
    ASSERT_EQ(results.size(), 1);
    const GlobalSearchRowDelegate::MatchText drawn = GlobalSearchRowDelegate::matchText(results[0].matches[0], QFont());
    EXPECT_EQ(drawn.text, line);
    ASSERT_EQ(drawn.formats.size(), 1);
    // "note" is the last four characters of the line. The offset holds only if the tags and &amp;
    // before it are kept as typed, since removing or decoding them would shift it.
    EXPECT_EQ(drawn.formats[0].start, line.size() - 4);
    EXPECT_EQ(drawn.formats[0].length, 4);
    EXPECT_TRUE(drawn.formats[0].format.font().bold());

    // A tab found by its name only: its first line, nothing in bold.
    const QList<GlobalSearchTabResult> byName = GlobalSearch::search(u"tab"_qs, {{QUuid::createUuid(), u"<i>tab</i>"_qs, line}});
    ASSERT_EQ(byName.size(), 1);
    EXPECT_TRUE(GlobalSearchRowDelegate::matchText(byName[0].matches[0], QFont()).formats.isEmpty());
}

} // namespace

namespace {

// Whether anything but the background is drawn in the row.
bool rowHasInk(GlobalSearchView &view, int row)
{
    QListView *list = view.tableView();
    const QImage image = list->viewport()->grab(list->visualRect(list->model()->index(row, 0))).toImage();
    // The corner pixel stands for the background, so the row must not draw anything there.
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                return true;
        }
    }
    return false;
}

TEST(GlobalSearchRowsTest, AnExcerptMadeOfMarkupIsDrawnAsTyped)
{
    // Taken as markup, these lines would draw nothing at all.
    for (const QString &line : {u"<b></b><i></i>"_qs, u"<img src=\"missing.png\">"_qs, u"<!-- note -->"_qs}) {
        GlobalSearchView view;
        view.resize(600, 420);
        // The view asks for its tabs itself and works without a controller. The query is the tab's
        // name and occurs in none of the lines, so row 1 shows the line as a plain excerpt.
        view.tabsProvider = [&] { return QList<GlobalSearch::Source>{{QUuid::createUuid(), u"markup"_qs, line}}; };
        view.show();
        QTest::keyClicks(view.searchField(), u"markup"_qs);
        // One header and one match. Stops here otherwise, because row 1 is read next.
        ASSERT_EQ(view.rows().size(), 2) << line.toStdString();
        EXPECT_EQ(view.rows()[1].match.snippet, line);
        EXPECT_TRUE(rowHasInk(view, 1)) << line.toStdString();
    }
}

} // namespace
