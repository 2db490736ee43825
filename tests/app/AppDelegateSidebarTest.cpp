// The folder sidebar in the editor window under a real X server: a folder dropped on it is
// shown, a double click expands a sub-folder, and a double click on a file in it opens the file
// as a tab of the editor; the sidebar comes back as it was at the next launch.
#include "browser/FileBrowserContainerView.h"
#include "browser/FileBrowserOutlineView.h"
#include "browser/FileBrowserSplitViewController.h"
#include "browser/FileNode.h"
#include "browser/FileTreeModel.h"
#include "editor/view/EditorTextView.h"
#include "fakes/AppDelegateFixture.h"
#include "model/TabStore.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class AppDelegateSidebarTest : public test::AppDelegateFixture
{
protected:
    FileBrowserSplitViewController &split() const { return *app->fileBrowserSplitVC(); }
    QTreeView &tree() const
    {
        return *split().fileBrowserContainer()->outlineViewController()->treeView();
    }

    // The row shown for the name under the parent row.
    QModelIndex row(const QString &name, const QModelIndex &parent = {}) const
    {
        QAbstractItemModel *model = tree().model();
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (index.data().toString() == name)
                return index;
        }
        return {};
    }

    // Double-clicks the row with the pointer, through the X server, as the user would.
    void doubleClick(const QModelIndex &index)
    {
        tree().scrollTo(index);
        const QRect rect = tree().visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        user.click(*tree().viewport(), rect.center());
        user.click(*tree().viewport(), rect.center());
    }

    void dropFolder(const QString &path) const
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget *sidebar = split().fileBrowserContainer();
        const QPoint middle = sidebar->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sidebar, &enter);
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sidebar, &drop);
    }

    test::X11TestClient user;
};

TEST_F(AppDelegateSidebarTest, OpensAFolderExpandsItAndOpensAFileFromItByDoubleClick)
{
    const QString project = files.filePath(QStringLiteral("project"));
    QDir().mkpath(project + QStringLiteral("/notes"));
    test::writeFile(project + QStringLiteral("/notes/todo.txt"), "buy milk\n");
    test::writeFile(project + QStringLiteral("/README.md"), "# Project\n");

    ASSERT_TRUE(user.isConnected());
    launch();
    ASSERT_TRUE(app->fileBrowserSplitVC());
    EXPECT_FALSE(split().fileBrowserContainer()->isVisible());
    split().toggleFileBrowser();
    ASSERT_TRUE(test::waitUntil([&] { return !split().isAnimating(); }));
    ASSERT_TRUE(split().fileBrowserContainer()->isVisible());

    // Folders are read in the background: their rows come in shortly after.
    dropFolder(project);
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("notes")).isValid(); }));

    doubleClick(row(QStringLiteral("notes")));
    ASSERT_TRUE(test::waitUntil([&] { return tree().isExpanded(row(QStringLiteral("notes"))); }));
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("todo.txt"), row(QStringLiteral("notes"))).isValid(); }));
    const QModelIndex todo = row(QStringLiteral("todo.txt"), row(QStringLiteral("notes")));

    doubleClick(todo);
    ASSERT_TRUE(test::waitUntil([&] {
        files.scheduler.runDue();
        return storeTabNames().find("todo.txt") != std::string::npos;
    })) << storeTabNames();
    const TabData &tab = store->tabs().constLast();
    EXPECT_EQ(tab.content, QStringLiteral("buy milk\n"));
    EXPECT_EQ(store->selectedTabID(), tab.id);

    // The next launch shows the sidebar with the folder and its expanded sub-folder.
    app.reset();
    store.reset();
    launch();
    ASSERT_FALSE(split().isSidebarCollapsed());
    EXPECT_TRUE(split().fileBrowserContainer()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("notes")).isValid(); }));
    EXPECT_TRUE(test::waitUntil([&] { return tree().isExpanded(row(QStringLiteral("notes"))); }));
    EXPECT_TRUE(test::waitUntil([&] { return row(QStringLiteral("todo.txt"), row(QStringLiteral("notes"))).isValid(); }));
}

// A file that is not text, though its name says it is, opens no tab: the alert says why.
TEST_F(AppDelegateSidebarTest, AFileThatIsNotTextOpensNoTabFromIt)
{
    const QString project = files.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    test::writeFile(project + QStringLiteral("/nul.txt"), QByteArray("abc\0def\n", 8));
    test::writeFile(project + QStringLiteral("/utf16.txt"), QByteArray("h\0i\0\n\0", 6));

    ASSERT_TRUE(user.isConnected());
    launch();
    split().toggleFileBrowser();
    ASSERT_TRUE(test::waitUntil([&] { return !split().isAnimating(); }));
    dropFolder(project);
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("utf16.txt")).isValid(); }));
    const std::string tabsBefore = storeTabNames();

    for (const QString &name : {QStringLiteral("nul.txt"), QStringLiteral("utf16.txt")}) {
        SCOPED_TRACE(name.toStdString());
        files.alerts.alerts.clear();
        doubleClick(row(name));
        ASSERT_TRUE(test::waitUntil([&] {
            files.scheduler.runDue();
            return !files.alerts.alerts.isEmpty();
        }));
        EXPECT_EQ(files.alerts.alerts.constFirst().messageText,
                  QStringLiteral("Can't open \"%1\"").arg(project + u'/' + name));
        EXPECT_TRUE(files.alerts.alerts.constFirst().informativeText.contains(QStringLiteral("is not UTF-8 text")));
        EXPECT_EQ(storeTabNames(), tabsBefore);
    }
}

} // namespace
