#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitOrientation.h"
#include "platform/kit/KitTab.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quillet {

class KitTreeNode;

// A pane of the snapshot: its tabs in tab-bar order and its selected tab.
struct KitPaneNode
{
    KitPaneID id;
    QList<KitTab> tabs;
    std::optional<KitTabID> selectedTab;
};

// A split of the snapshot. The divider position is the first side's share of the split's
// length, from 0 to 1.
struct KitSplitNode
{
    KitSplitID id;
    KitOrientation orientation = KitOrientation::Horizontal;
    double dividerPosition = 0.5;
    std::shared_ptr<const KitTreeNode> first;
    std::shared_ptr<const KitTreeNode> second;
};

// A snapshot of the kit's pane tree (KitController::treeSnapshot): a pane or a split of two
// nodes. It is a value: later changes of the kit do not reach it.
class KitTreeNode
{
public:
    explicit KitTreeNode(KitPaneNode pane)
        : m_node(std::move(pane))
    {
    }
    explicit KitTreeNode(KitSplitNode split)
        : m_node(std::move(split))
    {
    }

    // The pane or split this node is; null when it is the other kind.
    const KitPaneNode *pane() const { return std::get_if<KitPaneNode>(&m_node); }
    const KitSplitNode *split() const { return std::get_if<KitSplitNode>(&m_node); }

private:
    std::variant<KitPaneNode, KitSplitNode> m_node;
};

} // namespace quillet
