#pragma once

#include <QList>
#include <QUrl>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace quillet {

class NotificationCenter;

// Files and folders dragged onto the editor: every view that takes them announces them the
// same way, with "editorTextViewFileDrop", and the editor opens them as tabs.
class FileDrops final
{
public:
    FileDrops() = delete;

    // The local file and folder URLs of dragged data, in its order; empty for text, web
    // addresses and anything else.
    static QList<QUrl> fileURLs(const QMimeData *mime);
    // Posts "editorTextViewFileDrop" with no sender and the URLs under "urls".
    static void post(NotificationCenter &notifications, const QList<QUrl> &urls);

    // A view's answer to a drag entering or moving over it: a copy when it carries files,
    // refused otherwise.
    static void answerDrag(QDragMoveEvent *event);
    // Takes a drop that carries files and posts them; refuses any other. Answers whether it
    // took the drop.
    static bool performDrop(QDropEvent *event, NotificationCenter &notifications);
};

} // namespace quillet
