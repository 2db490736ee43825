/*
 * Drives a KitController through its public calls and checks what it reports afterwards: the tabs
 * and panes, the tree snapshot as a line of text, and the delegate calls in the order they came.
 * Tests build their state with add() and split(), then act and compare. Since takeEvents() empties
 * the record, a test calls it after a setup that split, focused or selected something, or those
 * lines would show up in the next comparison. Two parameterized suites run the same steps over
 * tables, one for closing in a split tree and one for rebuilding a saved layout.
 */
#include "KitFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <cmath>
#include <limits>

using namespace quillet;
using namespace quillet::test;

namespace {

using KitController_ = KitFixture;

// Delivers the deletions queued by deleteLater(); the null receiver means for every object. No
// event loop runs in these tests, so without this call the widgets would stay pending and their
// QPointers would still look alive.
void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// ---- Creating tabs

TEST_F(KitController_, StartsWithOneEmptyFocusedPane)
{
    // Has to stop the test on failure, because first() on the next line needs a list that is not
    // empty.
    ASSERT_EQ(kit.panes().size(), 1);
    EXPECT_EQ(kit.focusedPane(), kit.panes().first());
    EXPECT_TRUE(kit.tabs(kit.focusedPane()).isEmpty());
    EXPECT_FALSE(kit.selectedTab(kit.focusedPane()).has_value());
    // The empty name function is enough here, since describe() calls it once per tab and this pane
    // has none.
    EXPECT_EQ(describe(kit.treeSnapshot(), {}), QStringLiteral("-"));
}

TEST_F(KitController_, CreatedTabsJoinTheEndOfTheBarAndAreSelectedWithoutACallback)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    EXPECT_EQ(titles(paneAt(0)), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("C"));
    // Creating a tab selects it silently, unlike selectTab(), which reports even a repeated
    // choice.
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitController_, CreatedTabsKeepTheirProperties)
{
    KitNewTab clipboard(QStringLiteral("Clipboard"));
    clipboard.icon = QStringLiteral("clipboardIcon");
    clipboard.isDirty = true;
    clipboard.isClosable = false;
    clipboard.isPinned = true;
    // Goes past add(), which sets just the title, the pane and the selection. The fixture
    // therefore has no name for this tab.
    const std::optional<KitTabID> id = kit.createTab(clipboard);
    ASSERT_TRUE(id);
    const std::optional<KitTab> tab = kit.tab(*id);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->id, *id);
    EXPECT_EQ(tab->title, QStringLiteral("Clipboard"));
    EXPECT_EQ(tab->icon, QStringLiteral("clipboardIcon"));
    EXPECT_TRUE(tab->isDirty);
    EXPECT_FALSE(tab->isClosable);
    EXPECT_TRUE(tab->isPinned);
    EXPECT_EQ(kit.paneOf(*id), paneAt(0));
}

TEST_F(KitController_, ATabWithoutAPaneGoesToTheFocusedPane)
{
    const KitPaneID first = paneAt(0);
    const KitPaneID second = split(first);
    // A split leaves the focus in the pane it divided, so the focus has to be moved by hand before
    // X is added.
    kit.focusPane(second);
    add(QStringLiteral("X"));
    kit.focusPane(first);
    add(QStringLiteral("Y"));
    EXPECT_EQ(titles(first), QStringList{"Y"});
    EXPECT_EQ(titles(second), QStringList{"X"});
}

TEST_F(KitController_, ATabCreatedUnselectedLeavesTheSelectionAlone)
{
    add(QStringLiteral("A"));
    // The third argument is the select flag; nullopt means the focused pane.
    add(QStringLiteral("Remote"), std::nullopt, false);
    EXPECT_EQ(titles(paneAt(0)), (QStringList{"A", "Remote"}));
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("A"));
    EXPECT_TRUE(takeEvents().isEmpty());
}

// The select flag gives way here: a pane that shows nothing takes its first tab as the selected
// one, even when the tab was added unselected. That too happens without a callback.
TEST_F(KitController_, AnEmptyPaneShowsATabCreatedUnselected)
{
    add(QStringLiteral("Remote"), std::nullopt, false);
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("Remote"));
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitController_, CreatingInAnUnknownPaneCreatesNothing)
{
    KitNewTab tab(QStringLiteral("A"));
    // A newly created ID matches no pane. The call must fail then and not fall back to the focused
    // pane, as it does when no pane is given.
    tab.pane = KitPaneID::create();
    EXPECT_FALSE(kit.createTab(tab));
    EXPECT_TRUE(kit.allTabIDs().isEmpty());
}

TEST_F(KitController_, UpdatesChangeOnlyTheGivenProperties)
{
    const KitTabID a = add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    KitTabChanges rename;
    rename.title = QStringLiteral("A2");
    rename.isDirty = true;
    ASSERT_TRUE(kit.updateTab(a, rename));
    // Sets one field only, so the title and the dirty flag from the first change have to survive
    // the second.
    KitTabChanges pin;
    pin.isPinned = true;
    ASSERT_TRUE(kit.updateTab(a, pin));
    const KitTab tab = *kit.tab(a);
    EXPECT_EQ(tab.title, QStringLiteral("A2"));
    EXPECT_TRUE(tab.isDirty);
    EXPECT_TRUE(tab.isPinned);
    // Neither change mentioned this property, so it keeps the value it had at creation.
    EXPECT_TRUE(tab.isClosable);
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("B"));
    EXPECT_FALSE(kit.updateTab(KitTabID::create(), rename));
    EXPECT_TRUE(takeEvents().isEmpty());
}

// ---- Selecting

TEST_F(KitController_, SelectingReportsTheTabEvenWhenItWasSelectedAlready)
{
    // No takeEvents() is needed after these two, because add() records nothing.
    const KitTabID a = add(QStringLiteral("A"));
    const KitTabID b = add(QStringLiteral("B"));
    EXPECT_TRUE(kit.selectTab(a));
    EXPECT_TRUE(kit.selectTab(a));
    // Keep concerns the focus alone; the selection is still reported.
    EXPECT_TRUE(kit.selectTab(b, KitFocus::Keep));
    EXPECT_EQ(takeEvents(), (QStringList{"selected A in pane0", "selected A in pane0", "selected B in pane0"}));
    EXPECT_FALSE(kit.selectTab(KitTabID::create()));
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(KitController_, SelectingInAnotherPaneFocusesItFirstUnlessToldToKeepTheFocus)
{
    add(QStringLiteral("A"));
    const KitPaneID second = split(paneAt(0));
    const KitTabID x = add(QStringLiteral("X"), second);
    const KitTabID y = add(QStringLiteral("Y"), second);
    // Drops the line that the split recorded.
    takeEvents();

    kit.selectTab(x, KitFocus::Keep);
    EXPECT_EQ(kit.focusedPane(), paneAt(0));
    kit.selectTab(y);
    EXPECT_EQ(kit.focusedPane(), second);
    // Keep selects X in pane1 and leaves the focus in pane0, so it gives one line. The plain call
    // for Y moves the focus first, so a delegate that hears of Y already finds pane1 focused.
    EXPECT_EQ(takeEvents(), (QStringList{"selected X in pane1", "focused pane1", "selected Y in pane1"}));
}

TEST_F(KitController_, NextAndPreviousWrapAroundInTheFocusedPane)
{
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    const KitPaneID other = split(paneAt(0));
    add(QStringLiteral("Other"), other);
    takeEvents();

    // The four steps go C to A by wrapping, A to B, B back to A, and A to C by wrapping again. The
    // tab named Other is not visited, because the split left the focus in pane0.
    kit.selectNextTab(); // from C
    kit.selectNextTab();
    kit.selectPreviousTab();
    kit.selectPreviousTab();
    EXPECT_EQ(takeEvents(), (QStringList{"selected A in pane0", "selected B in pane0", "selected A in pane0",
                                         "selected C in pane0"}));
}

TEST_F(KitController_, NextAndPreviousDoNothingWithASingleTab)
{
    add(QStringLiteral("A"));
    // With one tab, wrapping around would land on the same tab, and selecting it would be
    // reported. The empty record shows that neither call gets that far.
    kit.selectNextTab();
    kit.selectPreviousTab();
    EXPECT_TRUE(takeEvents().isEmpty());
}

// ---- Closing

TEST_F(KitController_, TheDelegateCanRefuseAClose)
{
    const KitTabID a = add(QStringLiteral("A"));
    delegate.refuseToClose = {QStringLiteral("A")};
    EXPECT_FALSE(kit.closeTab(a));
    EXPECT_EQ(titles(paneAt(0)), QStringList{"A"});
    // The question is recorded even when the answer is no. A refused close must end there, with no
    // closed line and no new selection.
    EXPECT_EQ(takeEvents(), QStringList{"shouldClose A"});
}

TEST_F(KitController_, ClosingTheSelectedTabReportsTheCloseThenTheNewSelection)
{
    add(QStringLiteral("A"));
    const KitTabID b = add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    kit.selectTab(b);
    // Removes the line for selecting B, so that the next comparison holds the close alone.
    takeEvents();
    EXPECT_TRUE(kit.closeTab(b));
    // Closing B in A, B, C moves C into its place, and C becomes the selected tab. The delegate
    // hears of the close before it hears of the new selection.
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose B", "closed B in pane0", "selected C in pane0"}));
    EXPECT_EQ(titles(paneAt(0)), (QStringList{"A", "C"}));
    EXPECT_FALSE(kit.tab(b));
    // The ID is dead after the first close, so a second close reports failure.
    EXPECT_FALSE(kit.closeTab(b));
}

TEST_F(KitController_, ClosingTheLastTabSelectsTheOneBeforeIt)
{
    add(QStringLiteral("A"));
    const KitTabID b = add(QStringLiteral("B"));
    kit.closeTab(b);
    // B was at the end and no tab moves into its place, so the selection falls back to A.
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose B", "closed B in pane0", "selected A in pane0"}));
}

TEST_F(KitController_, ClosingAnUnselectedTabSelectsNothing)
{
    const KitTabID a = add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    kit.closeTab(a);
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose A", "closed A in pane0"}));
    EXPECT_EQ(selectedTitle(paneAt(0)), QStringLiteral("B"));
}

TEST_F(KitController_, TabsThatAreNotClosableStillCloseThroughTheController)
{
    KitNewTab notClosable(QStringLiteral("Clipboard"));
    notClosable.isClosable = false;
    const std::optional<KitTabID> clipboard = kit.createTab(notClosable);
    ASSERT_TRUE(clipboard);
    // The isClosable flag does not stop closeTab(); the delegate's answer is what can refuse a
    // close here.
    EXPECT_TRUE(kit.closeTab(*clipboard));
    // This line takes the title from the tab itself. The closed line that follows looks the ID up
    // among the tabs made by add(), and would name this one "?".
    EXPECT_EQ(takeEvents().first(), QStringLiteral("shouldClose Clipboard"));
}

TEST_F(KitController_, TheLastPaneStaysWhenItsLastTabCloses)
{
    const KitTabID a = add(QStringLiteral("A"));
    const KitPaneID pane = paneAt(0);
    kit.closeTab(a);
    // The same pane ID has to remain, not a new pane in its place. The root pane has no other side
    // that could take over its space.
    EXPECT_EQ(kit.panes(), QList<KitPaneID>{pane});
    EXPECT_EQ(kit.focusedPane(), pane);
    EXPECT_FALSE(kit.selectedTab(pane));
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose A", "closed A in pane0"}));
}

// A on the left, B above C on the right, the focus in B's pane; then B closes.
struct SplitPaneCloseCase
{
    const char *name;
    // Goes into the configuration before the kit is built, and also tells whether the empty view
    // of B's pane should be visible at the end.
    bool keepsEmptyPanes;
    QString tree;
    // Indices into left, right and bottom.
    QList<int> panes;
    // Index of the pane expected to have the focus, counted in the same way as panes.
    int focused;
    QStringList events;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const SplitPaneCloseCase &c, std::ostream *out)
{
    *out << c.name;
}

class KitClosingTheLastTabOfASplitPane : public KitFixture, public ::testing::WithParamInterface<SplitPaneCloseCase>
{
protected:
    // Static because it runs before the KitFixture base exists, when no member of this object may
    // be used. GetParam() is static as well, and GoogleTest sets the parameter before it
    // constructs the test.
    static KitConfiguration configuration()
    {
        KitConfiguration configuration;
        configuration.keepsEmptyPanes = GetParam().keepsEmptyPanes;
        return configuration;
    }
    KitClosingTheLastTabOfASplitPane()
        : KitFixture(configuration())
    {
    }
};

TEST_P(KitClosingTheLastTabOfASplitPane, KeepsThePaneOrGivesItsPlaceToTheOtherSide)
{
    const SplitPaneCloseCase &row = GetParam();
    // QPointer turns null when its widget is deleted, so the check at the end can look at a view
    // whose pane is gone.
    QList<QPointer<QWidget>> emptyViews;
    kit.setEmptyPaneFactory([&](KitPaneID) {
        emptyViews.append(new QLabel(QStringLiteral("No open tabs")));
        return emptyViews.last().data();
    });
    // Needed for the visibility check below: isVisible() is false for a child as long as its
    // window is hidden.
    show();
    add(QStringLiteral("A"));
    const KitPaneID left = paneAt(0);
    const KitPaneID right = split(left);
    const KitTabID b = add(QStringLiteral("B"), right);
    const KitPaneID bottom = split(right, KitOrientation::Vertical);
    add(QStringLiteral("C"), bottom);
    kit.focusPane(right);
    takeEvents();

    EXPECT_TRUE(kit.closeTab(b));
    // The IDs are kept from before the close, so a removed pane can still be named by its index.
    const QList<KitPaneID> all{left, right, bottom};
    QList<KitPaneID> expectedPanes;
    for (const int index : row.panes)
        expectedPanes.append(all.at(index));
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), row.tree);
    EXPECT_EQ(kit.panes(), expectedPanes);
    EXPECT_EQ(kit.focusedPane(), all.at(row.focused));
    EXPECT_EQ(takeEvents(), row.events);
    // One view per pane, in the order the panes were made, so index 1 belongs to B's pane. A
    // fourth would mean that emptying the pane had built its view again.
    ASSERT_EQ(emptyViews.size(), 3);
    // The pointer is tested first because a removed pane may take its view with it. Deleted and
    // hidden both count as not visible.
    EXPECT_EQ(emptyViews[1] && emptyViews[1]->isVisible(), row.keepsEmptyPanes);
}

// Before the close the tree is H0.50[A* | V0.50[B* | C*]] with the focus in pane 1. Without B's
// pane the inner split has one side left, so C's pane takes the place of the whole split and gets
// the focus. When empty panes are kept, the shape and the focus stay, and no focus event is due.
const SplitPaneCloseCase kSplitPaneCloseCases[] = {
    {"RemovesThePane", false, QStringLiteral("H0.50[A* | C*]"), {0, 2}, 2,
     {"shouldClose B", "closed B in pane1", "focused pane2"}},
    {"KeepsThePaneWithItsEmptyView", true, QStringLiteral("H0.50[A* | V0.50[- | C*]]"), {0, 1, 2}, 1,
     {"shouldClose B", "closed B in pane1"}},
};

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KitClosingTheLastTabOfASplitPane, ::testing::ValuesIn(kSplitPaneCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KitController_, AFirstSideThatGoesAwayHandsTheFocusToTheNearestPaneOfTheOtherSide)
{
    const KitTabID a = add(QStringLiteral("A"));
    const KitPaneID right = split(paneAt(0));
    add(QStringLiteral("B"), right);
    const KitPaneID bottom = split(right, KitOrientation::Vertical);
    add(QStringLiteral("C"), bottom);
    kit.focusPane(paneAt(0));
    kit.closeTab(a);
    // The side that remains is itself a split of B over C. Its first pane gets the focus, not the
    // one added last.
    EXPECT_EQ(kit.focusedPane(), right);
    // The inner split moves up to become the root and keeps its orientation and divider.
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), QStringLiteral("V0.50[B* | C*]"));
}

TEST_F(KitController_, TheDelegateMayCloseMoreTabsWhileBeingToldOfAClose)
{
    const KitTabID a = add(QStringLiteral("A"));
    const KitTabID b = add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    kit.selectTab(a);
    // Closes B from inside the notice for A, so closeTab() is entered again before the outer call
    // has returned. The inner close brings its own notice, which does not match A and so ends the
    // chain.
    delegate.onTabClosed = [&](KitTabID closed) {
        if (closed == a)
            kit.closeTab(b);
    };
    takeEvents();
    kit.closeTab(a);
    EXPECT_EQ(titles(paneAt(0)), QStringList{"C"});
    // B is next to A and would be its successor, but it is gone by the time a selection is
    // reported. C must be the only one announced, with no line for B in between.
    EXPECT_EQ(takeEvents(), (QStringList{"shouldClose A", "closed A in pane0", "shouldClose B", "closed B in pane0",
                                         "selected C in pane0"}));
}

// ---- Splitting

TEST_F(KitController_, ASplitKeepsThePaneFirstAndAddsTheNewPaneSecondAtOneHalf)
{
    add(QStringLiteral("A"));
    const KitPaneID pane = paneAt(0);
    const KitPaneID newPane = split(pane, KitOrientation::Vertical);
    EXPECT_EQ(kit.panes(), (QList<KitPaneID>{pane, newPane}));
    EXPECT_EQ(kit.focusedPane(), pane);
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), QStringLiteral("V0.50[A* | -]"));
    // Only the split is reported. The focus did not move, so no focused line may follow.
    EXPECT_EQ(takeEvents(), QStringList{"split pane0 pane1 vertical"});
    // An unknown pane yields no new pane ID.
    EXPECT_FALSE(kit.splitPane(KitPaneID::create(), KitOrientation::Horizontal));
}

TEST_F(KitController_, ThePaneSplitHandlerRunsBeforeTheSplitReturns)
{
    // Like an editor that puts a new tab into every pane the user makes.
    delegate.onPaneSplit = [&](KitPaneID newPane) {
        // Calls back into the kit while splitPane() is still running, so the new pane must already
        // be part of the tree and able to take tabs.
        const KitTabID tab = add(QStringLiteral("Untitled"), newPane);
        kit.selectTab(tab);
    };
    add(QStringLiteral("A"));
    const KitPaneID newPane = split(paneAt(0));
    EXPECT_EQ(titles(newPane), QStringList{"Untitled"});
    EXPECT_EQ(kit.focusedPane(), newPane);
    // The delegate writes its split line before it runs the handler, which is why that line comes
    // first. Creating the tab is silent; the other two lines come from selectTab() moving into the
    // new pane.
    EXPECT_EQ(takeEvents(), (QStringList{"split pane0 pane1 horizontal", "focused pane1", "selected Untitled in pane1"}));
}

TEST_F(KitController_, PanesAndTabsAreListedDepthFirst)
{
    // A | (B over C), with D split off A downwards: (A over D) | (B over C).
    add(QStringLiteral("A"));
    const KitPaneID b = split(paneAt(0));
    add(QStringLiteral("B"), b);
    const KitPaneID c = split(b, KitOrientation::Vertical);
    add(QStringLiteral("C"), c);
    const KitPaneID d = split(paneAt(0), KitOrientation::Vertical);
    add(QStringLiteral("D"), d);
    // Pane d was made last but is listed second: the order follows the tree, first side before
    // second, and not the time of creation.
    EXPECT_EQ(kit.panes(), (QList<KitPaneID>{paneAt(0), d, b, c}));
    QStringList all;
    for (KitTabID id : kit.allTabIDs())
        all.append(name(id));
    EXPECT_EQ(all, (QStringList{"A", "D", "B", "C"}));
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), QStringLiteral("H0.50[V0.50[A* | D*] | V0.50[B* | C*]]"));
}

// ---- Snapshot round trip

namespace {

// A layout as a session would keep it: a pane of titles, or a split of two layouts.
struct Layout
{
    QStringList titles;
    // When empty, restore() asks for no selection and the pane keeps the first tab it was given.
    QString selected;
    // Tells the two kinds apart. When set, first and second must both be non-null, because the
    // walks below dereference them; when unset, only titles and selected count.
    std::optional<KitOrientation> orientation;
    double divider = 0.5;
    // Pointers, since a struct cannot hold itself by value. Copies of a case share the same tree.
    std::shared_ptr<Layout> first, second;
};

// Builds a leaf. The divider value is a filler that is not read for a pane.
std::shared_ptr<Layout> pane(QStringList titles, QString selected = {})
{
    return std::make_shared<Layout>(Layout{std::move(titles), std::move(selected), std::nullopt, 0.5, nullptr, nullptr});
}

std::shared_ptr<Layout> splitOf(KitOrientation orientation, double divider, std::shared_ptr<Layout> first,
                                std::shared_ptr<Layout> second)
{
    return std::make_shared<Layout>(Layout{{}, {}, orientation, divider, std::move(first), std::move(second)});
}

struct RoundTripCase
{
    const char *name;
    std::shared_ptr<Layout> layout;
    // The describe() text, with dividers to two decimals and the selected tab of each pane
    // starred.
    const char *expected;
};

class KitSnapshotRoundTrip : public KitFixture, public ::testing::WithParamInterface<RoundTripCase>
{
protected:
    // Rebuilds a layout the way a session restore does: split first, then fill both sides.
    void restore(const Layout &layout, KitPaneID into)
    {
        if (!layout.orientation) {
            // Tabs go in unselected and in order, so the first one becomes the selected tab until
            // a saved selection replaces it.
            for (const QString &title : layout.titles)
                add(title, into, false);
            if (!layout.selected.isEmpty())
                selections.append(layout.selected);
            return;
        }
        // The pane being split stays as the first side and keeps its ID, so the first half is
        // restored into the same pane and the second into the new one. Filling the pane before the
        // split would leave its tabs on the first side.
        const KitPaneID second = split(into, *layout.orientation);
        restore(*layout.first, into);
        restore(*layout.second, second);
    }

    // Puts the dividers back by walking the saved layout and the snapshot together.
    void applyDividers(const Layout &layout, const KitTreeNode &node)
    {
        const KitSplitNode *split = node.split();
        // Ends the walk where either tree has a pane. If their shapes differ, the text comparison
        // in the test shows it.
        if (!layout.orientation || !split)
            return;
        EXPECT_TRUE(kit.setDividerPosition(split->id, layout.divider));
        applyDividers(*layout.first, *split->first);
        applyDividers(*layout.second, *split->second);
    }

    // Titles to select once the whole tree is filled. They are looked up by title, so a title may
    // occur only once in a layout.
    QStringList selections;
};

// Panes without a saved selection expect their first tab starred, such as C in SideBySide.
// FourPanes also has a pane with no tabs, which must survive the restore and print as "-".
const RoundTripCase roundTripCases[] = {
    {"SideBySide", splitOf(KitOrientation::Horizontal, 0.3, pane({"A", "B"}, "B"), pane({"C"})), "H0.30[A B* | C*]"},
    {"Stacked", splitOf(KitOrientation::Vertical, 0.75, pane({"A"}), pane({"B"})), "V0.75[A* | B*]"},
    {"RightColumnStacked",
     splitOf(KitOrientation::Horizontal, 0.25, pane({"A"}), splitOf(KitOrientation::Vertical, 0.6, pane({"B"}), pane({"C"}))),
     "H0.25[A* | V0.60[B* | C*]]"},
    {"LeftColumnStacked",
     splitOf(KitOrientation::Horizontal, 0.7, splitOf(KitOrientation::Vertical, 0.2, pane({"A"}), pane({"B"})), pane({"C"})),
     "H0.70[V0.20[A* | B*] | C*]"},
    {"FourPanes",
     splitOf(KitOrientation::Vertical, 0.4, splitOf(KitOrientation::Horizontal, 0.5, pane({"A", "B"}, "A"), pane({"C"})),
             splitOf(KitOrientation::Horizontal, 0.9, pane({}), pane({"D", "E"}, "E"))),
     "V0.40[H0.50[A* B | C*] | H0.90[- | D E*]]"},
};

} // namespace

TEST_P(KitSnapshotRoundTrip, RebuildsTheShapeTabsSelectionAndDividers)
{
    const RoundTripCase &c = GetParam();
    // The kit starts with a single empty pane, which becomes the root of the restored layout.
    restore(*c.layout, kit.focusedPane());
    for (const QString &title : std::as_const(selections))
        kit.selectTab(idOf(title));
    // Has to follow restore(): the split IDs come from the snapshot, and each split starts at one
    // half.
    applyDividers(*c.layout, kit.treeSnapshot());
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), QString::fromLatin1(c.expected));

    // The dividers also hold once the kit is on screen and after the window changes size.
    show(1000, 800);
    window.resize(640, 480);
    // Lets the work posted by the resize run before the positions are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(describe(kit.treeSnapshot(), delegate.tabName), QString::fromLatin1(c.expected));
}

// The prefix makes the names start with KitController_/, so a filter such as KitController_* picks
// up these tests too.
INSTANTIATE_TEST_SUITE_P(KitController_, KitSnapshotRoundTrip, ::testing::ValuesIn(roundTripCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KitController_, DividerPositionsAreClampedAndNonsenseIsRefused)
{
    add(QStringLiteral("A"));
    split(paneAt(0));
    const KitSplitID id = kit.treeSnapshot().split()->id;
    // Values outside 0 to 1 are accepted and moved to the nearest end, 1.5 to 1.0 and -2 to 0.0.
    // The ends are exact doubles, so comparing with == works.
    EXPECT_TRUE(kit.setDividerPosition(id, 1.5));
    EXPECT_EQ(kit.treeSnapshot().split()->dividerPosition, 1.0);
    EXPECT_TRUE(kit.setDividerPosition(id, -2));
    EXPECT_EQ(kit.treeSnapshot().split()->dividerPosition, 0.0);
    // NaN compares false with both limits, so clamping alone would let it through. It is refused
    // and the position stays at the 0.0 set before.
    EXPECT_FALSE(kit.setDividerPosition(id, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(kit.treeSnapshot().split()->dividerPosition, 0.0);
    EXPECT_FALSE(kit.setDividerPosition(KitSplitID::create(), 0.5));
}

// ---- Contents

TEST_F(KitController_, EveryTabsContentStaysAliveAndOnlyTheSelectedOneIsShown)
{
    show();
    add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    const KitTabID c = add(QStringLiteral("C"));
    const QPointer<QWidget> a = content(QStringLiteral("A"));
    const QPointer<QWidget> b = content(QStringLiteral("B"));
    const QPointer<QWidget> cContent = content(QStringLiteral("C"));
    // Comes back to A at the end, so a tab that was hidden before is shown again. It also leaves C
    // unselected for the close below.
    for (const QString &title : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}) {
        kit.selectTab(idOf(title));
        // If hiding a tab had queued its content for deletion, the widget would go here and the
        // next check would fail.
        flushDeletions();
        ASSERT_TRUE(a && b && cContent);
        EXPECT_EQ(a->isVisible(), title == u"A");
        EXPECT_EQ(b->isVisible(), title == u"B");
        EXPECT_EQ(cContent->isVisible(), title == u"C");
    }

    // A closed tab's content outlives the close notice and goes on the next turn.
    bool aliveDuringNotice = false;
    // Samples the pointer during the callback, since after closeTab() returns it is too late to
    // tell.
    delegate.onTabClosed = [&](KitTabID) { aliveDuringNotice = !cContent.isNull(); };
    kit.closeTab(c);
    EXPECT_TRUE(aliveDuringNotice);
    flushDeletions();
    EXPECT_TRUE(cContent.isNull());
    EXPECT_TRUE(a && b);
}

TEST_F(KitController_, TabsCreatedBeforeTheContentFactoryGetTheirContentWhenItIsSet)
{
    // A separate kit, because the fixture's own already has a content factory. It has no delegate
    // either.
    KitController fresh;
    const KitPaneID first = fresh.focusedPane();
    const KitTabID a = *fresh.createTab(KitNewTab(QStringLiteral("A")));
    const std::optional<KitPaneID> second = fresh.splitPane(first, KitOrientation::Horizontal);
    KitNewTab inSecond(QStringLiteral("B"));
    inSecond.pane = second;
    const KitTabID b = *fresh.createTab(inSecond);
    // Without a factory a tab exists with no content at all.
    EXPECT_EQ(fresh.contentWidget(a), nullptr);

    QStringList built;
    // Setting the factory calls it at once for the tabs that are already there, pane by pane in
    // tree order.
    fresh.setContentFactory([&](const KitTab &tab, KitPaneID pane) {
        built.append(tab.title + (pane == first ? QStringLiteral(" in first") : QStringLiteral(" in second")));
        return new QLabel(tab.title);
    });
    EXPECT_EQ(built, (QStringList{"A in first", "B in second"}));
    ASSERT_NE(fresh.contentWidget(b), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(fresh.contentWidget(b))->text(), QStringLiteral("B"));

    // Later tabs get theirs at once; earlier ones are not built again.
    fresh.createTab(KitNewTab(QStringLiteral("C")));
    // Two calls from setting the factory and one for C. Building the earlier tabs again would make
    // it five.
    EXPECT_EQ(built.size(), 3);
}

TEST_F(KitController_, EmptyPanesShowTheEmptyPaneView)
{
    show();
    QList<QPointer<QWidget>> emptyViews;
    kit.setEmptyPaneFactory([&](KitPaneID) {
        emptyViews.append(new QLabel(QStringLiteral("No open tabs")));
        return emptyViews.last().data();
    });
    // The pane was empty already when the factory was set, so its view is built right then.
    ASSERT_EQ(emptyViews.size(), 1);
    EXPECT_TRUE(emptyViews[0]->isVisible());

    const KitTabID a = add(QStringLiteral("A"));
    EXPECT_FALSE(emptyViews[0]->isVisible());
    kit.closeTab(a);
    // The same view comes back after the tab is closed; it was hidden and not deleted.
    EXPECT_TRUE(emptyViews[0]->isVisible());

    split(paneAt(0));
    // The first pane was filled and emptied without asking for another view, so the second one
    // belongs to the pane made by the split.
    ASSERT_EQ(emptyViews.size(), 2);
    EXPECT_TRUE(emptyViews[1]->isVisible());
}

// ---- Delegate lifetime

TEST_F(KitController_, ADelegateThatGoesAwayDetachesItself)
{
    const KitTabID a = add(QStringLiteral("A"));
    {
        RecordingDelegate shortLived;
        // Replaces the fixture's delegate, so nothing is recorded from here on.
        kit.setDelegate(&shortLived);
    }
    // The delegate's destructor has to clear the kit's pointer, or the close below would call into
    // a destroyed object.
    EXPECT_EQ(kit.delegate(), nullptr);
    // With no delegate there is nobody to refuse, so the close goes through.
    EXPECT_TRUE(kit.closeTab(a));
}
