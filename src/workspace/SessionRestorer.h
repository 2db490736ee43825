#pragma once

#include "platform/kit/KitIdentifier.h"
#include "workspace/EditorTabMaps.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class EditorState;
class KitController;
class KitTreeNode;
class LayoutNode;
class Scheduler;
class TabStore;
struct TabData;

// Rebuilds the session's panes, splits and tabs in the kit at launch, each with the editor the
// factory makes for it (none when it answers null), and hands back the editor's maps of them.
//
// With a saved layout, the kit's focused pane becomes the layout's root and is split as the
// layout says; each pane gets the tabs listed for it that the store still has, and its saved
// selection (without moving the keyboard focus). Stored tabs the layout does not list go to the
// focused pane afterwards. One event-loop turn later the splits take their saved divider
// positions. Without a layout, every tab goes into the one pane in store order.
class SessionRestorer final
{
public:
    using EditorFactory = std::function<std::shared_ptr<EditorState>(const TabData &)>;

    SessionRestorer(KitController &controller, const TabStore &tabStore, EditorFactory createEditorState,
                    Scheduler &scheduler);

    EditorTabMaps restore();

    // Creates the kit tab of a stored tab (in the pane, else the focused one) with its editor
    // and enters both into the maps; none when the kit creates no tab.
    static std::optional<KitTabID> openTab(KitController &controller, EditorTabMaps &maps, const TabData &tab,
                                           std::optional<KitPaneID> pane, bool select, const EditorFactory &createEditorState);
    // Gives each split of the snapshot the saved divider position, walking both trees together
    // while both have a split at the same place.
    static void applyDividerPositions(KitController &controller, const LayoutNode &saved, const KitTreeNode &snapshot);

private:
    void restoreLayoutTree(const LayoutNode &layout);
    void restoreNode(const LayoutNode &node, KitPaneID pane);
    void restoreFlatLayout();
    void openTab(const TabData &tab, std::optional<KitPaneID> pane);
    void selectLastOpenedTabs(const QSet<KitPaneID> &except);

    KitController &m_controller;
    const TabStore &m_tabStore;
    EditorFactory m_createEditorState;
    Scheduler &m_scheduler;
    QHash<QUuid, const TabData *> m_tabsByID;
    QList<QPair<KitPaneID, QUuid>> m_selections;
    QHash<KitPaneID, KitTabID> m_lastOpened;
    EditorTabMaps m_maps;
};

} // namespace quillet
