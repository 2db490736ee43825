// The clipboard tab's view over a real history in a temporary folder: filtering, the keyboard
// selection, copying and pasting, clearing, the enlarged preview, the settings, and when the
// tab takes the keyboard.
#include "clipboard/tab/ClipboardCardDelegate.h"
#include "clipboard/tab/ClipboardGridView.h"
#include "clipboard/tab/ClipboardPreviewOverlay.h"
#include "clipboard/tab/ClipboardTabView.h"
#include "clipboard/tab/ClipboardThumbnailCache.h"
#include "editor/view/NoticeBar.h"
#include "fakes/ClipboardViewHarness.h"
#include "fakes/QStringPrinter.h"
#include "platform/core/NotificationNames.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Takes the entries in the order of the view, so one comparison checks both the filter and the
// order. Images have no text and appear as a placeholder.
QStringList shownTexts(const ClipboardContentView &view)
{
    QStringList out;
    for (const ClipboardEntry &entry : view.filteredEntries())
        out.append(entry.isImage() ? QStringLiteral("<image>") : entry.text.value_or(QString()));
    return out;
}

// The harness base supplies the store, the settings and the fakes the view works on. Members are
// destroyed before bases, so the view is gone before the things it uses.
class ClipboardContentViewTest : public ::testing::Test, public ClipboardViewHarness
{
protected:
    void SetUp() override
    {
        view = makeView();
        // At this width the grid puts three cards in a row, which the arrow-key tests count on.
        view->resize(700, 500);
    }
    // Shown in an active window, so the keyboard works as for the user.
    void showActive()
    {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->searchField()->setFocus();
        QApplication::processEvents();
    }
    // Sends the key straight to the widget, whichever one has the focus, and then runs what is due
    // on the fake scheduler, so that work put off by the key handler is done before the test
    // looks.
    void press(QWidget *widget, Qt::Key key)
    {
        QTest::keyClick(widget, key);
        h.scheduler.runDue();
    }
    // Null when no widget of the application has the keyboard.
    QWidget *focus() const { return QApplication::focusWidget(); }

    std::unique_ptr<ClipboardContentView> view;
};

// MARK: filtering

struct FilterCase
{
    const char *name;
    QString query;
    bool imagesOnly;
    QStringList shown;
    // Compared in the cases that list nothing; elsewhere the label is hidden and its text does not
    // matter.
    QString emptyText;
};

// WithParamInterface and not TestWithParam, because the fixture already derives from Test and a
// second Test base would make it ambiguous.
class ClipboardFilterTest : public ClipboardContentViewTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(ClipboardFilterTest, ListsWhatMatches)
{
    // The image is added first and has the oldest time, so it belongs at the end of the list.
    // addTexts makes its first text the newest.
    store->addEntry(ClipboardHarness::image(799999990.0));
    addTexts({QStringLiteral("Hello world"), QStringLiteral("hello"), QStringLiteral("nospace")});
    const FilterCase &row = GetParam();
    view->imagesFilterButton()->setChecked(row.imagesOnly);
    view->searchField()->setText(row.query);
    EXPECT_EQ(shownTexts(*view), row.shown);
    // isHidden reads the label's own flag. The view is not shown in this test, so isVisible would
    // be false in either case.
    EXPECT_EQ(view->emptyLabel()->isHidden(), !row.shown.isEmpty());
    if (row.shown.isEmpty()) {
        EXPECT_EQ(view->emptyLabel()->text(), row.emptyText);
    }
}

// The query and the images filter apply together. An image has no text to match, so "hello" with
// images only leaves nothing, and the message is then the one for a query without matches.
INSTANTIATE_TEST_SUITE_P(
    Queries, ClipboardFilterTest,
    ::testing::Values(
        FilterCase{"EverythingNewestFirst", {}, false, {"Hello world", "hello", "nospace", "<image>"}, {}},
        FilterCase{"AnyLetterCase", QStringLiteral("HELLO"), false, {"Hello world", "hello"}, {}},
        FilterCase{"SpacesAreSearchedAsTyped", QStringLiteral(" "), false, {"Hello world"}, {}},
        FilterCase{"ImagesOnly", {}, true, {"<image>"}, {}},
        FilterCase{"NoMatches", QStringLiteral("zebra"), false, {}, QStringLiteral("No matches")},
        FilterCase{"NoImagesMatch", QStringLiteral("hello"), true, {}, QStringLiteral("No matches")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClipboardContentViewTest, EmptyStatesSaySoPlainly)
{
    EXPECT_FALSE(view->emptyLabel()->isHidden());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("Clipboard history is empty"));
    view->imagesFilterButton()->setChecked(true);
    // The history is still empty, but with the filter on the message speaks of images: a query or
    // filter changes what the label says, not just whether it shows.
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No images"));
    EXPECT_EQ(view->emptyLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ClipboardContentViewTest, WhereOnlyFocusedCopiesArriveTheEmptyHistorySaysSoAndHowToSeeThemAll)
{
    // Set before a new view is built, as the one from SetUp was made for a pasteboard that sees
    // every copy.
    h.pasteboard.everyCopy = false;
    view = makeView();
    view->resize(400, 500);
    view->show();
    const QString text = view->emptyLabel()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Clipboard history is empty\n\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("keyboard focus")));
    EXPECT_TRUE(text.contains(QStringLiteral("QT_QPA_PLATFORM=xcb")));
    // The label wraps its text, so the height it needs depends on the width it was given; a
    // smaller height would cut off the last lines.
    EXPECT_GE(view->emptyLabel()->height(), view->emptyLabel()->heightForWidth(view->emptyLabel()->width()))
        << "the whole notice is shown";
    // With a query the short message is back, since the notice explains an empty history and not a
    // search without matches.
    view->searchField()->setText(QStringLiteral("zebra"));
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No matches"));
}

TEST_F(ClipboardContentViewTest, EveryKeystrokeFiltersAndTheStoreReloads)
{
    addTexts({QStringLiteral("alpha"), QStringLiteral("alps"), QStringLiteral("beta")});
    QTest::keyClicks(view->searchField(), QStringLiteral("al"));
    EXPECT_EQ(shownTexts(*view), QStringList({"alpha", "alps"}));
    // "alp" still matches both texts and "alph" just one, so the list is seen to stay and then to
    // shrink with single keys.
    QTest::keyClick(view->searchField(), Qt::Key_P);
    EXPECT_EQ(shownTexts(*view), QStringList({"alpha", "alps"}));
    QTest::keyClick(view->searchField(), Qt::Key_H);
    EXPECT_EQ(shownTexts(*view), QStringList({"alpha"}));
    // Another application copies: the history's change shows at once.
    store->addEntry(ClipboardHarness::text(QStringLiteral("alphabet"), 800000010.0));
    // The query "alph" stays in force when the store changes: the new entry matches it and, with
    // its later time, comes first.
    EXPECT_EQ(shownTexts(*view), QStringList({"alphabet", "alpha"}));
}

// MARK: the grid's rows

struct RowCase
{
    const char *name;
    int width;
    bool panels;
};

class ClipboardGridRowsTest : public ClipboardContentViewTest, public ::testing::WithParamInterface<RowCase>
{
};

// The keyboard moves a row by the count of cards per row: it must be the grid's own.
TEST_P(ClipboardGridRowsTest, CardsPerRowAreTheGridsOwn)
{
    // The view from SetUp exists already, so it has to follow the changed setting by itself.
    settings.setClipboardViewMode(GetParam().panels ? QStringLiteral("panels") : QStringLiteral("grid"));
    QStringList texts;
    // Twelve entries fill more than one row even at the widest size, which takes six a row, so a
    // card at index perRow exists.
    for (int i = 0; i < 12; ++i)
        texts.append(QStringLiteral("entry %1").arg(i));
    addTexts(texts);
    view->resize(GetParam().width, 400);
    view->show();
    // The grid places its cards while handling events; before that the rectangles would not be
    // those on screen.
    QApplication::processEvents();
    const int perRow = view->itemsPerRow();
    ClipboardGridView &grid = *view->gridView();
    const auto rowTop = [&](int index) { return grid.visualRect(grid.model()->index(index, 0)).top(); };
    // The cards before perRow must share the top of card 0 and card perRow must lie lower. A grid
    // that fits fewer cards than the view believes fails the first check, one that fits more fails
    // the second. In panels perRow is 1 and the loop does not run.
    for (int i = 1; i < perRow; ++i)
        EXPECT_EQ(rowTop(i), rowTop(0)) << "card " << i << " of " << perRow;
    EXPECT_GT(rowTop(perRow), rowTop(0));
    const QRect first = grid.visualRect(grid.model()->index(0, 0));
    EXPECT_EQ(first.size(), view->cardSize());
    EXPECT_GE(first.width(), 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, ClipboardGridRowsTest,
                         ::testing::Values(RowCase{"Narrow", 120, false}, RowCase{"One", 300, false},
                                           RowCase{"Two", 500, false}, RowCase{"Three", 700, false},
                                           RowCase{"Six", 1400, false}, RowCase{"Panels", 900, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClipboardContentViewTest, ANarrowWindowNeverGivesNegativeSizes)
{
    addTexts({QStringLiteral("a long line of text that will not fit")});
    // An image beside the text, so that both kinds of card are measured and painted at these
    // widths.
    store->addEntry(ClipboardHarness::image(800000100.0));
    for (const int width : {0, 1, 10, 30}) {
        view->resize(width, 200);
        view->show();
        QApplication::processEvents();
        EXPECT_GE(view->cardSize().width(), 1) << width;
        EXPECT_GE(view->cardSize().height(), 1) << width;
        EXPECT_FALSE(view->grab().isNull()); // painting a squeezed card draws what fits
    }
}

// MARK: keyboard

TEST_F(ClipboardContentViewTest, DownFromTheSearchFieldEntersTheGrid)
{
    showActive();
    press(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), std::nullopt) << "nothing listed: the field keeps the key";
    EXPECT_EQ(focus(), view->searchField());

    // The entries arrive while the search field has the keyboard; the same key that did nothing
    // above now selects card 0 and moves the focus along with it.
    addTexts({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    press(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_EQ(focus(), view->gridView());

    // Up from the first row gives the keyboard back to the search field.
    press(view->gridView(), Qt::Key_Up);
    EXPECT_EQ(view->selectedIndex(), std::nullopt);
    EXPECT_EQ(focus(), view->searchField());
}

TEST_F(ClipboardContentViewTest, ArrowsMoveTheSelectionAndEscapeClearsIt)
{
    // The cards lie as 0 1 2, 3 4 5 and 6. Down from the search field selects 0, Right gives 1 and
    // Down gives 1 + 3 = 4. Another Down would be 7, past the last card, so 4 stays selected.
    addTexts({"0", "1", "2", "3", "4", "5", "6"});
    showActive();
    // The arithmetic of this test rests on three cards a row, so a changed layout stops it here
    // with a clear message.
    ASSERT_EQ(view->itemsPerRow(), 3);
    press(view->searchField(), Qt::Key_Down);
    press(view->gridView(), Qt::Key_Right);
    press(view->gridView(), Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), 4);
    press(view->gridView(), Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), 4) << "no seventh card below";
    press(view->gridView(), Qt::Key_Escape);
    EXPECT_EQ(view->selectedIndex(), std::nullopt);
    EXPECT_EQ(focus(), view->searchField());
}

TEST_F(ClipboardContentViewTest, ReturnCopiesTheSelectionAndFlashes)
{
    addTexts({QStringLiteral("newest"), QStringLiteral("older")});
    showActive();
    view->selectIndex(1);
    view->gridView()->setFocus();
    press(view->gridView(), Qt::Key_Return);
    EXPECT_EQ(h.pasteboard.text(), QStringLiteral("older"));
    // Copying adds a new entry at the front and leaves the old one in its place, so "older" is
    // listed twice.
    EXPECT_EQ(shownTexts(*view), QStringList({"older", "newest", "older"}));
    // The flash belongs to the new entry's id, not to the entry that was selected when Return was
    // pressed.
    const QUuid copied = store->entries().first().id;
    EXPECT_TRUE(view->isCopiedFlashShown(copied));
    // The flash ends between 0.79 and 0.81 seconds on the fake clock, which bounds its length from
    // both sides without real waiting.
    h.scheduler.advance(Seconds(0.79));
    EXPECT_TRUE(view->isCopiedFlashShown(copied));
    h.scheduler.advance(Seconds(0.02));
    EXPECT_FALSE(view->isCopiedFlashShown(copied));
    EXPECT_EQ(fakePaster.pastes, 0);
    EXPECT_EQ(hides, 0);
}

struct ActivationCase
{
    const char *name;
    // The setting as stored. "paste" is the one value in the table that pastes; an unknown one
    // falls back to copying.
    QString clickAction;
    bool canPaste;
    // The last three fields are expected counts: keystrokes sent to the other application,
    // requests to hide, and alerts shown.
    int pastes;
    int hides;
    int alerts;
};

class ClipboardActivationTest : public ClipboardContentViewTest, public ::testing::WithParamInterface<ActivationCase>
{
};

TEST_P(ClipboardActivationTest, ClickCopiesOrPastes)
{
    const ActivationCase &row = GetParam();
    settings.setClipboardClickAction(row.clickAction);
    fakePaster.available = row.canPaste;
    addTexts({QStringLiteral("first"), QStringLiteral("second")});
    view->show();
    QApplication::processEvents();
    ClipboardGridView &grid = *view->gridView();
    const QRect card = grid.visualRect(grid.model()->index(1, 0));
    // Cards are painted by a delegate and are not widgets, so the click goes to the viewport at
    // the place where the card is drawn.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_EQ(h.pasteboard.text(), QStringLiteral("second")) << "always on the clipboard";
    EXPECT_EQ(fakePaster.pastes, row.pastes);
    EXPECT_EQ(hides, row.hides);
    // Asserted, as the check below takes the first alert and there must be one.
    ASSERT_EQ(alerts.alerts.size(), row.alerts);
    if (row.alerts) {
        EXPECT_EQ(alerts.alerts.first().messageText, QStringLiteral("Pasting into other apps needs X11"));
        EXPECT_TRUE(alerts.alerts.first().informativeText.contains(QStringLiteral("copied to your clipboard")));
    }
    EXPECT_EQ(view->selectedIndex(), std::nullopt) << "a click does not select";
}

// Without the means to paste, the entry is still copied, an alert explains it and the window stays
// open, so that the user can paste by hand.
INSTANTIATE_TEST_SUITE_P(Settings, ClipboardActivationTest,
                         ::testing::Values(ActivationCase{"Copy", QStringLiteral("copy"), true, 0, 0, 0},
                                           ActivationCase{"AnyOtherValueCopies", QStringLiteral("type"), true, 0, 0, 0},
                                           ActivationCase{"Paste", QStringLiteral("paste"), true, 1, 1, 0},
                                           ActivationCase{"PasteWithoutX11", QStringLiteral("paste"), false, 0, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClipboardContentViewTest, AnImageWhoseFileIsGoneIsNotCopiedAndSaysSo)
{
    store->addEntry(ClipboardHarness::image(800000100.0));
    // Puts a known text on the clipboard, to show that the failed copy leaves it alone.
    h.pasteboard.copyText(QStringLiteral("before"));
    view->copyEntry(0);
    EXPECT_EQ(h.pasteboard.text(), QStringLiteral("before"));
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts.first().messageText, QStringLiteral("This image could not be copied"));
    // A paste that went on after the failed copy would put "before" into the other application, so
    // it must stop as well.
    view->pasteEntry(0);
    EXPECT_EQ(fakePaster.pastes, 0);
}

// MARK: the history file

TEST_F(ClipboardContentViewTest, AFailedSaveShowsAboveTheCardsUntilASaveWorks)
{
    // A folder where the file should be makes the write fail, for root as well.
    ASSERT_TRUE(QDir().mkpath(h.historyPath()));
    store->addEntry(ClipboardHarness::text(QStringLiteral("unsaved")));
    // Saves are put off to gather changes. This is the longest a save waits, so advancing by it
    // makes the write happen whatever the shorter delay is.
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    // The message has the reason on its first line and the path after the line break; section with
    // 0, 0 takes the first line alone.
    const QString shown = view->saveNotice()->message();
    EXPECT_TRUE(shown.contains(h.historyPath())) << qPrintable(shown);
    // The bar's line says why and what failed; the path follows, for its tooltip.
    EXPECT_TRUE(shown.section(u'\n', 0, 0).contains(QStringLiteral("your clipboard history could not be saved.")))
        << qPrintable(shown);
    EXPECT_FALSE(shown.section(u'\n', 0, 0).contains(h.historyPath())) << qPrintable(shown);
    EXPECT_EQ(view->saveNotice()->dismissButton(), nullptr) << "it stays until a save works";

    ASSERT_TRUE(QDir().rmdir(h.historyPath()));
    // Removing the folder triggers nothing by itself; a new entry brings about the next save, and
    // its success takes the notice away.
    store->addEntry(ClipboardHarness::text(QStringLiteral("saved")));
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    EXPECT_EQ(view->saveNotice()->message(), QString());
    EXPECT_TRUE(QFileInfo(h.historyPath()).isFile());
}

TEST_F(ClipboardContentViewTest, AHistoryThatCouldNotBeReadIsToldAboveTheCardsOfTheCopiesMadeSince)
{
    // A folder where the file should be cannot be read, by root either.
    view.reset();
    // The view was dropped just before, because it works on this store and must not outlive it.
    // Both are then built anew, as at a launch, with the folder already in the way.
    store.reset();
    ASSERT_TRUE(QDir().mkpath(h.historyPath()));
    store = h.makeStore();
    view = makeView();
    const QString shown = view->saveNotice()->message();
    const QString line = shown.section(u'\n', 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("Your clipboard history could not be read (it is a folder)"))) << qPrintable(line);
    EXPECT_TRUE(shown.contains(h.historyPath())) << qPrintable(shown);
    EXPECT_EQ(view->saveNotice()->dismissButton(), nullptr);

    addTexts({QStringLiteral("copied since")});
    EXPECT_EQ(shownTexts(*view), QStringList{QStringLiteral("copied since")});
    // A new copy does not remove the notice, since the history that could not be read is still
    // unread.
    EXPECT_EQ(view->saveNotice()->message(), shown);
}

TEST_F(ClipboardContentViewTest, EntriesThatCouldNotBeReadAtLaunchAreToldOnce)
{
    EXPECT_EQ(view->loadNotice()->message(), QString());
    // The file itself is sound JSON, but its one entry has a kind the store does not know. This is
    // the case of a lost entry, as opposed to a file that cannot be read at all.
    writeFile(h.historyPath(), R"([{"id":"22222222-2222-2222-2222-222222222222","kind":"video","timestamp":1}])");
    view.reset();
    store = h.makeStore();
    view = makeView();
    const QString shown = view->loadNotice()->message();
    // The notice names the backup, so the user can find what was left out of the list.
    EXPECT_TRUE(shown.contains(store->backupPath())) << qPrintable(shown);
    // A second view on the same store has nothing to tell: the message is handed out once per
    // store and not once per view. The first view keeps its own until it is dismissed.
    EXPECT_EQ(makeView()->loadNotice()->message(), QString()) << "told once";
    view->loadNotice()->dismissButton()->click();
    EXPECT_EQ(view->loadNotice()->message(), QString());
}

TEST_F(ClipboardContentViewTest, DeleteButtonRemovesTheCardsEntry)
{
    addTexts({QStringLiteral("keep"), QStringLiteral("remove me")});
    view->show();
    QApplication::processEvents();
    ClipboardGridView &grid = *view->gridView();
    const QRect card = grid.visualRect(grid.model()->index(1, 0));
    // The button is painted on the card too. Its place is computed from the card's rectangle by
    // the delegate's own function, so the click follows any change of the layout.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, ClipboardCardDelegate::deleteButtonRect(card).center());
    EXPECT_EQ(shownTexts(*view), QStringList({"keep"}));
    EXPECT_EQ(store->entries().size(), 1);
    // The click must not count as a click on the card as well, which would have copied the entry
    // before deleting it.
    EXPECT_TRUE(h.pasteboard.text() != QStringLiteral("remove me"));
}

// MARK: clearing

TEST_F(ClipboardContentViewTest, ClearAllAsksAboutTheWholeHistory)
{
    view->clearAllButton()->click();
    EXPECT_TRUE(alerts.alerts.isEmpty()) << "nothing to clear, nothing asked";

    QStringList texts;
    // Three entries match the query below and nine do not. The question must name all 12, although
    // three are listed.
    for (int i = 0; i < 12; ++i)
        texts.append(i < 3 ? QStringLiteral("match %1").arg(i) : QStringLiteral("other %1").arg(i));
    addTexts(texts);
    view->searchField()->setText(QStringLiteral("match"));
    // Queues Cancel, the second button, for the next question. That question uses it up, and the
    // later click gets the fake's default answer, which clears.
    alerts.modalAnswers = {Alerts::kSecondButton};
    view->clearAllButton()->click();
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts.first().informativeText,
              QStringLiteral("This will delete all 12 entries. This cannot be undone."));
    EXPECT_EQ(alerts.alerts.first().buttonTitles, QStringList({"Clear all", "Cancel"}));
    EXPECT_EQ(store->entries().size(), 12);

    view->clearAllButton()->click();
    EXPECT_TRUE(store->entries().isEmpty());
    // The query is still in the field after clearing, so the label speaks of matches and not of an
    // empty history.
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No matches"));
}

// MARK: reloading

TEST_F(ClipboardContentViewTest, SettingsKeepTheSelectionAndNewCopiesClearIt)
{
    addTexts({"a", "b", "c"});
    view->selectIndex(2);
    // A settings change gives the cards another size but leaves the entries in place, so index 2
    // still means the same card.
    settings.setClipboardPreviewLines(2);
    EXPECT_EQ(view->selectedIndex(), 2);
    const QSize twoLines = view->cardSize();
    settings.setClipboardPreviewLines(6);
    EXPECT_GT(view->cardSize().height(), twoLines.height());
    EXPECT_EQ(view->selectedIndex(), 2);
    // A new entry pushes the others one place down, and a kept index would point at another entry
    // than the one the user chose.
    store->addEntry(ClipboardHarness::text(QStringLiteral("d"), 800000100.0));
    EXPECT_EQ(view->selectedIndex(), std::nullopt);
}

// MARK: preview

TEST_F(ClipboardContentViewTest, SpaceOpensThePreviewThatFollowsTheSelection)
{
    addTexts({"0", "1", "2", "3", "4", "5", "6"});
    showActive();
    view->selectIndex(1);
    view->gridView()->setFocus();
    // The keys go to the grid throughout this test, also while the preview lies over it, so they
    // show how the two share the keyboard.
    press(view->gridView(), Qt::Key_Space);
    ASSERT_NE(view->previewOverlay(), nullptr);
    EXPECT_EQ(view->previewOverlay()->entry()->text, QStringLiteral("1"));

    // Index 1 + 3 = 4, the same move as without a preview, and the preview changes to the newly
    // selected entry.
    press(view->gridView(), Qt::Key_Down);
    EXPECT_EQ(view->selectedIndex(), 4);
    EXPECT_EQ(view->previewOverlay()->entry()->text, QStringLiteral("4"));

    press(view->gridView(), Qt::Key_Escape);
    EXPECT_EQ(view->previewOverlay(), nullptr);
    EXPECT_EQ(view->selectedIndex(), 4) << "Escape closes the preview and keeps the selection";

    // The selection survived the Escape, so Space can open the preview again without another
    // choice of card. A second Space closes it.
    press(view->gridView(), Qt::Key_Space);
    ASSERT_NE(view->previewOverlay(), nullptr);
    press(view->gridView(), Qt::Key_Space);
    EXPECT_EQ(view->previewOverlay(), nullptr);
}

TEST_F(ClipboardContentViewTest, UpPastTheFirstRowKeepsThePreviewOnItsEntry)
{
    addTexts({"0", "1", "2", "3"});
    showActive();
    view->selectIndex(1);
    view->gridView()->setFocus();
    press(view->gridView(), Qt::Key_Space);
    // Card 1 is in the first row, so Up clears the selection and returns the focus to the search
    // field. There is no new entry to follow, and the preview keeps the one it shows.
    press(view->gridView(), Qt::Key_Up);
    EXPECT_EQ(view->selectedIndex(), std::nullopt);
    EXPECT_EQ(focus(), view->searchField());
    ASSERT_NE(view->previewOverlay(), nullptr);
    EXPECT_EQ(view->previewOverlay()->entry()->text, QStringLiteral("1"));
}

// While the search field has the keyboard, the open preview leaves Space and the arrows to it.
TEST_F(ClipboardContentViewTest, ThePreviewLetsTheSearchFieldType)
{
    addTexts({QStringLiteral("a b c"), QStringLiteral("other")});
    showActive();
    // Opened directly and without a selection, so the keyboard stays in the search field.
    view->showPreviewOverlay(store->entries().first());
    QTest::keyClicks(view->searchField(), QStringLiteral("a b"));
    // The cursor goes back from the end to just before "b", so the X lands there and gives "a xb".
    // Had the preview taken Space or Left, the text would be "ab" with an X in it or end in "x".
    QTest::keyClick(view->searchField(), Qt::Key_Left);
    QTest::keyClick(view->searchField(), Qt::Key_X);
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("a xb"));
    EXPECT_NE(view->previewOverlay(), nullptr);
    // Escape is the exception: it closes the preview from the search field too.
    press(view->searchField(), Qt::Key_Escape);
    EXPECT_EQ(view->previewOverlay(), nullptr);
}

TEST_F(ClipboardContentViewTest, ThePreviewShowsCopiedMarkupAsTyped)
{
    const QString markup = QStringLiteral("<b>not bold</b> <img src=\"x.png\"> &amp;");
    addTexts({markup});
    view->showPreviewOverlay(store->entries().first());
    QPlainTextEdit *text = view->previewOverlay()->textView();
    // Parsed as rich text, the tags would vanish and the entity would turn into a plain ampersand,
    // so the comparison with the source would fail.
    EXPECT_EQ(text->toPlainText(), markup);
    EXPECT_EQ(text->document()->blockCount(), 1);
    EXPECT_FALSE(text->document()->begin().charFormat().font().bold());
    EXPECT_EQ(view->previewOverlay()->timestampLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ClipboardContentViewTest, ThePreviewsCopyButtonCopiesAndSaysSoForAMoment)
{
    addTexts({QStringLiteral("newest"), QStringLiteral("older")});
    view->showPreviewOverlay(store->entries().at(1));
    // The pointer is used again after the copy has added an entry and the grid has reloaded, so
    // the preview must survive the reload and not be built anew.
    QPushButton *copy = view->previewOverlay()->copyButton();
    copy->click();
    EXPECT_EQ(h.pasteboard.text(), QStringLiteral("older"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copied!"));
    EXPECT_EQ(shownTexts(*view), QStringList({"older", "newest", "older"}));
    EXPECT_NE(view->previewOverlay(), nullptr) << "the preview stays over the reloaded grid";
    // The button's text returns after the same 0.8 seconds as the flash on a card, again on the
    // fake clock.
    h.scheduler.advance(Seconds(0.8));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
}

TEST_F(ClipboardContentViewTest, AClickBesideThePanelClosesThePreview)
{
    addTexts({QStringLiteral("text")});
    view->show();
    view->showPreviewOverlay(store->entries().first());
    ClipboardPreviewOverlay *overlay = view->previewOverlay();
    // Inside the panel the click must change nothing; the overlay is compared by address, so one
    // that closed and opened again would be noticed.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panelRect().center());
    EXPECT_EQ(view->previewOverlay(), overlay);
    // A point near the corner of the overlay, outside the panel. The overlay pointer must not be
    // used after this click.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(view->previewOverlay(), nullptr);
}

// MARK: the tab and the keyboard

class ClipboardTabFocusTest : public ClipboardContentViewTest
{
protected:
    // Replaces the base class's SetUp without calling it, so view stays null in these tests and
    // the view under test is the one inside the tab.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        otherPane = new QLineEdit(&window);
        // The view leaves its unique_ptr here and goes to the tab, and nothing in the fixture
        // deletes it.
        tab = new ClipboardTabView(makeView().release(), &window);
        layout->addWidget(otherPane);
        layout->addWidget(tab);
        window.resize(600, 500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The keyboard starts outside the tab, so a focus the tab takes for itself is visible.
        otherPane->setFocus();
        QApplication::processEvents();
    }
    QLineEdit *search() const { return tab->contentView()->searchField(); }

    // Declared in this class, so the window and its children go before the harness base with the
    // store. The two pointers below refer to children of the window, which deletes them.
    QWidget window;
    QLineEdit *otherPane = nullptr;
    ClipboardTabView *tab = nullptr;
};

TEST_F(ClipboardTabFocusTest, TheTabTakesTheKeyboardOnlyWhenTheUserSelectsIt)
{
    // Drawn already selected (a restored session) beside the pane the user types in.
    tab->setTheme(EditorTheme::light());
    tab->setSelected(true);
    // Runs a focus request the tab may have put off; without this the check below could pass
    // before an unwanted request took effect.
    h.scheduler.runDue();
    EXPECT_EQ(focus(), otherPane);

    // The user selects the tab.
    h.notifications.post(notifications::clipboardTabSelected);
    // The notification marks a choice by the user. It moves the focus, whereas setSelected alone,
    // above and below, does not.
    h.scheduler.runDue();
    EXPECT_EQ(focus(), search());

    // The user clicks into another pane; the editor area is drawn again with the tab selected.
    otherPane->setFocus();
    // Off and on again, as a redraw may do it: even a real change of the flag is not a choice by
    // the user.
    tab->setSelected(false);
    tab->setSelected(true);
    tab->setTheme(EditorTheme::dark());
    h.scheduler.runDue();
    EXPECT_EQ(focus(), otherPane);
}

TEST_F(ClipboardTabFocusTest, ARedrawKeepsTheKeyboardSelection)
{
    addTexts({"a", "b"});
    tab->setTheme(EditorTheme::light());
    tab->setSelected(true);
    tab->contentView()->selectIndex(1);
    // The same theme and the same flag a second time, as a redraw sends them. Had either reloaded
    // the cards, the selection would be lost.
    tab->setTheme(EditorTheme::light());
    tab->setSelected(true);
    EXPECT_EQ(tab->contentView()->selectedIndex(), 1);
    tab->setTheme(EditorTheme::dark());
    EXPECT_TRUE(tab->contentView()->isDark());
    EXPECT_EQ(tab->contentView()->themeBackground(), EditorTheme::dark().background);
}

// MARK: thumbnails

TEST(ClipboardThumbnailCache, DecodesOnceAwayFromTheMainThreadAndFitsTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    // Four times as wide as the bound and exactly as high. To fit 400 by 400 with its shape kept,
    // the picture is scaled by 1/4 to 400 by 100.
    QImage picture(1600, 400, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    ClipboardThumbnailCache cache;
    int ready = 0;
    // With the cache as context object the lambda runs in the thread the cache lives in, here the
    // test's own, so a plain int will do for the count.
    QObject::connect(&cache, &ClipboardThumbnailCache::imageReady, &cache, [&] { ++ready; });
    EXPECT_EQ(cache.image(path, QSize(400, 400)), std::nullopt) << "never decoded while painting";
    // Asked again while the first decoding is still under way, as repeated painting would do; this
    // must not start a second one.
    EXPECT_EQ(cache.image(path, QSize(400, 400)), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return ready > 0; }));
    const std::optional<QImage> thumbnail = cache.image(path, QSize(400, 400));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(400, 100));
    // The wait above ended at the first signal. This leaves time for a second one, which would
    // reveal a double decoding.
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ready, 1) << "asked twice, decoded once";

    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    EXPECT_EQ(cache.image(missing, QSize(400, 400)), std::nullopt);
    // An empty optional means not known yet and a null image means that decoding failed. The
    // failure is kept as an answer, so a view can tell a lost file from one still being read.
    ASSERT_TRUE(waitUntil([&] { return cache.image(missing, QSize(400, 400)).has_value(); }));
    EXPECT_TRUE(cache.image(missing, QSize(400, 400))->isNull());
}

} // namespace
