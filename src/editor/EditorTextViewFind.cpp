/*
 * The find panel hooks do nothing here and report no bar.
 */
#include "editor/EditorTextView.h"

namespace quillet {

void EditorTextView::performFindPanelAction(int tag)
{
    Q_UNUSED(tag);
}

bool EditorTextView::isFindBarVisible() const
{
    return false;
}

} // namespace quillet
