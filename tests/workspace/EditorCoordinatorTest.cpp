// Building the editor from the session, new tabs and splits, selection, focus, the clipboard
// tab and the tab-bar colours.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/core/NotificationNames.h"
#include "workspace/EditorState.h"

#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>

#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

// Checks that two records stay in step: the store's tabs, selection and cursors, and the kit's
// tree of panes that the user sees. A test puts tabs, and where it needs one a layout, into a
// session file, calls build() to start the coordinator on it, and then compares the tree printed
// by layout() with what the store holds. Whatever the restore has to see, such as texts, cursors,
// ids and theme colours, must be set before build(). Table-driven suites cover restoring,
// scrolling, relaunching after a crash and colours; the other tests act on a small editor of one
// or two panes.
struct Tabs
{
    TabData a = CoordinatorFixture::scratch(QStringLiteral("A"));
    TabData b = CoordinatorFixture::scratch(QStringLiteral("B"));
    TabData c = CoordinatorFixture::scratch(QStringLiteral("C"));
    QList<TabData> all() const { return {a, b, c}; }
};

struct EarlierSession
{
    // May name a tab that is in no list, as the row with a missing remembered tab does; the
    // restore then has to pick another one.
    std::optional<QUuid> selected;
    // nullopt writes a session without a layout, which has to open as one pane holding the tabs in
    // store order.
    std::optional<LayoutNode> layout;
};

struct RestoreCase
{
    const char *name;
    // A function rather than a value, because the table outlives any single test while the tab ids
    // belong to the Tabs object made in the test body. A layout has to name the ids of that very
    // object.
    std::function<EarlierSession(const Tabs &)> session;
    bool clipboardEnabled;
    // The kit's tree after the launch, selected tabs starred.
    QString layout;
    // The tab the store and the keyboard are in.
    QString selected;
};

class EditorCoordinatorRestore : public CoordinatorFixture, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(EditorCoordinatorRestore, RebuildsTheSavedPanesAndSelection)
{
    const RestoreCase &row = GetParam();
    const Tabs tabs;
    // Made from the same tabs that are written below, so the ids in the layout match those in the
    // store, apart from the ones a row makes up on purpose.
    const EarlierSession earlier = row.session(tabs);
    writeSession(tabs.all(), earlier.selected, earlier.layout);
    settings.setClipboardEnabled(row.clipboardEnabled);
    build();

    EXPECT_EQ(layout(), row.layout);
    ASSERT_TRUE(store->selectedTabID().has_value());
    // The store's selection and the kit's focused pane are separate records, so each is compared
    // with the row on its own; a restore that updated just one of them would fail here.
    EXPECT_EQ(storeTab(*store->selectedTabID())->name, row.selected);
    EXPECT_EQ(nameOf(kit().selectedTab(kit().focusedPane())->id), row.selected);
    EXPECT_EQ(coordinator->clipboardTabID().has_value(), row.clipboardEnabled);
    // Neither the restore's splits nor the clipboard tab's arrival count as the user's doing.
    EXPECT_EQ(store->tabs().size(), 3);
    EXPECT_TRUE(takePosted(notifications::clipboardTabSelected).isEmpty());
    EXPECT_FALSE(coordinator->isRestoringLayout());
}

// How to read the expected trees: H is side by side and V stacked, followed by the first side's
// share and both sides in brackets, parted by a bar. "H0.30[A* B | C Clipboard*]" is a left pane
// of 0.30 with A in front of B, and a right pane with the clipboard tab in front of C. A lone "-"
// is a pane without tabs.
const RestoreCase kRestoreCases[] = {
    {"NoLayoutOpensEveryTabInOnePane", [](const Tabs &t) { return EarlierSession{t.b.id, std::nullopt}; }, false,
     QStringLiteral("A B* C"), QStringLiteral("B")},
    {"NoLayoutPutsTheClipboardTabLast", [](const Tabs &t) { return EarlierSession{t.b.id, std::nullopt}; }, true,
     QStringLiteral("A B* C Clipboard"), QStringLiteral("B")},
    {"ClipboardGoesToTheMarkedPane",
     [](const Tabs &t) {
         // The third argument of paneNode marks the pane that takes the clipboard tab. C was saved
         // as that pane's selected tab, yet the clipboard tab ends up in front of it, while the
         // keyboard stays with A in the other pane.
         return EarlierSession{t.a.id, splitNode(QStringLiteral("horizontal"), 0.3, paneNode({t.a.id, t.b.id}, t.a.id),
                                              paneNode({t.c.id}, t.c.id, true))};
     },
     true, QStringLiteral("H0.30[A* B | C Clipboard*]"), QStringLiteral("A")},
    {"ClipboardMarkerInTheFirstPane",
     [](const Tabs &t) {
         // The mirror of the row above: the marked pane is now the first, so B loses its star to
         // the clipboard tab and C, alone in the second pane, keeps both its star and the
         // keyboard.
         return EarlierSession{t.c.id, splitNode(QStringLiteral("horizontal"), 0.5, paneNode({t.a.id, t.b.id}, t.b.id, true),
                                              paneNode({t.c.id}, t.c.id))};
     },
     true, QStringLiteral("H0.50[A B Clipboard* | C*]"), QStringLiteral("C")},
    {"WithoutMarkerTheClipboardGoesToTheLastPane",
     [](const Tabs &t) {
         // No pane is marked, so the last one takes the clipboard tab and shows it in place of B.
         // The selected tab A is in the first pane and is not disturbed.
         return EarlierSession{t.a.id, splitNode(QStringLiteral("horizontal"), 0.5, paneNode({t.a.id, t.c.id}, t.a.id),
                                              paneNode({t.b.id}, t.b.id))};
     },
     true, QStringLiteral("H0.50[A* C | B Clipboard*]"), QStringLiteral("A")},
    {"RememberedTabMissingSelectsTheFirstStoreTab",
     [](const Tabs &t) {
         // The fresh id matches no tab, so A, the first in the store, is selected. That also
         // overrides the pane's own saved choice: B was starred in the layout, and A is
         // afterwards.
         return EarlierSession{QUuid::createUuid(), splitNode(QStringLiteral("horizontal"), 0.5,
                                                           paneNode({t.a.id, t.b.id}, t.b.id), paneNode({t.c.id}, t.c.id))};
     },
     false, QStringLiteral("H0.50[A* B | C*]"), QStringLiteral("A")},
    {"TabsMissingFromTheStoreAreSkippedAndLeaveAnEmptyPane",
     [](const Tabs &t) {
         // The first pane lists a single id that the store does not know. The pane is kept with
         // its share of 0.5 and stays empty, rather than being folded into its neighbour.
         return EarlierSession{t.b.id, splitNode(QStringLiteral("horizontal"), 0.5, paneNode({QUuid::createUuid()}),
                                              paneNode({t.a.id, t.b.id, t.c.id}, t.b.id))};
     },
     false, QStringLiteral("H0.50[- | A B* C]"), QStringLiteral("B")},
    {"TabsTheLayoutDoesNotListJoinTheFocusedPane",
     [](const Tabs &t) {
         // C is in the store but in neither pane. It is expected behind A, not beside B, so the
         // focused pane of the row's name is not the one that has the focus at the end, which is
         // B's.
         return EarlierSession{t.b.id, splitNode(QStringLiteral("horizontal"), 0.5, paneNode({t.a.id}, t.a.id),
                                              paneNode({t.b.id}, t.b.id))};
     },
     false, QStringLiteral("H0.50[A* C | B*]"), QStringLiteral("B")},
    {"VerticalSplitsStackThePanes",
     [](const Tabs &t) {
         return EarlierSession{t.a.id, splitNode(QStringLiteral("vertical"), 0.7, paneNode({t.a.id}, t.a.id),
                                              paneNode({t.b.id, t.c.id}, t.c.id))};
     },
     false, QStringLiteral("V0.70[A* | B C*]"), QStringLiteral("A")},
    {"AnUnknownOrientationPlacesThePanesSideBySide",
     [](const Tabs &t) {
         // The orientation is stored as a plain string, so a session can hold a word the editor
         // does not know. It must still open with both panes, printed as H.
         return EarlierSession{t.a.id, splitNode(QStringLiteral("diagonal"), 0.5, paneNode({t.a.id}, t.a.id),
                                              paneNode({t.b.id, t.c.id}, t.b.id))};
     },
     false, QStringLiteral("H0.50[A* | B* C]"), QStringLiteral("A")},
    {"NestedSecondSide",
     [](const Tabs &t) {
         // The outer and inner shares differ, 0.25 and 0.6, so a restore that mixed up the two
         // dividers would show in the printed tree. The row after this one does the same with the
         // nested split on the first side.
         return EarlierSession{t.c.id, splitNode(QStringLiteral("horizontal"), 0.25, paneNode({t.a.id}, t.a.id),
                                              splitNode(QStringLiteral("vertical"), 0.6, paneNode({t.b.id}, t.b.id),
                                                        paneNode({t.c.id}, t.c.id)))};
     },
     false, QStringLiteral("H0.25[A* | V0.60[B* | C*]]"), QStringLiteral("C")},
    {"NestedFirstSide",
     [](const Tabs &t) {
         return EarlierSession{t.b.id, splitNode(QStringLiteral("horizontal"), 0.4,
                                              splitNode(QStringLiteral("vertical"), 0.3, paneNode({t.a.id}, t.a.id),
                                                        paneNode({t.b.id}, t.b.id)),
                                              paneNode({t.c.id}, t.c.id))};
     },
     false, QStringLiteral("H0.40[V0.30[A* | B*] | C*]"), QStringLiteral("B")},
};

// The row's name becomes part of the test's name, so it has to be unique within the table and made
// of letters and digits, as GoogleTest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Sessions, EditorCoordinatorRestore, ::testing::ValuesIn(kRestoreCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A restored editor shows its cursor once the window has its real size, however its pane is
// laid out and whether its tab is in front at launch or selected later.
struct ScrollCase
{
    const char *name;
    bool wordWrap;
    // The earlier session's layout over A and B; none: both in one pane, A in front.
    std::function<std::optional<LayoutNode>(const TabData &a, const TabData &b)> layout;
    // Long lines that wrap, rather than many short ones.
    bool longLines;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside ScrollCase.
// Without it, a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ScrollCase &c, std::ostream *out)
{
    *out << c.name;
}

class EditorCoordinatorScroll : public CoordinatorFixture, public ::testing::WithParamInterface<ScrollCase>
{
protected:
    // A long text with the cursor near the end of a line a few lines before its end.
    static TabData longTab(const QString &name, bool longLines)
    {
        QStringList lines;
        // Long lines need fewer of them: the line with number 295 repeats "295 " 60 times, which
        // makes 240 characters.
        const int count = longLines ? 300 : 2000;
        for (int i = 0; i < count; ++i)
            lines.append(longLines ? QStringLiteral("%1 ").arg(i).repeated(60) : QStringLiteral("line %1").arg(i));
        TabData tab = scratch(name, lines.join(u'\n'));
        const QString &line = lines.at(count - 5);
        tab.cursorPosition = tab.content.toString().indexOf(line) + line.size() - 2;
        return tab;
    }

    void expectCursorInView(const QUuid &id)
    {
        EditorTextView *text = view(id);
        // A failed ASSERT leaves just this helper, not the test that called it, so the other
        // editor is still checked.
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->isVisible());
        const QRect cursor = text->cursorRect();
        // cursorRect() is in viewport coordinates and can therefore be compared with the
        // viewport's own rectangle. Taking the centre lets a cursor whose edge is cut off by a
        // pixel still count as shown.
        EXPECT_TRUE(text->viewport()->rect().contains(cursor.center()))
            << qPrintable(storeTab(id)->name) << ": cursor at " << cursor.x() << "," << cursor.y() << ", viewport "
            << text->viewport()->width() << "x" << text->viewport()->height() << " hmax " << text->horizontalScrollBar()->maximum() << " hval " << text->horizontalScrollBar()->value();
    }
};

TEST_P(EditorCoordinatorScroll, EachRestoredEditorShowsItsCursor)
{
    const ScrollCase &row = GetParam();
    // With the clipboard tab on, it would come to the front of the last pane, as the restore table
    // shows, and hide B's editor from the visibility check.
    settings.setClipboardEnabled(false);
    settings.setWordWrap(row.wordWrap);
    const TabData a = longTab(QStringLiteral("A"), row.longLines);
    const TabData b = longTab(QStringLiteral("B"), row.longLines);
    const std::optional<LayoutNode> earlier = row.layout(a, b);
    writeSession({a, b}, a.id, earlier);
    build();
    show();
    // Lets the resize and layout events still waiting after show() reach the editors, so that the
    // cursor is measured in a view of its final size.
    QCoreApplication::processEvents();

    expectCursorInView(a.id);
    // Without a layout both tabs share one pane and B is hidden behind A, so it has to be selected
    // before its cursor can be looked for. With a layout each tab is in front in its own pane
    // already.
    if (!earlier)
        kit().selectTab(kitID(b.id));
    expectCursorInView(b.id);
    // Put there, not only scrolled to: the cursor is where the session left it.
    EXPECT_EQ(view(a.id)->selectedRange(), (TextRange{a.cursorPosition, 0}));
}

// Between them the rows change what the view's size and scrolling depend on: full or partial
// width, full or partial height, and wrapping. In the last row nothing wraps and the cursor is 238
// characters into its line, so the view has to be right sideways as well as up and down.
const ScrollCase kScrollCases[] = {
    {"OnePaneAndATabSelectedLater", true, [](const TabData &, const TabData &) { return std::optional<LayoutNode>(); }, false},
    {"PanesSideBySide", true,
     [](const TabData &a, const TabData &b) {
         return std::optional(splitNode(QStringLiteral("horizontal"), 0.3, paneNode({a.id}, a.id), paneNode({b.id}, b.id)));
     },
     false},
    {"PanesStacked", true,
     [](const TabData &a, const TabData &b) {
         return std::optional(splitNode(QStringLiteral("vertical"), 0.7, paneNode({a.id}, a.id), paneNode({b.id}, b.id)));
     },
     false},
    {"WrappedLines", true,
     [](const TabData &a, const TabData &b) {
         return std::optional(splitNode(QStringLiteral("horizontal"), 0.5, paneNode({a.id}, a.id), paneNode({b.id}, b.id)));
     },
     true},
    {"LongLinesWithoutWrap", false, [](const TabData &, const TabData &) { return std::optional<LayoutNode>(); }, true},
};

INSTANTIATE_TEST_SUITE_P(Sessions, EditorCoordinatorScroll, ::testing::ValuesIn(kScrollCases),
                         [](const auto &info) { return std::string(info.param.name); });

class EditorCoordinatorTest : public CoordinatorFixture
{
protected:
    // One pane with A and B (B selected), clipboard off unless a test turns it on first.
    void buildTwoTabs()
    {
        // Replaces whatever the test chose before. A test that wants the clipboard tab switches it
        // on after this call, or writes its own session and calls build() itself.
        settings.setClipboardEnabled(false);
        writeSession({tabs.a, tabs.b}, tabs.b.id);
        build();
    }

    // A | B side by side, the keyboard in A.
    void buildTwoPanes()
    {
        settings.setClipboardEnabled(false);
        writeSession({tabs.a, tabs.b}, tabs.a.id,
                     splitNode(QStringLiteral("horizontal"), 0.5, paneNode({tabs.a.id}, tabs.a.id), paneNode({tabs.b.id}, tabs.b.id)));
        build();
        // Keyboard focus can only land in a window that is shown, and the tests that use this
        // setup look at which pane has it or at the panes' real sizes.
        show();
    }

    // GoogleTest makes a new fixture object for each test, so a test may change these texts,
    // cursors and ids freely. It has to do so before buildTwoTabs() or buildTwoPanes(), which
    // write them to the session.
    Tabs tabs;
};

TEST_F(EditorCoordinatorTest, TheCursorsOfEveryEditorComeBackFromTheSession)
{
    tabs.a.content = QStringLiteral("hello world");
    tabs.a.cursorPosition = 5;
    tabs.b.content = QStringLiteral("short");
    tabs.b.cursorPosition = 400;
    buildTwoTabs();
    EXPECT_EQ(view(tabs.a.id)->selectedRange(), (TextRange{5, 0}));
    // Beyond the end of the text: at the end.
    EXPECT_EQ(view(tabs.b.id)->selectedRange(), (TextRange{5, 0}));
    EXPECT_EQ(view(tabs.a.id)->text(), QStringLiteral("hello world"));
}

// A hand-merged session with one id on two tabs once gave both tabs one editor text, so typing
// in one wiped the other.
TEST_F(EditorCoordinatorTest, TwoTabsWithOneIDInTheSessionKeepTheirOwnTexts)
{
    settings.setClipboardEnabled(false);
    tabs.a.content = QStringLiteral("first text");
    tabs.b.content = QStringLiteral("second text");
    tabs.b.id = tabs.a.id;
    // The layout lists the shared id once, so it can place just one of the two tabs. The other has
    // to join the pane by itself, hence "A* B" below.
    writeSession({tabs.a, tabs.b}, tabs.a.id, paneNode({tabs.a.id}, tabs.a.id));
    build();

    ASSERT_EQ(store->tabs().size(), 2);
    // The ids are read back from the store, because the two tabs can no longer both have the id
    // the session gave them.
    const QUuid first = store->tabs().at(0).id;
    const QUuid second = store->tabs().at(1).id;
    EXPECT_EQ(layout(), QStringLiteral("A* B"));
    EXPECT_EQ(view(first)->text(), QStringLiteral("first text"));
    EXPECT_EQ(view(second)->text(), QStringLiteral("second text"));

    // textCursor() returns a copy, but inserting through it edits the view's document, so this
    // reaches the store the way typing does, without needing the keyboard focus.
    QTextCursor cursor = view(second)->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(", typed"));
    EXPECT_EQ(store->tab(first)->content, QStringLiteral("first text"));
    EXPECT_EQ(store->tab(second)->content, QStringLiteral("second text, typed"));
    EXPECT_EQ(view(first)->text(), QStringLiteral("first text"));
}

TEST_F(EditorCoordinatorTest, SplittingAPaneAddsOneNewTabThatGetsTheKeyboard)
{
    buildTwoTabs();
    show();
    // The split is asked of the kit, not of the coordinator, so the new tab shows that the
    // coordinator reacts to a split it did not start. The old pane keeps A and B with B in front;
    // the second side gets the one new tab.
    const std::optional<KitPaneID> newPane = kit().splitPane(kit().focusedPane(), KitOrientation::Vertical);
    ASSERT_TRUE(newPane);
    EXPECT_EQ(layout(), QStringLiteral("V0.50[A B* | Untitled*]"));
    EXPECT_EQ(store->tabs().size(), 3);
    EXPECT_EQ(storeTab(*store->selectedTabID())->name, QStringLiteral("Untitled"));
    // Runs the work the split left queued before asking who has the keyboard; the layout and the
    // store's selection above are already right without it.
    files.scheduler.runDue();
    EXPECT_EQ(focusedTab(), QStringLiteral("Untitled"));
    EXPECT_EQ(kit().focusedPane(), *newPane);
}

TEST_F(EditorCoordinatorTest, NewTabSavesTheCursorOfTheTabItLeaves)
{
    tabs.b.content = QStringLiteral("some text");
    buildTwoTabs();
    // Moves the cursor in the view alone. The 4 found in the store afterwards shows that newTab()
    // saved it on the way out of the tab.
    view(tabs.b.id)->setSelectedRange({4, 0});
    coordinator->newTab();
    EXPECT_EQ(store->cursorPositions().value(tabs.b.id), 4);
    EXPECT_EQ(layout(), QStringLiteral("A B Untitled*"));
    EXPECT_EQ(storeTab(*store->selectedTabID())->name, QStringLiteral("Untitled"));
}

TEST_F(EditorCoordinatorTest, ADoubleClickOnAnyTabBarAddsATabToTheFocusedPane)
{
    buildTwoPanes();
    const KitPaneID other = kit().panes().at(1);
    // The click is on the bar of B's pane while the keyboard is in A's. The new tab goes beside A,
    // so the pane passed in does not decide where it opens.
    coordinator->tabBarDoubleClicked(other);
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A Untitled* | B*]"));
}

TEST_F(EditorCoordinatorTest, SelectingATabKeepsTheCursorOfThePreviousOneAndMovesTheStoreSelection)
{
    tabs.a.content = QStringLiteral("abcdef");
    buildTwoTabs();
    kit().selectTab(kitID(tabs.a.id));
    // A range of two characters from 3 to 5. The store keeps one position for each tab, and it is
    // the start of the range, 3, not its end.
    view(tabs.a.id)->setSelectedRange({3, 2});
    kit().selectTab(kitID(tabs.b.id));
    EXPECT_EQ(store->cursorPositions().value(tabs.a.id), 3);
    EXPECT_EQ(store->selectedTabID(), tabs.b.id);
    // After the change this already names B, the tab now in front, which is the one the next
    // change of selection would leave.
    EXPECT_EQ(coordinator->previousSelectedTabID(), kitID(tabs.b.id));
}

TEST_F(EditorCoordinatorTest, SelectingTheClipboardTabAnnouncesIt)
{
    settings.setClipboardEnabled(true);
    tabs.a.content = QStringLiteral("abcdef");
    writeSession({tabs.a}, tabs.a.id);
    build();
    view(tabs.a.id)->setSelectedRange({2, 0});
    const KitTabID clipboardTab = *coordinator->clipboardTabID();
    kit().selectTab(clipboardTab);
    // takePosted() hands the notifications over and forgets them, so the check after going back to
    // the text tab sees just what was posted since this line.
    EXPECT_EQ(takePosted(notifications::clipboardTabSelected).size(), 1);
    EXPECT_EQ(store->cursorPositions().value(tabs.a.id), 2);
    // The store's selection stays on the text tab: the clipboard tab is not the store's.
    EXPECT_EQ(store->selectedTabID(), tabs.a.id);
    // The store still calls A selected, but nothing that edits text may act on it while the
    // clipboard tab is in front. These two therefore answer with nothing, unlike selectedTabID().
    EXPECT_EQ(coordinator->focusedTextView(), nullptr);
    EXPECT_EQ(coordinator->focusedStoreTabID(), std::nullopt);

    kit().selectTab(kitID(tabs.a.id));
    EXPECT_TRUE(takePosted(notifications::clipboardTabSelected).isEmpty());
    EXPECT_EQ(coordinator->focusedTextView(), view(tabs.a.id));
}

TEST_F(EditorCoordinatorTest, AClickInATextViewFocusesItsPane)
{
    buildTwoPanes();
    const KitPaneID first = kit().panes().at(0);
    const KitPaneID second = kit().panes().at(1);
    kit().focusPane(first);
    // The notification carries the clicked view as its sender, and that alone has to lead to the
    // pane: B's view belongs to the second one, although the first has the focus.
    files.notifications.post(notifications::editorTextViewDidReceiveClick, view(tabs.b.id));
    EXPECT_EQ(kit().focusedPane(), second);
    EXPECT_EQ(focusedTab(), QStringLiteral("B"));

    // Anything but one of the editors' views is ignored.
    QObject stranger;
    files.notifications.post(notifications::editorTextViewDidReceiveClick, &stranger);
    files.notifications.post(notifications::editorTextViewDidReceiveClick);
    EXPECT_EQ(kit().focusedPane(), second);
}

TEST_F(EditorCoordinatorTest, NumberedTabsCountWithoutTheClipboardTab)
{
    settings.setClipboardEnabled(false);
    writeSession({tabs.a}, tabs.a.id);
    build();
    // The clipboard tab first in the bar: switched on in an empty pane, then two new tabs.
    coordinator->closeFocusedTab();
    settings.setClipboardEnabled(true);
    coordinator->newTab();
    // New tabs are appended to the store, so the last entry is the one just made. Both are called
    // "Untitled", and their ids are what tells them apart.
    const QUuid first = store->tabs().constLast().id;
    coordinator->newTab();
    const QUuid second = store->tabs().constLast().id;
    ASSERT_EQ(layout(), QStringLiteral("Clipboard Untitled Untitled*"));

    // Number 0 is the second tab in the bar, because the clipboard tab before it is not counted.
    coordinator->selectTab(0);
    EXPECT_EQ(store->selectedTabID(), first);
    coordinator->selectTab(1);
    EXPECT_EQ(store->selectedTabID(), second);
    // Two tabs are numbered, so 2 is out of range, although it would be the last tab if the
    // clipboard tab counted. Both it and -1 leave the selection alone.
    coordinator->selectTab(2);
    coordinator->selectTab(-1);
    EXPECT_EQ(store->selectedTabID(), second);
}

TEST_F(EditorCoordinatorTest, TheTabMenuListsEveryPaneAndMarksOnlyTheFocusedSelection)
{
    settings.setClipboardEnabled(true);
    // The clipboard tab goes to the marked second pane and is in front there. It still gets no
    // star in the menu, since the keyboard is in the first pane. Entries come pane by pane, in the
    // order of each bar.
    writeSession({tabs.a, tabs.b, tabs.c}, tabs.a.id,
                 splitNode(QStringLiteral("horizontal"), 0.5, paneNode({tabs.a.id, tabs.b.id}, tabs.a.id), paneNode({tabs.c.id}, tabs.c.id, true)));
    build();
    QStringList entries;
    for (const EditorCoordinator::TabMenuEntry &entry : coordinator->tabMenuEntries())
        entries.append(entry.title + (entry.isSelected ? QStringLiteral("*") : QString()));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("A*"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Clipboard")}));
}

TEST_F(EditorCoordinatorTest, RevealingARangeCutsItToTheText)
{
    tabs.b.content = QStringLiteral("0123456789");
    buildTwoTabs();
    // Leaves B first, so that the reveal has to bring its tab to the front and not just select
    // text in it.
    kit().selectTab(kitID(tabs.a.id));
    coordinator->revealTab(tabs.b.id, {4, 3});
    EXPECT_EQ(store->selectedTabID(), tabs.b.id);
    EXPECT_EQ(view(tabs.b.id)->selectedRange(), (TextRange{4, 3}));
    // The text has 10 characters. From 8 there are 2 left, so a length of 10 becomes 2; a start of
    // 50 moves back to the end, 10, and leaves nothing to select.
    coordinator->revealTab(tabs.b.id, {8, 10});
    EXPECT_EQ(view(tabs.b.id)->selectedRange(), (TextRange{8, 2}));
    coordinator->revealTab(tabs.b.id, {50, 5});
    EXPECT_EQ(view(tabs.b.id)->selectedRange(), (TextRange{10, 0}));
    // An id that no tab has changes nothing: B stays selected.
    coordinator->revealTab(QUuid::createUuid(), {0, 1});
    EXPECT_EQ(store->selectedTabID(), tabs.b.id);
}

// A search across the tabs finds the texts of tabs not shown since launch; revealing a match
// there builds that tab's editor with the match selected.
TEST_F(EditorCoordinatorTest, ARangeRevealedInATabNeverShownIsSelectedInItsNewEditor)
{
    tabs.a.content = QStringLiteral("first line\nthe needle is here");
    buildTwoTabs();
    // Asked through editorState(), which answers null while a tab has no editor. view() would not
    // tell, since other tests get an editor for A from it after the same setup.
    ASSERT_EQ(coordinator->editorState(kitID(tabs.a.id)), nullptr);
    // Searched in the store, because there is no editor to ask yet. "first line" and its line
    // break take 11 characters and "the " another 4, so the match starts at 15.
    const qsizetype needle = store->tab(tabs.a.id)->content.toString().indexOf(QStringLiteral("needle"));
    ASSERT_GT(needle, 0);

    coordinator->revealTab(tabs.a.id, {needle, 6});
    EXPECT_EQ(store->selectedTabID(), tabs.a.id);
    ASSERT_NE(coordinator->editorState(kitID(tabs.a.id)), nullptr);
    EXPECT_EQ(coordinator->editorState(kitID(tabs.a.id))->textView()->text(), tabs.a.content);
    EXPECT_EQ(coordinator->editorState(kitID(tabs.a.id))->textView()->selectedRange(), (TextRange{needle, 6}));
}

TEST_F(EditorCoordinatorTest, SavingTheLayoutRecordsTheCursorsOfEveryPane)
{
    tabs.a.content = QStringLiteral("left text");
    tabs.b.content = QStringLiteral("right text");
    buildTwoPanes();
    view(tabs.a.id)->setSelectedRange({4, 0});
    view(tabs.b.id)->setSelectedRange({6, 0});
    // Both cursors were moved in their views without changing tabs or typing. Saving the layout
    // has to collect them from every pane, not just from the one with the keyboard.
    coordinator->saveLayoutState();
    EXPECT_EQ(store->cursorPositions().value(tabs.a.id), 4);
    EXPECT_EQ(store->cursorPositions().value(tabs.b.id), 6);
    EXPECT_EQ(store->currentLayout(),
              splitNode(QStringLiteral("horizontal"), 0.5, paneNode({tabs.a.id}, tabs.a.id), paneNode({tabs.b.id}, tabs.b.id)));
}

// What the user changed in the panes is in the session a second later, without a clean quit.
enum class PaneChange { Split, SelectAnotherTab, DragTheDivider };

class EditorCoordinatorCrash : public CoordinatorFixture, public ::testing::WithParamInterface<PaneChange>
{
protected:
    void dragFirstDivider(int by)
    {
        // findChild() prefers the child nearest to root, which here is the outer, side-by-side
        // splitter, so dragging along x moves its divider.
        QSplitter *splitter = root->findChild<QSplitter *>();
        ASSERT_TRUE(splitter);
        // Handle 0 of a QSplitter is always hidden; handle 1 is the one between the first two
        // widgets.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // Positions are in the handle's own coordinates and the handle can move during the drag,
        // so "by" gives the direction and the rough size of the change, not an exact distance. The
        // test compares layouts and does not rely on a pixel count.
        QTest::mouseMove(handle, grip + QPoint(by / 2, 0));
        QTest::mouseMove(handle, grip + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(by, 0));
    }

    Tabs tabs;
    TabData d = scratch(QStringLiteral("D"));
};

TEST_P(EditorCoordinatorCrash, TheNextLaunchShowsThePanesAsTheyWere)
{
    settings.setClipboardEnabled(false);
    // A and C share the left pane, with B above D on the right. C gives the selection change a
    // hidden tab to pick, and the nested split has to survive the relaunch along with whatever was
    // changed.
    writeSession({tabs.a, tabs.b, tabs.c, d}, tabs.a.id,
                 splitNode(QStringLiteral("horizontal"), 0.5, paneNode({tabs.a.id, tabs.c.id}, tabs.a.id),
                           splitNode(QStringLiteral("vertical"), 0.5, paneNode({tabs.b.id}, tabs.b.id),
                                     paneNode({d.id}, d.id))));
    build();
    show();
    const QString before = layout();
    switch (GetParam()) {
    case PaneChange::Split:
        kit().splitPane(kit().focusedPane(), KitOrientation::Vertical);
        break;
    case PaneChange::SelectAnotherTab:
        kit().selectTab(kitID(tabs.c.id));
        break;
    case PaneChange::DragTheDivider:
        dragFirstDivider(150);
        break;
    }
    const QString changed = layout();
    // Without this, a change that had no effect, such as a drag that missed the divider, would let
    // the final comparison pass while proving nothing.
    ASSERT_NE(changed, before) << "the change shows";

    files.scheduler.advance(Seconds(1));
    relaunchAfterCrash();
    // The relaunched editor has to be shown again before its panes have real sizes to compare.
    show();
    EXPECT_EQ(layout(), changed);
}

std::string paneChangeName(const ::testing::TestParamInfo<PaneChange> &info)
{
    // Indexed by the enum's value, so the names must follow the order of PaneChange. A new change
    // needs an entry here and in the list of values below.
    static const char *const names[] = {"Split", "SelectAnotherTab", "DragTheDivider"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Changes, EditorCoordinatorCrash,
                         ::testing::Values(PaneChange::Split, PaneChange::SelectAnotherTab, PaneChange::DragTheDivider),
                         paneChangeName);

TEST_F(EditorCoordinatorTest, TypingWritesTheCursorOfEveryPaneWithTheText)
{
    tabs.a.content = QStringLiteral("left text");
    tabs.b.content = QStringLiteral("right text");
    buildTwoPanes();
    // B's cursor moves without any typing in B. It must still reach the session, carried by the
    // save that typing in A sets off.
    view(tabs.b.id)->setSelectedRange({2, 0});
    QTextCursor cursor = view(tabs.a.id)->textCursor();
    cursor.setPosition(4);
    // Inserted between "left" and the space after it, so the text gets two spaces in a row. The
    // cursor ends at 4 + 6 = 10, the position expected after the relaunch.
    cursor.insertText(QStringLiteral("typed "));
    // The insertion moved a copy of the cursor. Without handing it back, the view would not be at
    // 10 when its position is saved.
    view(tabs.a.id)->setTextCursor(cursor);

    files.scheduler.advance(Seconds(1));
    relaunchAfterCrash();
    EXPECT_EQ(storeTab(tabs.a.id)->content, QStringLiteral("lefttyped  text"));
    EXPECT_EQ(view(tabs.a.id)->selectedRange(), (TextRange{10, 0}));
    EXPECT_EQ(view(tabs.b.id)->selectedRange(), (TextRange{2, 0}));
}

TEST_F(EditorCoordinatorTest, ClipboardTabFollowsTheSettingAndPollingRestartsOnlyWhenItChanges)
{
    buildTwoTabs();
    const KitPaneID pane = kit().focusedPane();
    EXPECT_EQ(coordinator->clipboardTabID(), std::nullopt);

    settings.setClipboardEnabled(true);
    ASSERT_TRUE(coordinator->clipboardTabID());
    EXPECT_EQ(layout(), QStringLiteral("A B Clipboard*"));
    EXPECT_EQ(kit().selectedTab(pane)->id, *coordinator->clipboardTabID());
    const std::optional<KitTab> clipboardTab = kit().tab(*coordinator->clipboardTabID());
    EXPECT_FALSE(clipboardTab->isClosable);
    EXPECT_TRUE(clipboardTab->isPinned);
    EXPECT_EQ(clipboardTab->icon, QStringLiteral("clipboardIcon"));
    // Created, not selected: no selection callback ran.
    EXPECT_EQ(store->selectedTabID(), tabs.b.id);
    EXPECT_EQ(coordinator->previousSelectedTabID(), kitID(tabs.b.id));
    EXPECT_TRUE(takePosted(notifications::clipboardTabSelected).isEmpty());
    EXPECT_EQ(clipboard.startCalls, 1);

    // These settings have nothing to do with the clipboard, so the count of starts must stay at 1:
    // a change of any other setting may not restart polling.
    settings.setShowLineNumbers(false);
    settings.setWordWrap(false);
    EXPECT_EQ(clipboard.startCalls, 1);

    // The kit cannot close it while the manager is on.
    EXPECT_FALSE(kit().closeTab(*coordinator->clipboardTabID()));
    // With the clipboard tab in front, closing the focused tab has to do nothing, just as closing
    // it through the kit is refused above.
    coordinator->closeFocusedTab();
    EXPECT_TRUE(coordinator->clipboardTabID());

    // Asked again while it exists: polling restarts, no second tab.
    coordinator->syncClipboardTab(true);
    EXPECT_EQ(clipboard.startCalls, 2);
    EXPECT_EQ(layout(), QStringLiteral("A B Clipboard*"));

    // Switching off removes the tab although it is not closable for the user, brings B back to the
    // front, and stops polling and saves once each.
    settings.setClipboardEnabled(false);
    EXPECT_EQ(coordinator->clipboardTabID(), std::nullopt);
    EXPECT_EQ(layout(), QStringLiteral("A B*"));
    EXPECT_EQ(clipboard.stopCalls, 1);
    EXPECT_EQ(clipboard.saveCalls, 1);
    EXPECT_FALSE(clipboard.monitoring);

    // Without the tab, switching off only stops polling and saves.
    coordinator->syncClipboardTab(false);
    EXPECT_EQ(clipboard.stopCalls, 2);
    EXPECT_EQ(clipboard.saveCalls, 2);
    EXPECT_EQ(layout(), QStringLiteral("A B*"));
}

TEST_F(EditorCoordinatorTest, CloudSyncStartsOneTurnAfterConstructionWhenSwitchedOn)
{
    settings.setICloudSyncValue(true);
    writeSession({tabs.a}, tabs.a.id);
    // With false, what the constructor queued is still waiting when build() returns. The sync
    // therefore counts no start until runDue() runs that work.
    build(nullptr, false);
    EXPECT_EQ(files.cloudSync.startCalls, 0);
    files.scheduler.runDue();
    EXPECT_EQ(files.cloudSync.startCalls, 1);
}

TEST_F(EditorCoordinatorTest, CloudSyncStaysOffWhenSwitchedOff)
{
    settings.setICloudSyncValue(false);
    writeSession({tabs.a}, tabs.a.id);
    build();
    EXPECT_EQ(files.cloudSync.startCalls, 0);
}

struct ColourCase
{
    const char *name;
    SyntaxHighlightEngine::ThemeColors sheet;
    QColor bar;
    QColor separator;
};

class EditorCoordinatorColours : public CoordinatorFixture, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(EditorCoordinatorColours, TabBarsBlendTheEditorBackgroundTowardsTheContrast)
{
    // Set before build(), because the coordinator takes its tab-bar colours from this engine's
    // sheet when it is built.
    engine.colors = GetParam().sheet;
    writeSession({scratch(QStringLiteral("A"))});
    build();
    const KitTheme theme = kit().theme();
    EXPECT_EQ(theme.activeTabBackground, GetParam().sheet.background);
    // Compared by name, as eight-bit RGB, since a blend can carry finer fractions than the
    // expected colour and a direct comparison would then fail. The active tab's background is not
    // blended, so it is compared directly.
    EXPECT_EQ(theme.barBackground.toRgb().name(), GetParam().bar.name());
    EXPECT_EQ(theme.separator.toRgb().name(), GetParam().separator.name());
    EXPECT_EQ(coordinator->cssTheme().background, GetParam().sheet.background);
}

// The numbers fit a blend of about 6% for the bar and 12% for the separator. From black, 0.06 ×
// 255 = 15.3 gives 15 and 0.12 × 255 = 30.6 gives 31; from white, the same steps downwards give
// 240 and 224.
const ColourCase kColourCases[] = {
    {"DarkBlackBlendsTowardsWhite", {true, QColor(0, 0, 0), QColor(255, 255, 255)}, QColor(15, 15, 15), QColor(31, 31, 31)},
    {"LightWhiteBlendsTowardsBlack", {true, QColor(255, 255, 255), QColor(0, 0, 0)}, QColor(240, 240, 240), QColor(224, 224, 224)},
};

INSTANTIATE_TEST_SUITE_P(Themes, EditorCoordinatorColours, ::testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
