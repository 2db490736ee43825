/*
 * Replays a saved layout into the kit in passes that build on one another. restoreNode() splits
 * and fills panes, noting saved selections in m_selections; tabs the layout missed follow, then
 * the selections are applied, and the divider positions come last from a scheduled call. Every tab
 * passes through openTab(), which fills m_maps and notes the latest tab of each pane in
 * m_lastOpened. Without a layout, only the opening and the fallback selection run.
 */
#include "workspace/SessionRestorer.h"

#include "model/LayoutNode.h"
#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "model/TabStore.h"
#include "platform/kit/KitController.h"
#include "platform/scheduling/Scheduler.h"
#include "workspace/EditorState.h"

#include <QPointer>

namespace quillet {

SessionRestorer::SessionRestorer(KitController &controller, const TabStore &tabStore, EditorFactory createEditorState,
                                 Scheduler &scheduler)
    : m_controller(controller)
    , m_tabStore(tabStore)
    , m_createEditorState(std::move(createEditorState))
    , m_scheduler(scheduler)
{
}

EditorTabMaps SessionRestorer::restore()
{
    // The working state is cleared first, so a repeated restore does not mix in panes or tabs of
    // an earlier one.
    m_maps = {};
    m_selections.clear();
    m_lastOpened.clear();
    m_tabsByID.clear();
    // A later record with the same id replaces an earlier one.
    for (const TabData &tab : m_tabStore.tabs())
        m_tabsByID.insert(tab.id, &tab);

    if (const std::optional<LayoutNode> &layout = m_tabStore.savedLayout())
        restoreLayoutTree(*layout);
    else
        restoreFlatLayout();
    return std::move(m_maps);
}

std::optional<KitTabID> SessionRestorer::openTab(KitController &controller, EditorTabMaps &maps, const TabData &tab,
                                                 std::optional<KitPaneID> pane, bool select,
                                                 const EditorFactory &createEditorState)
{
    KitNewTab newTab(tab.name);
    newTab.isDirty = tab.isDirty;
    newTab.isPinned = tab.isPinned;
    newTab.pane = pane;
    newTab.select = select;
    const std::optional<KitTabID> kitID = controller.createTab(newTab);
    // The factory runs only once the kit has made the tab, so a refused tab builds no editor and
    // enters no map. The factory must not be an empty function, as calling one throws.
    if (kitID)
        maps.insert(tab.id, *kitID, createEditorState(tab));
    return kitID;
}

void SessionRestorer::openTab(const TabData &tab, std::optional<KitPaneID> pane)
{
    // Added behind the tab in front: bringing each to the front in turn costs a layout of the
    // tab bar per tab. Each pane shows its last one at the end, unless it saved a selection.
    const std::optional<KitTabID> kitID = openTab(m_controller, m_maps, tab, pane, false, m_createEditorState);
    // Asks the kit where the tab landed, because the pane is unset for tabs the layout does not
    // list. Later tabs overwrite the entry, so opening A, B and C in one pane leaves C.
    if (const std::optional<KitPaneID> shownIn = kitID ? m_controller.paneOf(*kitID) : std::nullopt)
        m_lastOpened.insert(*shownIn, *kitID);
}

void SessionRestorer::selectLastOpenedTabs(const QSet<KitPaneID> &except)
{
    for (auto it = m_lastOpened.cbegin(); it != m_lastOpened.cend(); ++it) {
        if (!except.contains(it.key()))
            m_controller.selectTab(it.value(), KitFocus::Keep);
    }
}

void SessionRestorer::restoreLayoutTree(const LayoutNode &layout)
{
    const KitPaneID root = m_controller.focusedPane();
    // Without a pane to start from nothing is opened, and the returned maps are empty.
    if (root.isNull() || m_controller.panes().isEmpty())
        return;
    restoreNode(layout, root);

    // Must follow restoreNode(): a tab is recognised as unplaced by its absence from the map that
    // the walk fills.
    for (const TabData &tab : m_tabStore.tabs()) {
        if (!m_maps.tabIDMap.contains(tab.id))
            openTab(tab, std::nullopt);
    }
    // Each pane shows its saved tab, else its last one; the keyboard stays where the
    // coordinator puts it.
    QSet<KitPaneID> selected;
    // A saved selection counts only if its tab was really opened. Otherwise its pane stays out of
    // the set and falls back to its last opened tab.
    for (const auto &[pane, tabID] : std::as_const(m_selections)) {
        if (const auto it = m_maps.tabIDMap.constFind(tabID); it != m_maps.tabIDMap.cend())
            selected.insert(pane);
    }
    selectLastOpenedTabs(selected);
    for (const auto &[pane, tabID] : std::as_const(m_selections)) {
        if (const auto it = m_maps.tabIDMap.constFind(tabID); it != m_maps.tabIDMap.cend())
            m_controller.selectTab(*it, KitFocus::Keep);
    }

    QPointer<KitController> controller(&m_controller);
    // The layout is captured by value and the snapshot is taken when the call runs, so neither
    // depends on this restorer still existing. The guarded pointer covers a controller destroyed
    // in the meantime.
    m_scheduler.after(Seconds(0), &m_controller, [controller, layout] {
        if (controller)
            applyDividerPositions(*controller, layout, controller->treeSnapshot());
    });
}

void SessionRestorer::restoreNode(const LayoutNode &node, KitPaneID pane)
{
    if (const PaneNodeData *data = node.paneData()) {
        for (const QUuid &id : data->tabIDs) {
            // Ids the store no longer has are skipped, so a pane can end up with fewer tabs than
            // were saved, or none.
            if (const TabData *tab = m_tabsByID.value(id))
                openTab(*tab, pane);
        }
        if (data->selectedTabID)
            m_selections.append({pane, *data->selectedTabID});
        return;
    }
    const SplitNodeData *split = node.splitData();
    // Any orientation other than exactly "vertical" becomes horizontal.
    const KitOrientation orientation = split->orientation == QLatin1String("vertical") ? KitOrientation::Vertical
                                                                                      : KitOrientation::Horizontal;
    // Split before filling the first side, so a first side that is itself a split keeps its place.
    const std::optional<KitPaneID> newPane = m_controller.splitPane(pane, orientation);
    restoreNode(split->first, pane);
    // If the kit refuses the split, the second side's tabs join the first side's pane instead of
    // being lost.
    restoreNode(split->second, newPane.value_or(pane));
}

void SessionRestorer::restoreFlatLayout()
{
    for (const TabData &tab : m_tabStore.tabs())
        openTab(tab, std::nullopt);
    selectLastOpenedTabs({});
}

// Splits are matched by their place in the tree, not by id, since the rebuilt ones need not carry
// saved ids. Where a saved split meets a single pane, as after a refused split, that branch ends
// and its sibling still gets its positions.
void SessionRestorer::applyDividerPositions(KitController &controller, const LayoutNode &saved, const KitTreeNode &snapshot)
{
    const SplitNodeData *savedSplit = saved.splitData();
    const KitSplitNode *split = snapshot.split();
    if (!savedSplit || !split)
        return;
    // A split with a null id cannot be addressed, but its children are still visited.
    if (!split->id.isNull())
        controller.setDividerPosition(split->id, savedSplit->dividerPosition);
    if (split->first)
        applyDividerPositions(controller, savedSplit->first, *split->first);
    if (split->second)
        applyDividerPositions(controller, savedSplit->second, *split->second);
}

} // namespace quillet
