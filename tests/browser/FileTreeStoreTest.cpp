// The folder tree behind the sidebar: what a folder lists and in which order, the remembered
// root and expanded folders, and the watch of the root, over real folders on fake time.
#include "browser/FileTreeStore.h"

#include "fakes/FakeAlerts.h"
#include "platform/FileBookmark.h"
#include "platform/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        store.onTreeChanged = [this] { ++notifications; };
    }

    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QStringList rootNames() const
    {
        return store.rootNode() && store.rootNode()->children ? names(*store.rootNode()->children) : QStringList();
    }

    // Lets inotify's events arrive, then the watcher's debounce pass.
    void settle()
    {
        test::processEventsFor(std::chrono::milliseconds(100));
        scheduler.advance(Seconds(0.3));
    }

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
    QStringList entries;
    QStringList listed;
};

class FileTreeListingTest : public FileTreeStoreTest, public ::testing::WithParamInterface<ListingCase>
{
};

TEST_P(FileTreeListingTest, ListsFoldersFirstByNameWithoutHiddenEntries)
{
    const QString path = folder(QStringLiteral("listed"));
    makeEntries(path, GetParam().entries);
    EXPECT_EQ(names(FileTreeStore::listDirectory(path)), GetParam().listed);
}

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
    EXPECT_EQ(folderNode, renamed);
    EXPECT_EQ(qHash(folderNode), qHash(renamed));
    EXPECT_FALSE(folderNode == elsewhere);
}

TEST_F(FileTreeStoreTest, SettingTheRootListsItRemembersItAndNotifies)
{
    const QString path = folder(QStringLiteral("project"));
    makeEntries(path, {QStringLiteral("src/"), QStringLiteral("README.md")});
    store.setRoot(QUrl::fromLocalFile(path));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.rootURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(store.rootNode()->name, QStringLiteral("project"));
    EXPECT_EQ(rootNames(), (QStringList{QStringLiteral("src/"), QStringLiteral("README.md")}));
    const auto bookmark = defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(FileBookmark::resolve(*bookmark)->path, path);
}

TEST_F(FileTreeStoreTest, ANewStoreRestoresTheRememberedRootOnlyWhenAsked)
{
    const QString path = folder(QStringLiteral("project"));
    makeEntries(path, {QStringLiteral("a.txt")});
    store.setRoot(QUrl::fromLocalFile(path));

    FileTreeStore next(defaults, scheduler, alerts);
    EXPECT_FALSE(next.rootURL());
    next.restoreRoot();
    EXPECT_EQ(next.rootURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(names(*next.rootNode()->children), QStringList{QStringLiteral("a.txt")});
}

TEST_F(FileTreeStoreTest, ClosingForgetsTheRootSoALaterRestoreDoesNothing)
{
    store.setRoot(QUrl::fromLocalFile(folder(QStringLiteral("project"))));
    notifications = 0;
    store.closeFolder();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(store.rootURL());
    EXPECT_EQ(store.rootNode(), nullptr);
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
    EXPECT_NE(fresh, first);
    EXPECT_FALSE(FileBookmark::resolve(fresh)->isStale);

    QDir(path).removeRecursively();
    FileTreeStore last(defaults, scheduler, alerts);
    last.restoreRoot();
    EXPECT_FALSE(last.rootURL());
    EXPECT_EQ(*defaults.dataForKey(QLatin1String(FileTreeStore::kRootBookmarkKey)), fresh);
}

TEST_F(FileTreeStoreTest, ChoosingAFolderSetsTheRootAndCancellingChangesNothing)
{
    const QString path = folder(QStringLiteral("chosen"));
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

    makeEntries(path, {QStringLiteral("new.txt"), QStringLiteral("dir/")});
    QFile::remove(path + QStringLiteral("/old.txt"));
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
    notifications = 0;
    makeEntries(old, {QStringLiteral("late.txt")});
    settle();
    settle();
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(rootNames().isEmpty());
}

TEST_F(FileTreeStoreTest, ExpandedFoldersAreRememberedAcrossLaunches)
{
    store.setExpanded(QStringLiteral("/p/a"), true);
    store.setExpanded(QStringLiteral("/p/b"), true);
    store.setExpanded(QStringLiteral("/p/a"), false);
    FileTreeStore next(defaults, scheduler, alerts);
    EXPECT_EQ(next.expandedPaths(), QSet<QString>{QStringLiteral("/p/b")});
}

} // namespace
