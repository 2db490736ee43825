#pragma once

#include <QList>
#include <QUuid>

#include <optional>

namespace quillet {

class JsonReader;
class JsonWriter;

// One pane of the saved layout: its tabs in tab-bar order and its selected tab. The clipboard
// tab is never listed; `hasClipboard` stands for it.
struct PaneNodeData
{
    QList<QUuid> tabIDs;
    std::optional<QUuid> selectedTabID;
    bool hasClipboard = false;

    void writeJson(JsonWriter &writer) const;
    static PaneNodeData fromJson(JsonReader &reader);

    bool operator==(const PaneNodeData &) const = default;
};

} // namespace quillet
