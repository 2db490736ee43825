#pragma once

#include "model/LayoutNode.h"

#include <QString>

namespace quillet {

class JsonReader;
class JsonWriter;

// A split of the saved layout: "horizontal" puts the children side by side (split right),
// "vertical" stacks them (split down).
struct SplitNodeData
{
    // Written in place of a divider position that is not a finite number, which JSON cannot hold.
    static constexpr double kFallbackDividerPosition = 0.5;

    QString orientation;
    double dividerPosition = kFallbackDividerPosition;
    LayoutNode first;
    LayoutNode second;

    void writeJson(JsonWriter &writer) const;
    static SplitNodeData fromJson(JsonReader &reader);

    // Divider positions compare as doubles, so a NaN never equals anything.
    bool operator==(const SplitNodeData &) const = default;
};

} // namespace quillet
