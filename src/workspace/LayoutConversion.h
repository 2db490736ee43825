#pragma once

#include "model/LayoutNode.h"
#include "platform/kit/KitIdentifier.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace quillet {

class KitController;
class KitTreeNode;

// The kit's live pane tree as the session's layout, keyed by the tab store's ids. Tabs the
// editor does not know are left out, the clipboard tab among them: its pane is marked
// `hasClipboard` instead. A pane left with nothing disappears, and a split with one empty side
// gives way to its other side; none when nothing is left at all.
namespace LayoutConversion {

std::optional<LayoutNode> layoutNode(const KitController &controller, const QHash<QUuid, KitTabID> &tabIDMap,
                                     const std::optional<KitTabID> &clipboardTabID);
// The same over a snapshot; storeIDs maps the kit's tab ids to the tab store's.
std::optional<LayoutNode> layoutNode(const KitTreeNode &node, const QHash<KitTabID, QUuid> &storeIDs,
                                     const std::optional<KitTabID> &clipboardTabID);

} // namespace LayoutConversion

} // namespace quillet
