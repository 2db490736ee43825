#pragma once

#include <memory>
#include <optional>
#include <variant>

namespace quillet {

class JsonReader;
class JsonWriter;
struct PaneNodeData;
struct SplitNodeData;

// A node of the saved pane tree: a pane with its tabs, or a split with two children. Nodes are
// immutable values that share their payload when copied.
//
// JSON form: an object with the single key "pane" or "split", whose value is an object with the
// single key "_0" holding the payload.
class LayoutNode
{
public:
    // An empty pane.
    LayoutNode();
    static LayoutNode pane(PaneNodeData data);
    static LayoutNode split(SplitNodeData data);

    bool isPane() const { return std::holds_alternative<PanePtr>(m_payload); }
    bool isSplit() const { return std::holds_alternative<SplitPtr>(m_payload); }
    // The payload of the node's own case, else nullptr.
    const PaneNodeData *paneData() const;
    const SplitNodeData *splitData() const;

    // The number of panes in the tree.
    int paneCount() const;
    // The position of the first pane marked as holding the clipboard tab, counting panes depth
    // first (first child before second) from `start`; none when no pane is marked.
    std::optional<int> clipboardPaneIndex(int start = 0) const;

    void writeJson(JsonWriter &writer) const;
    // Fails the reader unless exactly one of "pane" and "split" is present; other keys are ignored.
    static LayoutNode fromJson(JsonReader &reader);

    // Same case with equal payloads, compared recursively.
    bool operator==(const LayoutNode &other) const;

private:
    using PanePtr = std::shared_ptr<const PaneNodeData>;
    using SplitPtr = std::shared_ptr<const SplitNodeData>;

    std::variant<PanePtr, SplitPtr> m_payload;
};

} // namespace quillet
