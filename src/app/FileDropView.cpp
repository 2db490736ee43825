/*
 * Lets a container that is filled by its content view take file drops: FileDrops answers each drag
 * event and carries out the drop with the notification center given here.
 */
#include "app/FileDropView.h"

#include "platform/files/FileDrops.h"

#include <QDropEvent>
#include <QVBoxLayout>

namespace quillet {

FileDropView::FileDropView(NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent)
    , m_notifications(notifications)
{
    // Qt sends no drag or drop events to a widget without this.
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void FileDropView::setContentView(QWidget *view)
{
    layout()->addWidget(view);
}

void FileDropView::dragEnterEvent(QDragEnterEvent *event)
{
    FileDrops::answerDrag(event);
}

void FileDropView::dragMoveEvent(QDragMoveEvent *event)
{
    FileDrops::answerDrag(event);
}

void FileDropView::dropEvent(QDropEvent *event)
{
    FileDrops::performDrop(event, m_notifications);
}

} // namespace quillet
