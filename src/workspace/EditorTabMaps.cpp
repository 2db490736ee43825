/*
 * Keeps two id hashes as mirror images and hangs the editors off the kit's id, so insert() and
 * remove() touch all three together.
 */
#include "workspace/EditorTabMaps.h"

#include "workspace/EditorState.h"

namespace quillet {

void EditorTabMaps::insert(const QUuid &storeID, KitTabID kitID, std::shared_ptr<EditorState> state)
{
    tabIDMap.insert(storeID, kitID);
    reverseMap.insert(kitID, storeID);
    // Entering a tab again with a null state drops the editor held for it, so editorStates never
    // stores a null pointer.
    if (state)
        editorStates.insert(kitID, std::move(state));
    else
        editorStates.remove(kitID);
}

std::shared_ptr<EditorState> EditorTabMaps::remove(KitTabID kitID)
{
    // Taken out before the ids, so an editor is handed back even if its id entry is missing; an
    // unknown tab gives null.
    std::shared_ptr<EditorState> state = editorStates.take(kitID);
    const auto it = reverseMap.constFind(kitID);
    if (it != reverseMap.cend()) {
        tabIDMap.remove(*it);
        reverseMap.erase(it);
    }
    return state;
}

bool EditorTabMaps::isConsistent() const
{
    // Equal sizes matter: the loop below checks only forward entries, so a leftover reverse entry
    // shows up only here.
    if (tabIDMap.size() != reverseMap.size())
        return false;
    for (auto it = tabIDMap.cbegin(); it != tabIDMap.cend(); ++it) {
        if (reverseMap.value(it.value()) != it.key())
            return false;
    }
    for (auto it = editorStates.cbegin(); it != editorStates.cend(); ++it) {
        if (!it.value() || !reverseMap.contains(it.key()))
            return false;
    }
    return true;
}

} // namespace quillet
