#pragma once

#include "platform/kit/KitIdentifier.h"

#include <QHash>
#include <QUuid>

#include <memory>

namespace quillet {

class EditorState;

// The editor's two ids of every text tab, the tab store's and the kit's, with the tab's editor
// once it has one: a restored tab gets its editor when it is first shown. The id maps change
// together, so each text tab has an entry in both or in neither, and only such a tab has an
// editor.
struct EditorTabMaps
{
    QHash<QUuid, KitTabID> tabIDMap;
    QHash<KitTabID, QUuid> reverseMap;
    QHash<KitTabID, std::shared_ptr<EditorState>> editorStates;

    // A null state enters the ids only.
    void insert(const QUuid &storeID, KitTabID kitID, std::shared_ptr<EditorState> state);
    // Removes the kit tab's entries and hands back its editor, if it had one.
    std::shared_ptr<EditorState> remove(KitTabID kitID);
    bool isEmpty() const { return reverseMap.isEmpty(); }
    // The id maps are inverse to each other and every editor belongs to a tab in them.
    bool isConsistent() const;
};

} // namespace quillet
