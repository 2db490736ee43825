/*
 * Writes a split of the layout to JSON and reads it back. Each child goes through LayoutNode, so
 * nested splits follow by recursion, and both directions share the key constants.
 */
#include "model/SplitNodeData.h"

#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

#include <cmath>

namespace quillet {

namespace {

constexpr QStringView kOrientation = u"orientation";
constexpr QStringView kDividerPosition = u"dividerPosition";
constexpr QStringView kFirst = u"first";
constexpr QStringView kSecond = u"second";

} // namespace

void SplitNodeData::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(kOrientation);
    writer.string(orientation);
    // A NaN or an infinity cannot be written as a number and would make the session unreadable.
    writer.key(kDividerPosition);
    writer.number(std::isfinite(dividerPosition) ? dividerPosition : kFallbackDividerPosition);
    writer.key(kFirst);
    first.writeJson(writer);
    writer.key(kSecond);
    second.writeJson(writer);
    writer.endObject();
}

// Checks no failure itself: the result counts only while the reader is still ok. The orientation
// is taken as it stands, without a test for the two known words.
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
