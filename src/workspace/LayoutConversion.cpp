/*
 * Turns the kit's pane tree into a saved layout by recursion from the leaves up. The controller
 * overload inverts the id map and takes a snapshot, then the snapshot overload does the work. Each
 * call answers none for a subtree with nothing to keep, and its caller uses that to collapse the
 * split above.
 */
#include "workspace/LayoutConversion.h"

#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/kit/KitController.h"
#include "platform/kit/KitTreeNode.h"

namespace quillet::LayoutConversion {

std::optional<LayoutNode> layoutNode(const KitController &controller, const QHash<QUuid, KitTabID> &tabIDMap,
                                     const std::optional<KitTabID> &clipboardTabID)
{
    // The walk starts from kit ids, so one inversion here spares a search through the whole map
    // for each tab.
    QHash<KitTabID, QUuid> storeIDs;
    storeIDs.reserve(tabIDMap.size());
    for (auto it = tabIDMap.cbegin(); it != tabIDMap.cend(); ++it)
        storeIDs.insert(it.value(), it.key());
    return layoutNode(controller.treeSnapshot(), storeIDs, clipboardTabID);
}

std::optional<LayoutNode> layoutNode(const KitTreeNode &node, const QHash<KitTabID, QUuid> &storeIDs,
                                     const std::optional<KitTabID> &clipboardTabID)
{
    if (const KitPaneNode *pane = node.pane()) {
        PaneNodeData data;
        for (const KitTab &tab : pane->tabs) {
            if (const auto it = storeIDs.constFind(tab.id); it != storeIDs.cend())
                data.tabIDs.append(*it);
            else if (clipboardTabID && tab.id == *clipboardTabID)
                data.hasClipboard = true;
        }
        if (data.tabIDs.isEmpty() && !data.hasClipboard)
            return std::nullopt;
        // The selection stays unset when the pane shows a tab without a store id, such as the
        // clipboard tab.
        if (pane->selectedTab) {
            if (const auto it = storeIDs.constFind(*pane->selectedTab); it != storeIDs.cend())
                data.selectedTabID = *it;
        }
        return LayoutNode::pane(std::move(data));
    }
    const KitSplitNode *split = node.split();
    if (!split)
        return std::nullopt;
    // A missing child counts as an empty side.
    std::optional<LayoutNode> first = split->first ? layoutNode(*split->first, storeIDs, clipboardTabID) : std::nullopt;
    std::optional<LayoutNode> second = split->second ? layoutNode(*split->second, storeIDs, clipboardTabID) : std::nullopt;
    if (first && second) {
        SplitNodeData data;
        data.orientation = kitOrientationName(split->orientation);
        data.dividerPosition = split->dividerPosition;
        data.first = std::move(*first);
        data.second = std::move(*second);
        return LayoutNode::split(std::move(data));
    }
    // With an empty first side and two tabs in the second, the result is the second pane itself,
    // and the split's orientation and divider position are dropped. With both sides empty, second
    // is none as well.
    return first ? first : second;
}

} // namespace quillet::LayoutConversion
