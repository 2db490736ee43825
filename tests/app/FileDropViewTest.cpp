// Files dropped on the editor window.
#include "app/FileDropView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class FileDropViewTest : public ::testing::Test
{
protected:
    FileDropViewTest()
    {
        // The lambda keeps a copy of each notification, so the tests can look at the posts after
        // the event has been handled.
        notifications.addObserver(notifications::editorTextViewFileDrop, &owner,
                                  [this](const Notification &n) { posted.append(n); });
        view.resize(200, 200);
    }

    // Drags the data over the view and drops it; answers whether the view took the drag.
    bool drag(const QMimeData &data)
    {
        const QPoint middle = view.rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        // The drag offers Move as well as Copy, so taking it is not enough: the view must also
        // settle on Copy.
        return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    }
    // Sends the drop on its own, without a drag before it, so the view's answer to a drop is
    // checked apart from its answer to a drag.
    bool drop(const QMimeData &data)
    {
        QDropEvent event(QPointF(view.rect().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }

    // Declared before the view, which is built with it, and so destroyed after it.
    NotificationCenter notifications;
    QObject owner;
    FileDropView view{notifications};
    QList<Notification> posted;
};

} // namespace

TEST_F(FileDropViewTest, PostsTheDroppedFilesAndFoldersInOrder)
{
    // The names are in neither rising nor falling order, so a view that sorted them would fail the
    // comparison.
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/b.md")), QUrl::fromLocalFile(QStringLiteral("/tmp")),
                            QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    QMimeData data;
    // The web address sits between two files. It must be left out without costing the drop its
    // files: four addresses go in, three come out.
    data.setUrls({files[0], QUrl(QStringLiteral("https://example.com/")), files[1], files[2]});
    EXPECT_TRUE(drag(data));
    EXPECT_TRUE(drop(data));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].sender, nullptr);
    EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("urls")).value<QList<QUrl>>(), files);
}

TEST_F(FileDropViewTest, RefusesTextAndWebAddresses)
{
    QMimeData text;
    // This reads like a path but is plain text, not a URL, and so does not count as a file.
    text.setText(QStringLiteral("/tmp/a.txt"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
    for (const QMimeData *data : {&text, &web}) {
        EXPECT_FALSE(drag(*data));
        // The drop is sent although the drag was refused, so the drop handler has to refuse it by
        // itself and post nothing.
        EXPECT_FALSE(drop(*data));
    }
    EXPECT_TRUE(posted.isEmpty());
}
