#include "model/LayoutNode.h"

#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/JsonReader.h"

namespace quillet {

namespace {

const QString kPane = QStringLiteral("pane");
const QString kSplit = QStringLiteral("split");
const QString kPayload = QStringLiteral("_0");

} // namespace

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

QJsonObject LayoutNode::toJson() const
{
    if (const auto *split = splitData())
        return {{kSplit, QJsonObject{{kPayload, split->toJson()}}}};
    return {{kPane, QJsonObject{{kPayload, paneData()->toJson()}}}};
}

LayoutNode LayoutNode::fromJson(JsonReader &reader)
{
    // Keys holding null count as present, as a typed decoder lists them.
    const bool hasPane = reader.object().contains(kPane);
    const bool hasSplit = reader.object().contains(kSplit);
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
    const auto *otherSplit = other.splitData();
    return otherSplit && *splitData() == *otherSplit;
}

} // namespace quillet
