#include "model/SplitNodeData.h"

#include "platform/JsonReader.h"

#include <cmath>

namespace quillet {

namespace {

const QString kOrientation = QStringLiteral("orientation");
const QString kDividerPosition = QStringLiteral("dividerPosition");
const QString kFirst = QStringLiteral("first");
const QString kSecond = QStringLiteral("second");

} // namespace

QJsonObject SplitNodeData::toJson() const
{
    // A NaN or an infinity would be written as null and make the whole session unreadable.
    const double position = std::isfinite(dividerPosition) ? dividerPosition : kFallbackDividerPosition;
    return {
        {kOrientation, orientation},
        {kDividerPosition, position},
        {kFirst, first.toJson()},
        {kSecond, second.toJson()},
    };
}

SplitNodeData SplitNodeData::fromJson(JsonReader &reader)
{
    SplitNodeData split;
    split.orientation = reader.string(kOrientation);
    split.dividerPosition = reader.number(kDividerPosition);
    JsonReader first = reader.nested(kFirst);
    split.first = LayoutNode::fromJson(first);
    JsonReader second = reader.nested(kSecond);
    split.second = LayoutNode::fromJson(second);
    return split;
}

} // namespace quillet
