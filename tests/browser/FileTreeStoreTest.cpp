// The folder tree behind the sidebar: what a folder lists and in which order, the remembered
// root and expanded folders, listing on the listing queue, and changes on disk applied to the
// tree in place, over real folders on fake time.
#include "browser/FileTreeStore.h"

#include "fakes/FakeAlerts.h"
#include "platform/files/FileBookmark.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The names of a listing, folders marked with a trailing slash.
QStringList names(const std::vector<std::unique_ptr<FileNode>> &nodes)
{
    QStringList out;
    for (const auto &node : nodes)
        out.append(node->name + (node->isDirectory ? QStringLiteral("/") : QString()));
    return out;
}

// Makes the entries under the folder: names ending in "/" are folders, the others empty files.
void makeEntries(const QString &folder, const QStringList &entries)
{
    // Entries are made in the order given, so a folder is named before the files in it, as in
    // "sub/" and then "sub/inner.txt".
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/'))
            QDir(folder).mkpath(entry);
        else
            test::writeFile(folder + u'/' + entry, QByteArray());
    }
}

class FileTreeStoreTest : public ::testing::Test
{
protected:
    FileTreeStoreTest()
    {
        // Counts replacements of the whole tree. Rows changed in place are reported through
        // rowListener instead, which lets the change tests tell the two apart.
        store.onTreeChanged = [this] { ++notifications; };
    }

    // mkpath also succeeds when the folder exists, and calling this again with the same name
    // brings back a folder that was moved or deleted.
    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Gives an empty list both without a root and for a root with no entries, so tests that care
    // about the difference also check rootURL() or rootNode().
    QStringList rootNames() const
    {
        return store.rootNode() && store.rootNode()->children ? names(*store.rootNode()->children) : QStringList();
    }

    // Lets inotify's events arrive, then the watcher's debounce pass.
    void settle()
    {
        // Events arrive in real time through Qt's event loop, while the debounce runs on the fake
        // clock. Advancing the clock first would pass before the event had started the wait, and
        // the change would stay pending.
        test::processEventsFor(std::chrono::milliseconds(100));
        scheduler.advance(Seconds(0.3));
    }

    // Lets the folders being read arrive in the tree.
    static void listed(const FileTreeStore &tree)
    {
        // ASSERT_TRUE needs a function returning void. On a timeout it leaves this helper, not the
        // calling test, which goes on but is already marked as failed.
        ASSERT_TRUE(test::waitUntil([&] { return !tree.hasPendingListings(); }));
    }

    // Members are destroyed in reverse order: the store goes before the alerts, scheduler and
    // defaults it was built with, and the folder it watches is removed last.
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    ManualScheduler scheduler;
    test::FakeAlerts alerts;
    FileTreeStore store{defaults, scheduler, alerts};
    int notifications = 0;
};

struct ListingCase
{
    const char *label;
    // What is made on disk, in makeEntries' notation.
    QStringList entries;
    // What the listing must show, in this exact order, folders with a trailing slash.
    QStringList listed;
};

// FileTreeStoreTest is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FileTreeListingTest : public FileTreeStoreTest, public ::testing::WithParamInterface<ListingCase>
{
};

TEST_P(FileTreeListingTest, ListsFoldersFirstByNameWithoutHiddenEntries)
{
    const QString path = folder(QStringLiteral("listed"));
    makeEntries(path, GetParam().entries);
    // listDirectory is static and returns its result directly, so the filter and the order are
    // checked without a store, a queue or a watcher.
    EXPECT_EQ(names(FileTreeStore::listDirectory(path)), GetParam().listed);
}

// Sorting by bytes would put "C.txt" before "a.txt"; the expected order ignores case. Hidden
// names, on the other hand, must match exactly: "Pods/" is left out but "pods/" stays, and ".git/"
// is left out but "git" stays.
INSTANTIATE_TEST_SUITE_P(
    Listings, FileTreeListingTest,
    ::testing::Values(
        ListingCase{"hidden_names_and_dot_files",
                    {"b.txt", "a.md", ".env", "A/", "node_modules/", "Pods/"},
                    {"A/", "a.md", "b.txt"}},
        ListingCase{"every_folder_before_every_file", {"beta/", "Alpha/", "0.txt"}, {"Alpha/", "beta/", "0.txt"}},
        ListingCase{"case_does_not_order", {"b.txt", "C.txt", "a.txt"}, {"a.txt", "b.txt", "C.txt"}},
        ListingCase{"hidden_names_also_as_files",
                    {"DerivedData", ".DS_Store", "__pycache__/", ".git/", ".svn/", ".hg/", ".build/", ".swiftpm/",
                     "kept"},
                    {"kept"}},
        ListingCase{"hidden_names_are_exact", {"pods/", "Node_modules", "git"}, {"pods/", "git", "Node_modules"}},
        ListingCase{"empty_folder", {}, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// A folder that was deleted and one that never existed both give an empty listing, so a caller
// cannot tell them from a folder without entries.
TEST_F(FileTreeStoreTest, AFolderThatCannotBeListedIsEmpty)
{
    const QString gone = folder(QStringLiteral("gone"));
    QDir(gone).removeRecursively();
    EXPECT_TRUE(FileTreeStore::listDirectory(gone).empty());
    EXPECT_TRUE(FileTreeStore::listDirectory(dir.filePath(QStringLiteral("never"))).empty());
}

TEST_F(FileTreeStoreTest, SubFoldersStartUnlistedAndFilesHaveNoChildren)
{
    const QString path = folder(QStringLiteral("root"));
    makeEntries(path, {QStringLiteral("sub/"), QStringLiteral("sub/inner.txt"), QStringLiteral("file.txt")});
    const auto nodes = FileTreeStore::listDirectory(path);
    ASSERT_EQ(names(nodes), (QStringList{QStringLiteral("sub/"), QStringLiteral("file.txt")}));
    // The optional tells the kinds apart: a folder not yet read has an empty list, a file has no
    // list at all. "sub" does hold inner.txt, so its empty list shows that listing stops at one
    // level.
    ASSERT_TRUE(nodes[0]->children.has_value());
    EXPECT_TRUE(nodes[0]->children->empty());
    EXPECT_FALSE(nodes[1]->children.has_value());
}

TEST_F(FileTreeStoreTest, NodesForOnePathAreEqualWhateverTheirContent)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/x"));
    FileNode folderNode(url, QStringLiteral("x"), true);
    FileNode renamed(url, QStringLiteral("other"), false);
    FileNode elsewhere(QUrl::fromLocalFile(QStringLiteral("/tmp/y")), QStringLiteral("x"), true);
    // Equality looks at the URL alone, not at the name or the kind. The hashes must then agree as
    // well, or equal nodes would be missed in a QSet or QHash.
    EXPECT_EQ(folderNode, renamed);
    EXPECT_EQ(qHash(folderNode), qHash(renamed));
    EXPECT_FALSE(folderNode == elsewhere);
}

TEST_F(FileTreeStoreTest, SettingTheRootListsItRemembersItAndNotifies)
{
    const QString path = folder(QStringLiteral("project"));
    makeEntries(path, {QStringLiteral("src/"), QStringLiteral("README.md")});
    store.setRoot(QUrl::fromLocalFile(path));
    listed(store);
    // Still one after the listing has arrived: setting a root and filling it count as a single
    // replacement of the tree.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(store.rootNode()->name, QStringLiteral("project"));
    EXPECT_EQ(rootNames(), (QStringList{QStringLiteral("src/"), QStringLiteral("README.md")}));
    // The root is remembered as a bookmark and not as a bare path, so the test resolves it to
    // compare the folder.
    const auto bookmark = defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(FileBookmark::resolve(*bookmark)->path, path);
}

TEST_F(FileTreeStoreTest, ANewStoreRestoresTheRememberedRootOnlyWhenAsked)
{
    const QString path = folder(QStringLiteral("project"));
    makeEntries(path, {QStringLiteral("a.txt")});
    store.setRoot(QUrl::fromLocalFile(path));

    // A second store over the same defaults plays the part of the next launch. Constructing it
    // restores nothing; the root appears after restoreRoot().
    FileTreeStore next(defaults, scheduler, alerts);
    EXPECT_FALSE(next.rootURL());
    next.restoreRoot();
    EXPECT_EQ(next.rootURL(), QUrl::fromLocalFile(path));
    listed(next);
    EXPECT_EQ(names(*next.rootNode()->children), QStringList{QStringLiteral("a.txt")});
}

TEST_F(FileTreeStoreTest, ClosingForgetsTheRootSoALaterRestoreDoesNothing)
{
    store.setRoot(QUrl::fromLocalFile(folder(QStringLiteral("project"))));
    // Drops the notification from setRoot, so that the count below belongs to closing.
    notifications = 0;
    store.closeFolder();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(store.rootURL());
    EXPECT_EQ(store.rootNode(), nullptr);
    // Closing removes the key itself, which leaves the restoreRoot() below with nothing to
    // resolve.
    EXPECT_FALSE(defaults.contains(QLatin1String(FileTreeStore::kRootBookmarkKey)));
    store.restoreRoot();
    EXPECT_FALSE(store.rootURL());
}

TEST_F(FileTreeStoreTest, AStaleBookmarkIsReplacedAndAVanishedFolderIsNotRestored)
{
    const QString path = folder(QStringLiteral("project"));
    store.setRoot(QUrl::fromLocalFile(path));
    const QByteArray first = *defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey));

    // Another folder of the same name in its place makes the bookmark stale.
    ASSERT_TRUE(QDir().rename(path, dir.filePath(QStringLiteral("moved"))));
    folder(QStringLiteral("project"));
    FileTreeStore next(defaults, scheduler, alerts);
    next.restoreRoot();
    EXPECT_EQ(next.rootURL(), QUrl::fromLocalFile(path));
    const QByteArray fresh = *defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey));
    // Restoring through the stale bookmark still opened the path, and wrote a new bookmark for the
    // folder now there.
    EXPECT_NE(fresh, first);
    EXPECT_FALSE(FileBookmark::resolve(fresh)->isStale);

    QDir(path).removeRecursively();
    FileTreeStore last(defaults, scheduler, alerts);
    last.restoreRoot();
    EXPECT_FALSE(last.rootURL());
    // A restore that finds no folder leaves the stored bookmark as it was, unlike closeFolder(),
    // which removes it.
    EXPECT_EQ(*defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey)), fresh);
}

TEST_F(FileTreeStoreTest, ChoosingAFolderSetsTheRootAndCancellingChangesNothing)
{
    const QString path = folder(QStringLiteral("chosen"));
    // No answer has been set for the panel yet, which counts as cancelling: the request is
    // recorded, but the root stays unset and nothing is notified.
    store.openFolder();
    ASSERT_EQ(alerts.openPanels.size(), 1);
    EXPECT_TRUE(alerts.openPanels[0].canChooseDirectories);
    EXPECT_FALSE(alerts.openPanels[0].canChooseFiles);
    EXPECT_FALSE(store.rootURL());
    EXPECT_EQ(notifications, 0);

    alerts.openPanelAnswer = {path};
    store.openFolder();
    EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(path));
}

TEST_F(FileTreeStoreTest, EntriesAppearingOrVanishingInTheRootRebuildTheTree)
{
    const QString path = folder(QStringLiteral("watched"));
    makeEntries(path, {QStringLiteral("old.txt")});
    store.setRoot(QUrl::fromLocalFile(path));

    // The changes are made without waiting for the first listing, so the tree must end up right
    // whichever of the two is seen first.
    makeEntries(path, {QStringLiteral("new.txt"), QStringLiteral("dir/")});
    QFile::remove(path + QStringLiteral("/old.txt"));
    // Several changes may arrive in more than one batch, so settling is repeated until the names
    // match, or the wait times out.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rootNames() == QStringList{QStringLiteral("dir/"), QStringLiteral("new.txt")};
    })) << rootNames().join(u' ').toStdString();
}

TEST_F(FileTreeStoreTest, ANewRootStopsTheWatchOfTheOldOne)
{
    const QString old = folder(QStringLiteral("old"));
    store.setRoot(QUrl::fromLocalFile(old));
    const QString current = folder(QStringLiteral("current"));
    store.setRoot(QUrl::fromLocalFile(current));
    // Both setRoot calls have notified by now; from here on a notification could come only from a
    // later change.
    notifications = 0;
    // The new root is empty, so if the old folder were still watched, its late file would show up
    // in the count or in the names below.
    makeEntries(old, {QStringLiteral("late.txt")});
    settle();
    settle();
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(rootNames().isEmpty());
}

TEST_F(FileTreeStoreTest, ExpandedFoldersAreRememberedAcrossLaunches)
{
    // The paths need not exist, as the store keeps them as plain strings. The set goes from {a} to
    // {a, b} and then to {b}, and the second store must read the last state.
    store.setExpanded(QStringLiteral("/p/a"), true);
    store.setExpanded(QStringLiteral("/p/b"), true);
    store.setExpanded(QStringLiteral("/p/a"), false);
    FileTreeStore next(defaults, scheduler, alerts);
    EXPECT_EQ(next.expandedPaths(), QSet<QString>{QStringLiteral("/p/b")});
}

TEST_F(FileTreeStoreTest, FoldersAreReadOnTheListingQueueNotOnTheMainThread)
{
    const QString path = folder(QStringLiteral("project"));
    makeEntries(path, {QStringLiteral("a.txt")});
    // Declared before the store that uses it, so that it is destroyed after it.
    SerialQueue queue(QStringLiteral("Test.FolderListing"));
    FileTreeStore held(defaults, scheduler, alerts, &queue);
    // Nothing queued runs until the queue is released: a listing done on the main thread would
    // be in the tree at once.
    queue.hold();
    held.setRoot(QUrl::fromLocalFile(path));
    // Gives a listing that wrongly bypassed the held queue time to reach the tree before the
    // checks.
    test::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_TRUE(held.rootNode());
    // "Not listed yet" is a state of its own: childCount() is 0 here as it would be for an empty
    // folder, so listed and isListing() are what tell a reader to wait.
    EXPECT_FALSE(held.rootNode()->listed);
    EXPECT_TRUE(held.isListing(*held.rootNode()));
    EXPECT_EQ(held.rootNode()->childCount(), 0);

    queue.release();
    listed(held);
    EXPECT_TRUE(held.rootNode()->listed);
    EXPECT_EQ(names(*held.rootNode()->children), QStringList{QStringLiteral("a.txt")});
}

// Changes on disk in a shown folder, which must come out as the same tree a fresh listing gives,
// applied as rows removed and inserted: the entries that stay keep their nodes.
struct ChangeCase
{
    const char *label;
    QStringList before;
    // Runs on the real folder after the first listing has arrived, so the store learns of it
    // through its watcher.
    std::function<void(const QString &folder)> change;
    // The names expected afterwards, in listing order. Like before, it must contain "keep.txt",
    // whose node the test follows.
    QStringList after;
};

class FileTreeChangeTest : public FileTreeStoreTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(FileTreeChangeTest, AChangeIsAppliedInPlace)
{
    const QString path = folder(QStringLiteral("watched"));
    makeEntries(path, GetParam().before);
    store.setRoot(QUrl::fromLocalFile(path));
    listed(store);
    ASSERT_EQ(rootNames(), names(FileTreeStore::listDirectory(path)));
    // The node's address before the change. Comparing names would not show whether the entry was
    // kept or built again, but comparing addresses does.
    const FileNode *kept = nullptr;
    for (const auto &node : *store.rootNode()->children)
        kept = node->name == QStringLiteral("keep.txt") ? node.get() : kept;
    ASSERT_TRUE(kept);

    // Each announced range is noted with its sign and its first and last row, so "+1-1" is one row
    // inserted at row 1.
    QStringList rowChanges;
    // Rises when a change is announced and falls when it is done. It must end at 0, since a Qt
    // item model needs every begin call matched by its end call.
    int open = 0;
    store.rowListener = {
        [&](FileNode &, int first, int last) { ++open; rowChanges.append(QStringLiteral("+%1-%2").arg(first).arg(last)); },
        [&] { --open; },
        [&](FileNode &, int first, int last) { ++open; rowChanges.append(QStringLiteral("-%1-%2").arg(first).arg(last)); },
        [&] { --open; },
    };
    // The root's own notification is dropped, so any count after the change means that the tree
    // was replaced.
    notifications = 0;
    GetParam().change(path);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rootNames() == GetParam().after;
    })) << rootNames().join(u' ').toStdString();
    // Working out the difference must give what reading the folder from scratch gives, order
    // included.
    EXPECT_EQ(rootNames(), names(FileTreeStore::listDirectory(path)));
    EXPECT_EQ(notifications, 0) << "the tree was replaced, not changed";
    EXPECT_FALSE(rowChanges.isEmpty());
    EXPECT_EQ(open, 0);
    int row = 0;
    for (const auto &node : *store.rootNode()->children) {
        // Rows and parents are checked for all nodes, as inserting or removing one entry shifts
        // the rows of those after it.
        EXPECT_EQ(node->row(), row++);
        EXPECT_EQ(node->parent, store.rootNode());
        if (node->name == QStringLiteral("keep.txt")) {
            EXPECT_EQ(node.get(), kept) << "a kept entry was built anew";
        }
    }
}

QStringList manyFiles(const QString &stem, int count)
{
    QStringList out;
    // Numbers are padded to three digits, a000.txt to a039.txt, so that the order of the numbers
    // is also the order of the names; unpadded, a10 would sort before a2.
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("%1%2.txt").arg(stem).arg(i, 3, 10, QLatin1Char('0')));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileTreeChangeTest,
    ::testing::Values(
        ChangeCase{"added", {"keep.txt"}, [](const QString &f) { makeEntries(f, {QStringLiteral("new.txt")}); },
                   {"keep.txt", "new.txt"}},
        ChangeCase{"removed", {"a.txt", "keep.txt", "z.txt"},
                   [](const QString &f) {
                       // One entry goes before the kept one and one after it, so the kept node
                       // moves from row 1 to row 0.
                       QFile::remove(f + QStringLiteral("/a.txt"));
                       QFile::remove(f + QStringLiteral("/z.txt"));
                   },
                   {"keep.txt"}},
        ChangeCase{"renamed", {"a.txt", "keep.txt"},
                   [](const QString &f) { QFile::rename(f + QStringLiteral("/a.txt"), f + QStringLiteral("/z.txt")); },
                   {"keep.txt", "z.txt"}},
        ChangeCase{"file_made_a_folder", {"keep.txt", "x"},
                   [](const QString &f) {
                       // The path stays the same while the kind changes. Nodes compare equal by
                       // path alone, so the kind has to be looked at too, and the entry moves from
                       // after "keep.txt" to before it.
                       QFile::remove(f + QStringLiteral("/x"));
                       QDir(f).mkdir(QStringLiteral("x"));
                   },
                   {"x/", "keep.txt"}},
        ChangeCase{"many_at_once", manyFiles(QStringLiteral("a"), 40) + manyFiles(QStringLiteral("m"), 40) + QStringList{"keep.txt"},
                   [](const QString &f) {
                       // Every other old entry goes; new ones come before, between and after.
                       const QStringList old = manyFiles(QStringLiteral("a"), 40) + manyFiles(QStringLiteral("m"), 40);
                       // Removes the even positions of 80 names: a000, a002 and so on, then m000,
                       // m002, because the 40 a-names keep the count even.
                       for (int i = 0; i < old.size(); i += 2)
                           QFile::remove(f + u'/' + old[i]);
                       // Adds 61 entries, so the folder goes from 81 to 81 - 40 + 61 = 102.
                       makeEntries(f, manyFiles(QStringLiteral("b"), 30) + manyFiles(QStringLiteral("z"), 30)
                                          + QStringList{QStringLiteral("dir/")});
                   },
                   [] {
                       // Called on the spot to build the expected list: the folder, 20 odd
                       // a-names, 30 b-names, "keep.txt", 20 odd m-names and 30 z-names, 102 in
                       // all.
                       QStringList after{QStringLiteral("dir/")};
                       const QStringList a = manyFiles(QStringLiteral("a"), 40), m = manyFiles(QStringLiteral("m"), 40);
                       for (int i = 1; i < a.size(); i += 2)
                           after.append(a[i]);
                       after += manyFiles(QStringLiteral("b"), 30);
                       after.append(QStringLiteral("keep.txt"));
                       for (int i = 1; i < m.size(); i += 2)
                           after.append(m[i]);
                       return after + manyFiles(QStringLiteral("z"), 30);
                   }()}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(FileTreeStoreTest, AChangeInAListedSubFolderChangesOnlyThatFolder)
{
    const QString path = folder(QStringLiteral("watched"));
    makeEntries(path, {QStringLiteral("sub/"), QStringLiteral("sub/a.txt"), QStringLiteral("top.txt")});
    store.setRoot(QUrl::fromLocalFile(path));
    listed(store);
    // The reference is used until the end of the test, which works because a change in place keeps
    // this node alive.
    FileNode &sub = *(*store.rootNode()->children)[0];
    ASSERT_EQ(sub.name, QStringLiteral("sub"));
    // Listing the root does not read its sub-folders; each is read when asked for, and this one
    // must be listed before its changes can show.
    store.listFolder(sub);
    listed(store);
    ASSERT_EQ(names(*sub.children), QStringList{QStringLiteral("a.txt")});

    QList<FileNode *> changedFolders;
    store.rowListener.aboutToInsert = [&](FileNode &changed, int, int) { changedFolders.append(&changed); };
    store.rowListener.aboutToRemove = [&](FileNode &changed, int, int) { changedFolders.append(&changed); };
    makeEntries(path, {QStringLiteral("sub/b.txt")});
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return sub.childCount() == 2;
    }));
    EXPECT_EQ(names(*sub.children), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // Exactly one announcement, for the sub-folder: a.txt was not removed and put back, and the
    // root's rows were left alone.
    EXPECT_EQ(changedFolders, QList<FileNode *>{&sub});
    EXPECT_EQ(rootNames(), (QStringList{QStringLiteral("sub/"), QStringLiteral("top.txt")}));
}

TEST_F(FileTreeStoreTest, TheRootFolderDeletedAndMadeAgainIsShownAgain)
{
    const QString path = folder(QStringLiteral("watched"));
    makeEntries(path, {QStringLiteral("old.txt"), QStringLiteral("sub/")});
    store.setRoot(QUrl::fromLocalFile(path));
    listed(store);
    ASSERT_TRUE(QDir(path).removeRecursively());
    // The tree must be seen empty before the folder is made again; otherwise deletion and return
    // could merge into one change and the first step would go untested.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rootNames().isEmpty();
    })) << rootNames().join(u' ').toStdString();

    folder(QStringLiteral("watched"));
    makeEntries(path, {QStringLiteral("new.txt")});
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return rootNames() == QStringList{QStringLiteral("new.txt")};
    })) << rootNames().join(u' ').toStdString();
    // The root was neither closed nor chosen again: the same URL picks up the new folder.
    EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(path));
}

TEST_F(FileTreeStoreTest, NamesThatAreNotUtf8AreListedByTheirBytes)
{
    const QString path = folder(QStringLiteral("bytes"));
    // The byte e9 followed by a dot is not valid UTF-8. A QString could not carry it to the disk
    // unchanged, so the path is built as bytes and the file is made with POSIX calls.
    const QByteArray raw = QFile::encodeName(path) + "/caf\xe9.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin-1 name\n", 13), 13);
    ::close(fd);
    makeEntries(path, {QStringLiteral("plain.txt")});

    const auto nodes = FileTreeStore::listDirectory(path);
    ASSERT_EQ(nodes.size(), 2u);
    const FileNode &odd = *nodes[0];
    // The name is for display: the undecodable byte becomes U+FFFD, so it cannot be used to find
    // the file.
    EXPECT_EQ(odd.name, QStringLiteral("caf\uFFFD.txt"));
    EXPECT_FALSE(odd.isDirectory);
    // The URL keeps the real bytes, so the file is found again by them.
    EXPECT_EQ(odd.localPath(), raw);
    EXPECT_EQ(FileNode::localPath(FileNode::urlForLocalPath(raw)), raw);
    // A name that is valid UTF-8 gets the ordinary local file URL, so it compares equal to URLs
    // made elsewhere with fromLocalFile.
    EXPECT_EQ(nodes[1]->url, QUrl::fromLocalFile(path + QStringLiteral("/plain.txt")));
}

} // namespace
