#pragma once

#include "platform/kit/KitIdentifier.h"

#include <QHash>
#include <QUuid>

#include <memory>

namespace quillet {

class EditorState;

// The editor's two ids of every text tab, the tab store's and the kit's, with the tab's editor.
// The three maps change together, so each text tab has an entry in all of them or in none.
struct EditorTabMaps
{
    QHash<QUuid, KitTabID> tabIDMap;
    QHash<KitTabID, QUuid> reverseMap;
    QHash<KitTabID, std::shared_ptr<EditorState>> editorStates;

    void insert(const QUuid &storeID, KitTabID kitID, std::shared_ptr<EditorState> state);
    // Removes the kit tab's entries and hands back its editor, if it had one.
    std::shared_ptr<EditorState> remove(KitTabID kitID);
    bool isEmpty() const { return reverseMap.isEmpty(); }
    // The maps are inverse to each other and every kit tab in them has an editor.
    bool isConsistent() const;
};

} // namespace quillet
