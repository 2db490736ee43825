/*
 * Turns the menus' numeric find tags into calls on the view's find bar, which is built on first
 * demand and then reused. Each command but hiding goes through ensureFindBar(), which creates the
 * bar, offers it to the placeFindBar callback and otherwise lays it over the text. The searching
 * itself happens in the bar, which works on this view's text and selection.
 */
#include "editor/view/EditorTextView.h"

#include "editor/view/FindBar.h"

namespace quillet {

namespace {

// The desktop's text-finder actions, as the find commands of the menus send them.
enum FindPanelAction : int {
    kShowFindInterface = 1,
    kNextMatch = 2,
    kPreviousMatch = 3,
    kSetSearchString = 7,
    kHideFindInterface = 11,
    kShowReplaceInterface = 12,
};

} // namespace

void EditorTextView::performFindPanelAction(int tag)
{
    switch (tag) {
    case kShowFindInterface:
        ensureFindBar().showFind(false);
        break;
    case kShowReplaceInterface:
        ensureFindBar().showFind(true);
        break;
    case kNextMatch:
        ensureFindBar().findNext();
        break;
    case kPreviousMatch:
        ensureFindBar().findPrevious();
        break;
    case kSetSearchString:
        ensureFindBar().useSelectionForFind();
        break;
    case kHideFindInterface:
        // Hiding must not build a bar merely to hide it, so this case tests the pointer instead of
        // calling ensureFindBar().
        if (m_findBar)
            m_findBar->hideBar();
        break;
    default:
        break;
    }
}

bool EditorTextView::isFindBarVisible() const
{
    return m_findBar && !m_findBar->isHidden();
}

FindBar &EditorTextView::ensureFindBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(*this);
        if (placeFindBar)
            placeFindBar(m_findBar);
        // The callback adopts the bar by giving it a parent. Without one it would be a separate
        // window, so the view becomes its parent.
        if (!m_findBar->parentWidget()) {
            m_findBar->setParent(this);
            m_findBar->hide();
            placeFindBarOverText();
        }
    }
    return *m_findBar;
}

void EditorTextView::placeFindBarOverText()
{
    // A bar placed elsewhere belongs to that parent's layout and is left alone. The height is
    // asked for the current width because the bar's rows wrap.
    if (m_findBar && m_findBar->parentWidget() == this)
        m_findBar->setGeometry(0, 0, width(), m_findBar->heightForWidth(width()));
}

} // namespace quillet
