/*
 * Keeps store IDs and kit IDs mapped both ways, with each tab's state under its kit ID; insert and
 * remove change the three maps together.
 */
#include "editor/EditorTabMaps.h"

#include "editor/EditorState.h"

namespace quillet {

void EditorTabMaps::insert(const QUuid &storeID, KitTabID kitID, std::shared_ptr<EditorState> state)
{
    tabIDMap.insert(storeID, kitID);
    reverseMap.insert(kitID, storeID);
    editorStates.insert(kitID, std::move(state));
}

std::shared_ptr<EditorState> EditorTabMaps::remove(KitTabID kitID)
{
    std::shared_ptr<EditorState> state = editorStates.take(kitID);
    const auto it = reverseMap.constFind(kitID);
    if (it != reverseMap.cend()) {
        // Goes before the erase, because the iterator supplies the key.
        tabIDMap.remove(*it);
        reverseMap.erase(it);
    }
    return state;
}

bool EditorTabMaps::isConsistent() const
{
    // Two store IDs sharing a kit ID give sizes 2 and 1, which fails here before the pairs are
    // compared.
    if (tabIDMap.size() != reverseMap.size() || editorStates.size() != reverseMap.size())
        return false;
    for (auto it = tabIDMap.cbegin(); it != tabIDMap.cend(); ++it) {
        if (reverseMap.value(it.value()) != it.key())
            return false;
        const auto state = editorStates.constFind(it.value());
        if (state == editorStates.cend() || !*state)
            return false;
    }
    return true;
}

} // namespace quillet
