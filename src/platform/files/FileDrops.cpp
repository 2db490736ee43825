/*
 * Reduces dragged data to its local files and answers drags and drops by whether any are left.
 * Hovering and dropping use the same filter, so both judge the same data alike. An accepted drop
 * is then announced once, with the whole filtered list.
 */
#include "platform/files/FileDrops.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"

#include <QDropEvent>
#include <QMimeData>

namespace quillet {

QList<QUrl> FileDrops::fileURLs(const QMimeData *mime)
{
    QList<QUrl> files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls()) {
        // A mixed drag still counts as carrying files: its web addresses are left out and the rest
        // is taken.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

void FileDrops::post(NotificationCenter &notifications, const QList<QUrl> &urls)
{
    notifications.post(notifications::editorTextViewFileDrop, nullptr, {{QStringLiteral("urls"), QVariant::fromValue(urls)}});
}

void FileDrops::answerDrag(QDragMoveEvent *event)
{
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Set explicitly, because a source told that its files were moved may delete the originals.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool FileDrops::performDrop(QDropEvent *event, NotificationCenter &notifications)
{
    const QList<QUrl> files = fileURLs(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    post(notifications, files);
    return true;
}

} // namespace quillet
