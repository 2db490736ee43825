// The text view's find bar.
#include "editor/EditorTextView.h"

namespace quillet {

void EditorTextView::performFindPanelAction(int tag)
{
    // The find bar is not built yet: its commands have nothing to act on.
    Q_UNUSED(tag);
}

bool EditorTextView::isFindBarVisible() const
{
    return false;
}

} // namespace quillet
