/*
 * Implements the saved pane tree as a variant of two shared pointers to const payloads, so copying
 * a node copies a pointer and not the subtree. The recursive methods ask splitData() first,
 * descend into both children when it answers, and otherwise treat the node as a pane, which ends
 * the recursion. JSON reading records failures in the reader, so its caller has to check that
 * before using the node.
 */
#include "model/LayoutNode.h"

#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

namespace {

constexpr QStringView kPane = u"pane";
constexpr QStringView kSplit = u"split";
constexpr QStringView kPayload = u"_0";

} // namespace

// Even an empty node gets a payload: the other methods take a null splitData() as proof that
// paneData() can be dereferenced.
LayoutNode::LayoutNode()
    : m_payload(std::make_shared<const PaneNodeData>())
{
}

LayoutNode LayoutNode::pane(PaneNodeData data)
{
    LayoutNode node;
    node.m_payload = std::make_shared<const PaneNodeData>(std::move(data));
    return node;
}

LayoutNode LayoutNode::split(SplitNodeData data)
{
    LayoutNode node;
    node.m_payload = std::make_shared<const SplitNodeData>(std::move(data));
    return node;
}

const PaneNodeData *LayoutNode::paneData() const
{
    const auto *pane = std::get_if<PanePtr>(&m_payload);
    return pane ? pane->get() : nullptr;
}

const SplitNodeData *LayoutNode::splitData() const
{
    const auto *split = std::get_if<SplitPtr>(&m_payload);
    return split ? split->get() : nullptr;
}

int LayoutNode::paneCount() const
{
    if (const auto *split = splitData())
        return split->first.paneCount() + split->second.paneCount();
    return 1;
}

std::optional<int> LayoutNode::clipboardPaneIndex(int start) const
{
    if (const auto *split = splitData()) {
        if (const std::optional<int> index = split->first.clipboardPaneIndex(start))
            return index;
        // Panes of the first child take the numbers from `start`, so the second child begins after
        // all of them. With start 0 and two unmarked panes in the first child, a marked pane as
        // second child gets index 2.
        return split->second.clipboardPaneIndex(start + split->first.paneCount());
    }
    return paneData()->hasClipboard ? std::optional<int>(start) : std::nullopt;
}

void LayoutNode::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(isSplit() ? kSplit : kPane);
    writer.beginObject();
    writer.key(kPayload);
    if (const auto *split = splitData())
        split->writeJson(writer);
    else
        paneData()->writeJson(writer);
    writer.endObject();
    writer.endObject();
}

LayoutNode LayoutNode::fromJson(JsonReader &reader)
{
    // Keys holding null count as present, as a typed decoder lists them.
    const bool hasPane = reader.hasKey(kPane);
    const bool hasSplit = reader.hasKey(kSplit);
    // Equal flags mean that both keys are there or neither is. The empty pane returned then is
    // only a placeholder beside the recorded failure.
    if (hasPane == hasSplit) {
        reader.fail(QStringLiteral("Invalid number of keys found, expected one. (LayoutNode at \"%1\")")
                        .arg(reader.pathOf(QString())));
        return {};
    }
    JsonReader payload = reader.nested(hasPane ? kPane : kSplit).nested(kPayload);
    if (hasPane)
        return pane(PaneNodeData::fromJson(payload));
    return split(SplitNodeData::fromJson(payload));
}

bool LayoutNode::operator==(const LayoutNode &other) const
{
    if (const auto *pane = paneData()) {
        const auto *otherPane = other.paneData();
        return otherPane && *pane == *otherPane;
    }
    // This node is a split here, so a pane on the other side leaves otherSplit null and the nodes
    // unequal.
    const auto *otherSplit = other.splitData();
    return otherSplit && *splitData() == *otherSplit;
}

} // namespace quillet
