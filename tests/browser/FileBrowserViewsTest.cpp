// The sidebar's views over real folders: the tree listing folders when first expanded and
// opening its expanded folders again after a reload, what a double click and the context menu
// do, the header and empty state, dropped folders, and the split that shows and hides it.
#include "browser/FileBrowserContainerView.h"
#include "browser/FileBrowserOutlineView.h"
#include "browser/FileBrowserSplitViewController.h"
#include "browser/FileNode.h"
#include "browser/FileTreeModel.h"
#include "browser/FileTreeStore.h"

#include "editor/theme/EditorTheme.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/ManualScheduler.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace quillet;

namespace {

// Drives the sidebar's views over real folders in a temporary directory, while fakes stand in for
// the desktop, the alerts and the system's appearance and record what was asked of them. A typical
// test creates files, builds the sidebar, gives the store a root and waits in listed(), because
// folders are read in the background, before it looks at rows. Rows are found by path through
// row() and compared as indented text through shownRows(). The derived fixtures add parameters, or
// a split with a second store over the same preferences, which plays a later launch.
class FileBrowserViewsTest : public ::testing::Test
{
protected:
    // The root is a subfolder of the temporary directory, so tests can place other folders beside
    // it, such as one to drop or to choose, without these showing up in the tree.
    FileBrowserViewsTest() { QDir().mkpath(root()); }

    QString root() const { return dir.filePath(QStringLiteral("root")); }
    QString at(const QString &relative) const { return root() + u'/' + relative; }
    void makeFolder(const QString &relative) { QDir().mkpath(at(relative)); }
    void makeFile(const QString &relative, const QByteArray &content = "text\n") { test::writeFile(at(relative), content); }

    FileBrowserServices services()
    {
        // The braces fill the services by position. The tests that play a later launch write the
        // same list out with another store in first place, so a change of order has to be made
        // there too.
        return {store, settings.store, settings.notifications, appearance, settings.defaults, workspace, alerts};
    }

    // Builds the sidebar once, with the root open.
    FileBrowserContainerView &sidebar()
    {
        // Built on first use, so a test can prepare files and settings beforehand. Since row() and
        // tree() come through here as well, either of them builds a new sidebar if the old one has
        // been reset.
        if (!container) {
            container = std::make_unique<FileBrowserContainerView>(services());
            container->outlineViewController()->onFileSelected = [this](const QUrl &url) { selected.append(url); };
            container->resize(260, 600);
        }
        return *container;
    }

    QTreeView &tree() { return *sidebar().outlineViewController()->treeView(); }

    // Lets the folders being read in the background arrive in the tree.
    static void listed(const FileTreeStore &store)
    {
        // A failed ASSERT leaves this function but not the test that called it, so after a timeout
        // the test goes on and its later expectations fail too. The store is a parameter because
        // some tests wait for a second one.
        ASSERT_TRUE(test::waitUntil([&] { return !store.hasPendingListings(); }));
    }

    // The row of the path (relative to the root), found among the rows shown.
    QModelIndex row(const QString &relative)
    {
        const QString wanted = at(relative);
        QModelIndex found;
        // A std::function rather than auto, because the lambda calls itself by name. Nested calls
        // write to the same `found`, and the loop condition then stops every level of the search.
        const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
            QAbstractItemModel *model = tree().model();
            for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // A collapsed folder is not entered, even if its children are loaded: "docs/a.md"
                // gives an invalid index until "docs" is expanded. Tests therefore expand from the
                // top down. They also look a row up anew after each change, as a plain QModelIndex
                // does not outlive changes to its model.
                if (FileTreeModel::node(index)->url.toLocalFile() == wanted)
                    found = index;
                else if (tree().isExpanded(index))
                    visit(index);
            }
        };
        visit({});
        return found;
    }

    // The rows shown, indented by depth, one a line.
    std::string shownRows()
    {
        QStringList lines;
        const std::function<void(const QModelIndex &, int)> visit = [&](const QModelIndex &parent, int depth) {
            QAbstractItemModel *model = tree().model();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // Two spaces for each level: "docs" at depth 0 stands at the margin and its "a.md"
                // at depth 1 becomes "  a.md". A collapsed folder adds its own line and none for
                // its children.
                lines.append(QString(depth * 2, u' ') + index.data().toString());
                if (tree().isExpanded(index))
                    visit(index, depth + 1);
            }
        };
        visit({}, 0);
        return lines.join(u'\n').toStdString();
    }

    // Members are destroyed in reverse order, so the order here matters: the container goes before
    // the store and the fakes it was given, and the temporary directory is removed last, when
    // nothing reads it any more.
    QTemporaryDir dir;
    test::SettingsWithFakes settings;
    test::FakeSystemAppearance appearance;
    test::FakeWorkspace workspace;
    test::FakeAlerts alerts;
    ManualScheduler scheduler;
    // Built from the three members named in its initialiser, so it has to stay below them.
    FileTreeStore store{settings.defaults, scheduler, alerts};
    std::unique_ptr<FileBrowserContainerView> container;
    QList<QUrl> selected;
};

TEST_F(FileBrowserViewsTest, AFolderIsListedWhenFirstExpandedAndNotAgain)
{
    makeFolder(QStringLiteral("docs"));
    makeFile(QStringLiteral("docs/a.md"));
    makeFile(QStringLiteral("docs/b.md"));
    makeFile(QStringLiteral("docs/c.md"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // Before its first expansion a folder has no rows yet still says it has children. Without that
    // second answer the tree would offer nothing to expand, and the folder could not be listed at
    // all.
    EXPECT_EQ(tree().model()->rowCount(row(QStringLiteral("docs"))), 0);
    EXPECT_TRUE(tree().model()->hasChildren(row(QStringLiteral("docs"))));

    tree().expand(row(QStringLiteral("docs")));
    listed(store);
    EXPECT_EQ(shownRows(), "docs\n  a.md\n  b.md\n  c.md");

    // Listed once: expanding it again does not read it again (a change shows through its watch).
    makeFile(QStringLiteral("docs/d.md"));
    tree().collapse(row(QStringLiteral("docs")));
    tree().expand(row(QStringLiteral("docs")));
    // Had the expansion started a second read, this would wait for it and d.md would be among the
    // rows below. Its absence is what shows that nothing was read again.
    listed(store);
    EXPECT_EQ(shownRows(), "docs\n  a.md\n  b.md\n  c.md");
}

TEST_F(FileBrowserViewsTest, AReloadOpensTheExpandedFoldersAgainAndKeepsTheCollapsedOnesShut)
{
    for (const char *folder : {"a", "a/inner", "a/inner/deep", "b", "c"})
        makeFolder(QString::fromLatin1(folder));
    makeFile(QStringLiteral("a/inner/deep/x.txt"));
    makeFile(QStringLiteral("b/y.txt"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // One level at a time with a wait between, because row() finds "a/inner" only once "a" is both
    // listed and expanded.
    tree().expand(row(QStringLiteral("a")));
    listed(store);
    tree().expand(row(QStringLiteral("a/inner")));
    listed(store);
    tree().expand(row(QStringLiteral("a/inner/deep")));
    listed(store);
    tree().expand(row(QStringLiteral("b")));
    listed(store);
    // "b" has been expanded and listed, then shut, while "c" is left untouched. After the reload
    // both have to be collapsed, which tells folders that are open now from those that were open
    // at some time.
    tree().collapse(row(QStringLiteral("b")));
    const std::string before = shownRows();

    // Written after the folder was listed, so its row can only come from reading the disk again.
    // It also shows that the reload reaches a folder three levels down.
    makeFile(QStringLiteral("a/inner/deep/new.txt"));
    store.reloadTree();
    listed(store);
    EXPECT_EQ(shownRows(), "a\n  inner\n    deep\n      new.txt\n      x.txt\nb\nc") << before;
}

TEST_F(FileBrowserViewsTest, ExpandedFoldersOpenAgainInTheNextLaunch)
{
    makeFolder(QStringLiteral("a/inner"));
    makeFile(QStringLiteral("a/inner/x.txt"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    tree().expand(row(QStringLiteral("a")));
    listed(store);
    tree().expand(row(QStringLiteral("a/inner")));
    listed(store);
    // The first sidebar is gone before the next one is built, so the expanded folders have to come
    // from what the two launches share, the preferences, and not from the old tree.
    container.reset();

    FileTreeStore nextStore(settings.defaults, scheduler, alerts);
    FileBrowserContainerView next(
        {nextStore, settings.store, settings.notifications, appearance, settings.defaults, workspace, alerts});
    nextStore.restoreRoot();
    listed(nextStore);
    QTreeView &nextTree = *next.outlineViewController()->treeView();
    // Taken by position, because row() searches the first sidebar's tree and would build that
    // sidebar again. The root holds just "a", and "a" just "inner", so row 0 is the right one at
    // both levels.
    const QModelIndex a = nextTree.model()->index(0, 0);
    ASSERT_TRUE(nextTree.isExpanded(a));
    EXPECT_TRUE(nextTree.isExpanded(nextTree.model()->index(0, 0, a)));
}

// One file and where a double click has to lead. `expected` names the one recorder that must hold
// an entry, and the test requires the other two to be empty.
struct DoubleClickCase
{
    const char *label;
    const char *name;
    QByteArray content;
    bool executable;
    const char *expected; // "tab", "desktop", "refused"
};

// WithParamInterface rather than TestWithParam, since the fixture already derives from
// ::testing::Test and TestWithParam would bring in a second copy of that base.
class FileBrowserDoubleClickTest : public FileBrowserViewsTest, public ::testing::WithParamInterface<DoubleClickCase>
{
};

TEST_P(FileBrowserDoubleClickTest, OpensTextAsATabOtherFilesOnTheDesktopAndRefusesPrograms)
{
    const DoubleClickCase &c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    makeFile(name, c.content);
    if (c.executable)
        QFile::setPermissions(at(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // Calls what a double click leads to instead of sending mouse events, so the sidebar need not
    // be shown. The outcome is expected by the time the call returns; nothing below waits.
    sidebar().outlineViewController()->openRow(row(name));

    const QList<QUrl> file{QUrl::fromLocalFile(at(name))};
    const std::string expected = c.expected;
    // All three outcomes are checked in every case. For "desktop", say, no tab was selected, the
    // workspace got exactly this file and there is no alert, so a file opened in two ways fails as
    // well.
    EXPECT_EQ(selected, expected == "tab" ? file : QList<QUrl>());
    EXPECT_EQ(workspace.openedFiles, expected == "desktop" ? file : QList<QUrl>());
    // An ASSERT, because the first alert is read below and must exist.
    ASSERT_EQ(alerts.alerts.size(), expected == "refused" ? 1 : 0);
    if (expected == "refused") {
        EXPECT_TRUE(alerts.alerts[0].messageText.contains(name)) << alerts.alerts[0].messageText.toStdString();
    }
}

// "main.cpp" can be told by its extension, while "NOTES" has none and has to be recognised as text
// by its content. The program is the one case with the executable permission set.
INSTANTIATE_TEST_SUITE_P(
    Files, FileBrowserDoubleClickTest,
    ::testing::Values(
        DoubleClickCase{"known_extension", "main.cpp", "int main() {}\n", false, "tab"},
        DoubleClickCase{"plain_text_without_extension", "NOTES", "just words\n", false, "tab"},
        DoubleClickCase{"image", "logo.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"), false,
                        "desktop"},
        DoubleClickCase{"program", "server", QByteArray::fromHex("7f454c4602010100") + QByteArray(56, '\0'), true,
                        "refused"}),
    [](const auto &info) { return std::string(info.param.label); });

// A file that is no text and that the desktop did not open: a double click on its row hands
// it to the desktop, and when the desktop reports that it has no application for it (or no
// launcher, or the launcher failed) an alert names the file and says why.
struct NotOpenedCase
{
    const char *label;
    const char *name;
    QByteArray content;
    Workspace::OpenFailure failure;
    // Words the alert's explanation must hold.
    QStringList reason;
};

// GoogleTest finds this by the argument's type and prints the label, where it would otherwise dump
// the bytes of the struct.
void PrintTo(const NotOpenedCase &c, std::ostream *os)
{
    *os << c.label;
}

class FileBrowserNotOpenedTest : public FileBrowserViewsTest, public ::testing::WithParamInterface<NotOpenedCase>
{
protected:
    // Double-clicks the row where the tree shows it.
    void doubleClick(const QString &relative)
    {
        const QModelIndex index = row(relative);
        ASSERT_TRUE(index.isValid()) << relative.toStdString();
        // A row outside the viewport cannot be hit by a click at its place, so it is brought into
        // view first. Its rectangle is read again after the wait, once the layout has settled.
        tree().scrollTo(index);
        // Once the tree is laid out with the row in view.
        ASSERT_TRUE(test::waitUntil([&] {
            return tree().isVisible() && tree().viewport()->rect().contains(tree().visualRect(index).center());
        }));
        // As the window system delivers one: a click, then the second press as a double click.
        const QPoint point = tree().visualRect(index).center();
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(tree().viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(tree().viewport(), Qt::LeftButton, {}, point);
    }
};

namespace {

// The first block of a tar archive: the name, the sizes in octal, "ustar" at offset 257.
QByteArray tarHeader()
{
    QByteArray block(512, '\0');
    // Each replacement is as long as the stretch it replaces (9, 7, 11 and 5 bytes), so the block
    // stays at 512 bytes and "ustar" stays at 257. A longer name with the 9 left as it is would
    // shift everything behind it.
    block.replace(0, 9, "notes.txt");
    block.replace(100, 7, "0000644");
    block.replace(124, 11, "00000000000");
    block.replace(257, 5, "ustar");
    return block;
}

using Kind = Workspace::OpenFailure::Kind;
const QByteArray kBinary = QByteArray::fromHex("00ff10e3000000017f0080");

} // namespace

TEST_P(FileBrowserNotOpenedTest, ADoubleClickOnAFileTheDesktopDidNotOpenShowsWhy)
{
    const NotOpenedCase &c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    makeFile(name, c.content);
    // Set before the double click, so that the fake has this answer ready when the file is handed
    // to it.
    workspace.openFailure = c.failure;
    sidebar().show();
    // The double click is sent as real mouse events to the viewport, and doubleClick() waits for
    // the tree to be visible, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar()));
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    doubleClick(name);

    // The file is recorded as handed over although opening it fails, which tells a failure the
    // desktop reported from a file the sidebar never passed on.
    EXPECT_EQ(workspace.openedFiles, QList<QUrl>{QUrl::fromLocalFile(at(name))}) << "not handed to the desktop";
    EXPECT_TRUE(selected.isEmpty()) << "opened as a tab";
    // The failure may be reported after the double click has returned, so the alert is waited for.
    // The size check that follows rules out a second one.
    ASSERT_TRUE(test::waitUntil([&] { return !alerts.alerts.isEmpty(); })) << "no alert";
    ASSERT_EQ(alerts.alerts.size(), 1);
    const Alerts::Alert &alert = alerts.alerts[0];
    EXPECT_EQ(alert.messageText, QStringLiteral("Can't open \"%1\"").arg(name));
    for (const QString &word : c.reason)
        EXPECT_TRUE(alert.informativeText.contains(word))
            << word.toStdString() << " missing: " << alert.informativeText.toStdString();
}

// The reasons follow the reported failure and not just the file: the same archive gives "no
// application" in one case and "status 4" in another, where 4 is the number passed with
// Kind::Failed. "payload" has no extension and starts and ends with letters, so the zero bytes
// between them must keep it from being taken for text.
INSTANTIATE_TEST_SUITE_P(
    Files, FileBrowserNotOpenedTest,
    ::testing::Values(
        NotOpenedCase{"tar_archive", "archive.tar", tarHeader(), {Kind::NoApplication, 3},
                      {QStringLiteral("no application"), QStringLiteral("application/x-tar")}},
        NotOpenedCase{"binary", "blob.bin", kBinary, {Kind::NoApplication, 3},
                      {QStringLiteral("no application"), QStringLiteral("application/octet-stream")}},
        NotOpenedCase{"nul_bytes_without_extension", "payload", "abc" + QByteArray(4, '\0') + "def",
                      {Kind::NoApplication, 3},
                      {QStringLiteral("no application"), QStringLiteral("application/octet-stream")}},
        NotOpenedCase{"no_launcher", "blob.bin", kBinary, {Kind::NoLauncher, 0},
                      {QStringLiteral("xdg-open"), QStringLiteral("not installed")}},
        NotOpenedCase{"launcher_failed", "archive.tar", tarHeader(), {Kind::Failed, 4},
                      {QStringLiteral("status 4"), QStringLiteral("application/x-tar")}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(FileBrowserViewsTest, AFileWhoseNameIsNotUtf8IsShownAndOpeningItSaysWhyItCannot)
{
    makeFile(QStringLiteral("plain.txt"));
    // The single byte e9 followed by a full stop is not valid UTF-8. The path is put together as
    // bytes and the file created with open(), because a QString could not carry that byte through
    // QFile. The full stop also ends the hex escape; a letter from a to f there would be read as
    // part of it.
    const QByteArray raw = QFile::encodeName(root()) + "/caf\xe9.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // The bytes ef bf bd are U+FFFD in UTF-8, the replacement character shown for the byte that
    // cannot be decoded.
    EXPECT_EQ(shownRows(), "caf\xef\xbf\xbd.txt\nplain.txt");

    // Row 0, as the comparison above has just established.
    const QModelIndex odd = tree().model()->index(0, 0);
    // The node keeps the original bytes although the name shown has lost one of them. The path
    // could not be recovered from the shown name.
    EXPECT_EQ(FileTreeModel::node(odd)->localPath(), raw);
    sidebar().outlineViewController()->openRow(odd);
    // Neither a tab nor the desktop gets the file. The alert is the only result, and it has to
    // give the encoding as the reason.
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(workspace.openedFiles.isEmpty());
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_TRUE(alerts.alerts[0].messageText.contains(QStringLiteral("caf\uFFFD.txt")));
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(QStringLiteral("UTF-8")));
}

TEST_F(FileBrowserViewsTest, DoubleClickingAFolderOpensNothing)
{
    makeFolder(QStringLiteral("sub"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    sidebar().outlineViewController()->openRow(row(QStringLiteral("sub")));
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(workspace.openedFiles.isEmpty());
}

TEST_F(FileBrowserViewsTest, TheContextMenuShowsARowInTheFileManagerOrCopiesItsPath)
{
    makeFolder(QStringLiteral("sub folder"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    QMenu menu;
    // An invalid index stands for a click beside the rows. The same menu is filled again below, so
    // the count of two actions also depends on this call adding none.
    sidebar().outlineViewController()->fillContextMenu(menu, {});
    EXPECT_TRUE(menu.isEmpty());

    sidebar().outlineViewController()->fillContextMenu(menu, row(QStringLiteral("sub folder")));
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show in File Manager"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Copy path"));
    actions[0]->trigger();
    actions[1]->trigger();
    // The space in the name matters: the file manager gets a URL, while the copied text must be
    // the plain path with no percent encoding.
    EXPECT_EQ(workspace.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(at(QStringLiteral("sub folder")))});
    EXPECT_EQ(workspace.copiedTexts, QStringList{at(QStringLiteral("sub folder"))});
}

TEST_F(FileBrowserViewsTest, TheHeaderNamesTheFolderAndClosingShowsTheEmptyState)
{
    // isVisible() is false for children of a hidden window, so without this the checks for visible
    // parts would fail whatever the state.
    sidebar().show();
    EXPECT_TRUE(sidebar().emptyStateButton()->isVisible());
    EXPECT_TRUE(sidebar().emptyStateHint()->isVisible());
    EXPECT_FALSE(sidebar().headerView()->isVisible());

    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    EXPECT_FALSE(sidebar().emptyStateButton()->isVisible());
    EXPECT_TRUE(sidebar().headerView()->isVisible());
    // The label's text may come later than the header itself, so it is waited for and not read at
    // once.
    ASSERT_TRUE(test::waitUntil([&] { return sidebar().folderLabel()->text() == QStringLiteral("root"); }));

    QTest::mouseClick(sidebar().findChild<QWidget *>(QStringLiteral("fileBrowserCloseButton")), Qt::LeftButton);
    EXPECT_TRUE(sidebar().emptyStateButton()->isVisible());
    EXPECT_EQ(tree().model()->rowCount(), 0);
    // Closing also removes the remembered root from the preferences, so that a later launch does
    // not bring the closed folder back.
    EXPECT_FALSE(settings.defaults.contains(QLatin1String(FileTreeStore::kRootBookmarkKey)));
}

TEST_F(FileBrowserViewsTest, ALongFolderNameIsShortenedInTheMiddle)
{
    const QString longName = QStringLiteral("a-very-long-folder-name-that-cannot-fit-beside-the-buttons-end");
    QDir().mkpath(dir.filePath(longName));
    // At 160 pixels the name cannot fit beside the buttons, which forces the shortening.
    sidebar().resize(160, 400);
    sidebar().show();
    store.setRoot(QUrl::fromLocalFile(dir.filePath(longName)));
    listed(store);
    ASSERT_TRUE(test::waitUntil([&] { return !sidebar().folderLabel()->text().isEmpty(); }));
    const QString shown = sidebar().folderLabel()->text();
    // Start, end and an ellipsis (U+2026) together show that the cut is in the middle. A cut at
    // the end would lose "end", and one at the start would lose the leading "a".
    EXPECT_TRUE(shown.startsWith(u'a') && shown.endsWith(QStringLiteral("end")) && shown.contains(QChar(0x2026)))
        << shown.toStdString();
    const QWidget *openButton = sidebar().findChild<QWidget *>(QStringLiteral("fileBrowserOpenButton"));
    EXPECT_LE(sidebar().folderLabel()->geometry().right(), openButton->geometry().left());
}

struct DropCase
{
    const char *label;
    QStringList entries; // relative to the test folder
    bool takesTheDrop;
};

class FileBrowserDropTest : public FileBrowserViewsTest, public ::testing::WithParamInterface<DropCase>
{
};

// Sends the drag events straight to the sidebar, which already has a root, so that a refused drop
// can be seen to leave that root in place.
TEST_P(FileBrowserDropTest, ADroppedFolderBecomesTheRoot)
{
    QDir().mkpath(dir.filePath(QStringLiteral("dropped")));
    test::writeFile(dir.filePath(QStringLiteral("file.txt")), "x");
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    QList<QUrl> urls;
    for (const QString &entry : GetParam().entries)
        urls.append(QUrl::fromLocalFile(dir.filePath(entry)));
    QMimeData data;
    data.setUrls(urls);
    const QPoint middle = sidebar().rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&sidebar(), &enter);
    // Sent even where the enter event was refused, when Qt itself would deliver no drop. The drop
    // handler therefore has to refuse by its own check.
    QDropEvent drop(QPointF(middle), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&sidebar(), &drop);

    EXPECT_EQ(enter.isAccepted(), GetParam().takesTheDrop);
    EXPECT_EQ(drop.isAccepted(), GetParam().takesTheDrop);
    EXPECT_EQ(store.rootURL(),
              QUrl::fromLocalFile(GetParam().takesTheDrop ? dir.filePath(QStringLiteral("dropped")) : root()));
}

// The first entry decides: a folder followed by a file is taken, the same two in the other order
// are refused. "gone" is not created by the test, so a path that does not exist is refused like a
// file.
INSTANTIATE_TEST_SUITE_P(Drops, FileBrowserDropTest,
                         ::testing::Values(DropCase{"folder", {QStringLiteral("dropped")}, true},
                                           DropCase{"folder_then_file",
                                                    {QStringLiteral("dropped"), QStringLiteral("file.txt")}, true},
                                           DropCase{"file", {QStringLiteral("file.txt")}, false},
                                           DropCase{"file_then_folder",
                                                    {QStringLiteral("file.txt"), QStringLiteral("dropped")}, false},
                                           DropCase{"vanished_folder", {QStringLiteral("gone")}, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(FileBrowserViewsTest, SwitchingToTheDarkAppearanceRedrawsAtOnce)
{
    makeFile(QStringLiteral("a.txt"));
    sidebar();
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // The close mark is drawn in the text colour.
    const auto closeMarkIsDrawnIn = [&](const QColor &colour) {
        // Looked up and drawn afresh on each call, so the icon compared is the one the button has
        // after the latest switch.
        const auto *button = sidebar().findChild<QToolButton *>(QStringLiteral("fileBrowserCloseButton"));
        return button && test::isIconDrawnIn(button->icon(), 16, colour);
    };
    // The expectations follow with no wait, so the palette, the row's colour and the icon all have
    // to change within this call.
    settings.store.setAppearanceOverride(QStringLiteral("dark"));
    EXPECT_EQ(sidebar().palette().color(QPalette::Window), EditorTheme::dark().background);
    EXPECT_EQ(row(QStringLiteral("a.txt")).data(Qt::ForegroundRole).value<QColor>(), EditorTheme::dark().foreground);
    EXPECT_TRUE(closeMarkIsDrawnIn(EditorTheme::dark().foreground));
    settings.store.setAppearanceOverride(QStringLiteral("light"));
    EXPECT_EQ(sidebar().palette().color(QPalette::Window), EditorTheme::light().background);
    EXPECT_TRUE(closeMarkIsDrawnIn(EditorTheme::light().foreground));
}

// MARK: the split

class FileBrowserSplitTest : public FileBrowserViewsTest
{
protected:
    // Built on first use, because the controller takes the stored visibility when it is
    // constructed: a test that wants the sidebar shown from the start has to store that before its
    // first call. It is given `store`, not `fresh`.
    FileBrowserSplitViewController &split()
    {
        if (!controller) {
            controller = std::make_unique<FileBrowserSplitViewController>(services(), new QWidget);
            controller->resize(1000, 600);
            controller->show();
        }
        return *controller;
    }

    // Showing and hiding run as an animation. Waiting for its end keeps a test from reading a
    // width or visibility from halfway through.
    void toggleAndSettle()
    {
        split().toggleFileBrowser();
        EXPECT_TRUE(test::waitUntil([&] { return !split().isAnimating(); }));
    }

    QVariant storedVisibility() const
    {
        return settings.defaults.object(QLatin1String(FileBrowserSplitViewController::kSidebarVisibleKey));
    }

    // A store of a later launch, over the same preferences.
    FileTreeStore fresh{settings.defaults, scheduler, alerts};
    std::unique_ptr<FileBrowserSplitViewController> controller;
};

TEST_F(FileBrowserSplitTest, TheFirstLaunchStartsHiddenWithoutRestoringAndTogglingRemembers)
{
    // Plays the earlier launch: it leaves the root in the preferences that `fresh` shares, without
    // which there would be nothing for the later launch to restore.
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // Assigned directly so that it runs on `fresh`. The later calls of split() find it set and
    // return it instead of building one over `store`.
    controller = std::make_unique<FileBrowserSplitViewController>(
        FileBrowserServices{fresh, settings.store, settings.notifications, appearance, settings.defaults, workspace,
                            alerts},
        new QWidget);
    controller->resize(1000, 600);
    controller->show();
    EXPECT_TRUE(split().isSidebarCollapsed());
    EXPECT_FALSE(split().fileBrowserContainer()->isVisible());
    // A hidden sidebar leaves the remembered folder alone. It is opened when the sidebar is first
    // shown, as the check after the toggle confirms.
    EXPECT_FALSE(fresh.rootURL());

    toggleAndSettle();
    EXPECT_EQ(storedVisibility(), QVariant(true));
    EXPECT_TRUE(split().fileBrowserContainer()->isVisible());
    EXPECT_EQ(fresh.rootURL(), QUrl::fromLocalFile(root()));
    const int width = split().sizes().value(0);
    EXPECT_GE(width, FileBrowserSplitViewController::kMinimumSidebarWidth);
    EXPECT_LE(width, FileBrowserSplitViewController::kMaximumSidebarWidth);

    toggleAndSettle();
    EXPECT_EQ(storedVisibility(), QVariant(false));
    EXPECT_FALSE(split().fileBrowserContainer()->isVisible());
}

struct StoredVisibilityCase
{
    const char *label;
    QVariant stored;
    bool shown;
};

class FileBrowserStoredVisibilityTest : public FileBrowserSplitTest,
                                        public ::testing::WithParamInterface<StoredVisibilityCase>
{
};

TEST_P(FileBrowserStoredVisibilityTest, OnlyAStoredTrueShowsTheSidebarAndRestoresTheFolder)
{
    store.setRoot(QUrl::fromLocalFile(root()));
    listed(store);
    // Stored before the controller below is built, as its constructor decides from this value
    // whether to show the sidebar and restore the folder.
    settings.defaults.setObject(QLatin1String(FileBrowserSplitViewController::kSidebarVisibleKey), GetParam().stored);
    FileBrowserSplitViewController next(
        {fresh, settings.store, settings.notifications, appearance, settings.defaults, workspace, alerts},
        new QWidget);
    EXPECT_EQ(next.isSidebarCollapsed(), !GetParam().shown);
    EXPECT_EQ(fresh.rootURL().has_value(), GetParam().shown);
}

// The string "yes" and the number 1 would both turn into true through QVariant::toBool(), so these
// two cases hold the controller to checking the type of the value and not just converting it.
INSTANTIATE_TEST_SUITE_P(Launches, FileBrowserStoredVisibilityTest,
                         ::testing::Values(StoredVisibilityCase{"true", QVariant(true), true},
                                           StoredVisibilityCase{"false", QVariant(false), false},
                                           StoredVisibilityCase{"missing", QVariant(), false},
                                           StoredVisibilityCase{"a_string", QVariant(QStringLiteral("yes")), false},
                                           StoredVisibilityCase{"a_number", QVariant(qint64(1)), false}),
                         [](const auto &info) { return std::string(info.param.label); });

struct OpenFolderCase
{
    const char *label;
    bool folderOpenBefore;
    bool chooses;
    bool shownAfter;
};

class FileBrowserOpenFolderTest : public FileBrowserSplitTest, public ::testing::WithParamInterface<OpenFolderCase>
{
};

TEST_P(FileBrowserOpenFolderTest, OpeningAFolderShowsTheSidebarOnceAFolderIsOpen)
{
    const QString other = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    if (GetParam().folderOpenBefore) {
        store.setRoot(QUrl::fromLocalFile(root()));
        listed(store);
    }
    // The answer is left empty otherwise, which stands for a cancelled panel.
    if (GetParam().chooses)
        alerts.openPanelAnswer = {other};
    split().openFolderInSidebar();
    EXPECT_TRUE(test::waitUntil([&] { return !split().isAnimating(); }));
    // What counts is whether a folder is open afterwards, not whether one was chosen: cancelling
    // with a root already open still shows the sidebar, and cancelling without one leaves it
    // hidden.
    EXPECT_EQ(split().isSidebarCollapsed(), !GetParam().shownAfter);
    EXPECT_EQ(split().fileBrowserContainer()->isVisible(), GetParam().shownAfter);
    if (GetParam().chooses) {
        EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(other));
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, FileBrowserOpenFolderTest,
                         ::testing::Values(OpenFolderCase{"chosen", false, true, true},
                                           OpenFolderCase{"cancelled_without_folder", false, false, false},
                                           OpenFolderCase{"cancelled_with_folder", true, false, true}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(FileBrowserSplitTest, TheSidebarKeepsWithinItsWidthsAndItsWidthIsRemembered)
{
    settings.defaults.setBool(QLatin1String(FileBrowserSplitViewController::kSidebarVisibleKey), true);
    split();
    // 40 and 900 pull towards the two limits, and 250 lies between them. It comes last because the
    // checks after the loop expect the sidebar to have exactly that width.
    for (const int wanted : {40, 900, 250}) {
        // Dragged by its handle, as the user does.
        QSplitterHandle *handle = split().handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
        // The sidebar starts at 0, so the handle's x is close to its width: from x 200, a wanted
        // 250 means moving by 50. Positions are relative to the handle, which moves along, so the
        // release works the distance out again. With the handle now at 250 it is 0, the same point
        // on screen.
        QTest::mouseMove(handle, grip + QPoint(wanted - handle->x(), 0));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(wanted - handle->x(), 0));
        const int width = split().sizes().value(0);
        EXPECT_GE(width, FileBrowserSplitViewController::kMinimumSidebarWidth) << wanted;
        EXPECT_LE(width, FileBrowserSplitViewController::kMaximumSidebarWidth) << wanted;
    }
    EXPECT_EQ(split().sizes().value(0), 250);
    // Hides the sidebar and shows it again. The width has to come back as 250, not as the 0 it was
    // hidden with or as a default.
    toggleAndSettle();
    toggleAndSettle();
    EXPECT_EQ(split().sizes().value(0), 250);
    EXPECT_EQ(settings.defaults.integerForKey(QLatin1String(FileBrowserSplitViewController::kSplitKey)), 250);
}

TEST_F(FileBrowserSplitTest, HidingSlidesTheSidebarOutBeforeItGoes)
{
    settings.defaults.setBool(QLatin1String(FileBrowserSplitViewController::kSidebarVisibleKey), true);
    split();
    const int start = split().sizes().value(0);
    split().toggleFileBrowser();
    // Checked straight after the toggle, before the event loop has run: the sidebar is still there
    // and the slide has only begun.
    EXPECT_TRUE(split().isAnimating());
    EXPECT_TRUE(split().fileBrowserContainer()->isVisible());
    int narrowest = start;
    // The condition also takes a sample at each poll and keeps the smallest width seen while the
    // sidebar was visible. Once it is hidden its width no longer counts, as a 0 from then would
    // spoil the second check below.
    EXPECT_TRUE(test::waitUntil([&] {
        if (split().fileBrowserContainer()->isVisible())
            narrowest = std::min(narrowest, split().sizes().value(0));
        return !split().isAnimating();
    }));
    // Narrower than at the start means that it was seen sliding. Above 0 means that no sample
    // caught it still visible with no width left.
    EXPECT_LT(narrowest, start);
    EXPECT_GT(narrowest, 0);
    EXPECT_FALSE(split().fileBrowserContainer()->isVisible());
}

} // namespace
