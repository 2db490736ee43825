/*
 * Lays out cards in wrapping rows of equal cells and hands key presses and width changes to
 * callbacks set by the owner. A resize runs the list's own handling first and then onWidthChanged,
 * so the owner can read layoutWidth() and answer with setCardSize(). Keys go to keyHandler first,
 * and moveCursor() keeps the list from moving its current item.
 */
#include "clipboard/tab/ClipboardGridView.h"

#include "clipboard/tab/ClipboardCardMetrics.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace quillet {

ClipboardGridView::ClipboardGridView(QWidget *parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setDragEnabled(false);
    setViewportMargins(kMargin, kMargin, kMargin, kMargin);
}

void ClipboardGridView::setCardSize(const QSize &size)
{
    const QSize cell = size + QSize(ClipboardCardMetrics::kSpacing, ClipboardCardMetrics::kSpacing);
    // An unchanged size stops here, so repeated width reports cost no new layout.
    if (gridSize() == cell)
        return;
    setGridSize(cell);
    doItemsLayout();
}

void ClipboardGridView::keyPressEvent(QKeyEvent *event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        // Ignored, these keys travel on to the parent widget instead of reaching QListView's own
        // handling.
        event->ignore();
        return;
    default:
        // Typing in the grid selects nothing by name; the search field is for that.
        QWidget::keyPressEvent(event);
    }
}

int ClipboardGridView::layoutWidth() const
{
    const bool overlaps = style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, verticalScrollBar());
    // Room for the bar is taken off even while it is hidden, so its appearance does not change the
    // result: 800 less a 15-pixel bar gives 785.
    const int scrollBar = overlaps ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return std::max(0, maximumViewportSize().width() - scrollBar);
}

QModelIndex ClipboardGridView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex();
}

void ClipboardGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (onWidthChanged)
        onWidthChanged();
}

} // namespace quillet
