// The kit's pane tree as the session's layout, and back again at the next launch.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/kit/KitController.h"
#include "workspace/LayoutConversion.h"

#include <QTextCursor>

#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

// A kit whose tabs are named; the editor knows the tabs whose names are in `known`.
class ConversionKit
{
public:
    // Creates a tab in the given pane, or where the kit puts it by default, and enters it in both
    // maps so that uuid() can go from name to kit id to stored id. Names must differ within a
    // test: a second tab of the same name takes over the entry in `names`, and the first can no
    // longer be looked up.
    KitTabID add(const QString &name, std::optional<KitPaneID> pane = std::nullopt)
    {
        KitNewTab tab(name);
        tab.pane = pane;
        const KitTabID id = *kit.createTab(tab);
        storeIDs.insert(id, QUuid::createUuid());
        names.insert(name, id);
        return id;
    }
    // A name that was never added, or was forgotten, gives a null QUuid rather than a failure, so
    // the tests ask only for tabs that are still known.
    QUuid uuid(const QString &name) const { return storeIDs.value(names.value(name)); }
    KitPaneID split(KitPaneID pane, KitOrientation orientation) { return *kit.splitPane(pane, orientation); }
    KitPaneID pane(int index) const { return kit.panes().at(index); }
    // The editor forgets a tab: it stands for one the editor does not know.
    void forget(const QString &name) { storeIDs.remove(names.value(name)); }
    // Takes a new snapshot of the kit on each call, so splits, dividers and forgotten tabs changed
    // since the last call are seen.
    std::optional<LayoutNode> convert(std::optional<KitTabID> clipboard = std::nullopt) const
    {
        return LayoutConversion::layoutNode(kit.treeSnapshot(), storeIDs, clipboard);
    }

    KitController kit;
    // Says which kit tabs the editor knows. forget() removes a tab from here only; the kit still
    // holds it and still shows it in its pane.
    QHash<KitTabID, QUuid> storeIDs;
    QHash<QString, KitTabID> names;
};

TEST(LayoutConversion, APaneKeepsItsTabsInOrderAndItsSelection)
{
    ConversionKit k;
    k.add(QStringLiteral("A"));
    k.add(QStringLiteral("B"));
    // A new tab comes to the front, so B is selected here. Going back to A tells a kept selection
    // from one that is just the last tab.
    k.kit.selectTab(k.names.value(QStringLiteral("A")));
    EXPECT_EQ(k.convert(), paneNode({k.uuid(QStringLiteral("A")), k.uuid(QStringLiteral("B"))}, k.uuid(QStringLiteral("A"))));
}

TEST(LayoutConversion, ThePaneOfTheClipboardTabIsMarkedInsteadOfListingIt)
{
    ConversionKit k;
    k.add(QStringLiteral("A"));
    const KitPaneID right = k.split(k.pane(0), KitOrientation::Horizontal);
    const KitTabID clipboard = k.add(QStringLiteral("Clipboard"), right);
    k.forget(QStringLiteral("Clipboard"));
    // The right pane lists no tab and has no selection, yet the split stays, because the clipboard
    // mark alone is worth keeping. 0.5 is the divider of a new split.
    EXPECT_EQ(k.convert(clipboard), splitNode(QStringLiteral("horizontal"), 0.5, paneNode({k.uuid(QStringLiteral("A"))}, k.uuid(QStringLiteral("A"))),
                                              paneNode({}, std::nullopt, true)));
}

TEST(LayoutConversion, APaneShowingTheClipboardTabSavesNoSelection)
{
    ConversionKit k;
    k.add(QStringLiteral("A"));
    const KitTabID clipboard = k.add(QStringLiteral("Clipboard"));
    k.forget(QStringLiteral("Clipboard"));
    // The clipboard tab was added last and is in front. Its pane is marked, but A is not put
    // forward as the selection in its place.
    EXPECT_EQ(k.convert(clipboard), paneNode({k.uuid(QStringLiteral("A"))}, std::nullopt, true));
}

TEST(LayoutConversion, ASideWithNothingTheEditorKnowsGivesWayToTheOtherSide)
{
    ConversionKit k;
    k.add(QStringLiteral("A"));
    const KitPaneID right = k.split(k.pane(0), KitOrientation::Vertical);
    k.add(QStringLiteral("Stranger"), right);
    k.forget(QStringLiteral("Stranger"));
    // The split is gone as well as its right side: what remains is the bare node of A's pane, not
    // a split with one empty half.
    EXPECT_EQ(k.convert(), paneNode({k.uuid(QStringLiteral("A"))}, k.uuid(QStringLiteral("A"))));

    k.forget(QStringLiteral("A"));
    // With A forgotten too, both sides are empty, and so there is no layout at all rather than an
    // empty pane.
    EXPECT_EQ(k.convert(), std::nullopt);
}

TEST(LayoutConversion, NestedSplitsKeepTheirOrientationAndDividers)
{
    ConversionKit k;
    k.add(QStringLiteral("A"));
    const KitPaneID right = k.split(k.pane(0), KitOrientation::Horizontal);
    k.add(QStringLiteral("B"), right);
    const KitPaneID below = k.split(right, KitOrientation::Vertical);
    k.add(QStringLiteral("C"), below);
    // Taken after both splits, since it is read for their ids. Splitting the right pane put the
    // inner split in its place, so that split is the root's second child.
    const KitTreeNode tree = k.kit.treeSnapshot();
    // The two positions differ from each other and from the 0.5 of a new split, so swapped or lost
    // dividers would show.
    k.kit.setDividerPosition(tree.split()->id, 0.25);
    k.kit.setDividerPosition(tree.split()->second->split()->id, 0.75);
    EXPECT_EQ(k.convert(), splitNode(QStringLiteral("horizontal"), 0.25, paneNode({k.uuid(QStringLiteral("A"))}, k.uuid(QStringLiteral("A"))),
                                     splitNode(QStringLiteral("vertical"), 0.75,
                                               paneNode({k.uuid(QStringLiteral("B"))}, k.uuid(QStringLiteral("B"))),
                                               paneNode({k.uuid(QStringLiteral("C"))}, k.uuid(QStringLiteral("C"))))));
}

// The user splits and types; at the next launch the panes, tabs, texts and cursors are back.
struct RoundTrip
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    // Splits made one after another: the index of the pane (in the kit's order) and the way.
    QList<std::pair<int, KitOrientation>> splits;
    // The expected tree as layout() writes it: H or V with the divider to two decimals, then the
    // two sides in brackets.
    QString layout;
};

// The fixture is already a GoogleTest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second test base.
class LayoutRoundTrip : public CoordinatorFixture, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(LayoutRoundTrip, ComesBackAtTheNextLaunch)
{
    settings.setClipboardEnabled(false);
    const TabData first = scratch(QStringLiteral("P0"), QStringLiteral("P0"));
    writeSession({first}, first.id);
    build();
    int number = 1;
    for (const auto &[index, orientation] : GetParam().splits) {
        // The index is looked up after the splits before it. In FourPanesTwoDeep the panes are P0,
        // P1 after the first split and P0, P2, P1 after the second, so index 2 splits P1 and makes
        // P3.
        kit().splitPane(kit().panes().at(index), orientation);
        // The new pane's tab, named by what is typed into it.
        const QUuid id = store->tabs().constLast().id;
        QTextCursor cursor = view(id)->textCursor();
        cursor.insertText(QStringLiteral("P%1 text").arg(number++));
        view(id)->setTextCursor(cursor);
        // Offset 2 is just behind "P1" in "P1 text": neither the start nor the end, so a cursor
        // that was not restored would be noticed.
        view(id)->setSelectedRange({2, 0});
    }
    // Dividers away from the middle, so their positions are seen to come back.
    std::function<void(const KitTreeNode &, double)> setDividers = [&](const KitTreeNode &node, double position) {
        // A pane has no split, which ends the recursion. A root at 0.30 gives its first side 0.40
        // and its second side 0.50.
        if (const KitSplitNode *split = node.split()) {
            kit().setDividerPosition(split->id, position);
            setDividers(*split->first, position + 0.1);
            setDividers(*split->second, position + 0.2);
        }
    };
    setDividers(kit().treeSnapshot(), 0.3);
    // Checked before the relaunch as well, so a tree built wrongly is not mistaken for one
    // restored wrongly.
    ASSERT_EQ(layout(), GetParam().layout);
    const QList<TabData> before = store->tabs();

    relaunch();
    EXPECT_EQ(layout(), GetParam().layout);
    for (const TabData &tab : before) {
        ASSERT_NE(view(tab.id), nullptr) << qPrintable(tab.name);
        EXPECT_EQ(view(tab.id)->text(), tab.content);
        // The first tab's cursor was never moved, so it comes back at 0; the tabs made by
        // splitting were left at 2.
        const qint64 cursor = tab.id == first.id ? 0 : 2;
        EXPECT_EQ(view(tab.id)->selectedRange(), (TextRange{cursor, 0})) << qPrintable(tab.name);
    }
}

const RoundTrip kRoundTrips[] = {
    {"OnePane", {}, QStringLiteral("P0*")},
    {"SplitRight", {{0, KitOrientation::Horizontal}}, QStringLiteral("H0.30[P0* | P1 text*]")},
    {"SplitDown", {{0, KitOrientation::Vertical}}, QStringLiteral("V0.30[P0* | P1 text*]")},
    {"RightThenTheRightPaneDown", {{0, KitOrientation::Horizontal}, {1, KitOrientation::Vertical}},
     QStringLiteral("H0.30[P0* | V0.50[P1 text* | P2 text*]]")},
    {"RightThenTheLeftPaneDown", {{0, KitOrientation::Horizontal}, {0, KitOrientation::Vertical}},
     QStringLiteral("H0.30[V0.40[P0* | P2 text*] | P1 text*]")},
    {"FourPanesTwoDeep",
     {{0, KitOrientation::Vertical}, {0, KitOrientation::Horizontal}, {2, KitOrientation::Horizontal}},
     QStringLiteral("V0.30[H0.40[P0* | P2 text*] | H0.50[P1 text* | P3 text*]]")},
};

INSTANTIATE_TEST_SUITE_P(Splits, LayoutRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
