/*
 * Drives a FileWatcher against real files in a temporary folder and counts the callbacks it gives
 * per watched URL. The tests that use real time spin the event loop and wait for a count. Those
 * that pass a ManualScheduler decide themselves when the debounce has run out. Even then the
 * change notice comes through the real event loop, so they first wait until the scheduler holds
 * one pending entry and only then advance it. A wait of 400 ms, twice the debounce, shows that no
 * further callback follows.
 */
#include "model/FileWatcher.h"

#include "platform/core/MainThread.h"
#include "platform/scheduling/ManualScheduler.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

class FileWatcherTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QUrl url(const char *name) const { return QUrl::fromLocalFile(path(name)); }

    // Watches the URL with a callback counting calls (and checking they come on the main thread).
    void watchCounting(FileWatcher &watcher, const QUrl &watched, int &counter)
    {
        // The counter is captured by reference, so it has to stay in scope for as long as
        // callbacks can still run.
        watcher.watch(watched, [&counter] {
            EXPECT_TRUE(isMainThread());
            ++counter;
        });
    }

    // Changes the file in place, so the watched file stays the same one. The QFile goes out of
    // scope at the end, which closes it and flushes the bytes to disk.
    void append(const char *name, const QByteArray &bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    // Nothing appears under the name until commit() renames the temporary file. After that the
    // path leads to a new file, and a watch tied to the old one would see no later change.
    void saveAtomically(const char *name, const QByteArray &bytes)
    {
        QSaveFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }

    QTemporaryDir dir;
};

} // namespace

// The five appends come 20 ms apart, and 100 ms more pass before the first check. By then the
// first write is about 200 ms old but the last only about 120 ms, so a debounce that did not
// restart with each write could already have called back.
TEST_F(FileWatcherTest, WritesWithinTheDebounceGiveOneCallbackAfterTheLast)
{
    test::writeFile(path("a.txt"), "one");
    FileWatcher watcher;
    int calls = 0;
    watchCounting(watcher, url("a.txt"), calls);

    for (int i = 0; i < 5; ++i) {
        append("a.txt", "x");
        test::processEventsFor(20ms);
    }
    test::processEventsFor(100ms);
    EXPECT_EQ(calls, 0); // still within 0.2 s of the last write
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    test::processEventsFor(400ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(FileWatcherTest, DebounceRunsOnTheInjectedScheduler)
{
    test::writeFile(path("a.txt"), "one");
    ManualScheduler scheduler;
    FileWatcher watcher(scheduler);
    int calls = 0;
    watchCounting(watcher, url("a.txt"), calls);
    append("a.txt", "x");
    // The scheduler's clock is manual but the file notice is not. Advancing before the notice has
    // arrived would find nothing pending, and the debounce would start too late for the checks
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));

    // The two steps add up to the 0.2 s debounce: at 0.19 s nothing may have run, and the last
    // 0.01 s brings the callback.
    scheduler.advance(Seconds(0.19));
    EXPECT_EQ(calls, 0);
    scheduler.advance(Seconds(0.01));
    EXPECT_EQ(calls, 1);
}

// Deleting or renaming a file can raise more than one notice, so both counts are checked again
// after the debounce has had time to run twice.
TEST_F(FileWatcherTest, DeleteAndRenameEachGiveOneCallback)
{
    test::writeFile(path("gone.txt"), "x");
    test::writeFile(path("moved.txt"), "x");
    FileWatcher watcher;
    int deleted = 0;
    int renamed = 0;
    watchCounting(watcher, url("gone.txt"), deleted);
    watchCounting(watcher, url("moved.txt"), renamed);

    QFile::remove(path("gone.txt"));
    QFile::rename(path("moved.txt"), path("elsewhere.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return deleted == 1 && renamed == 1; }, 2s));
    test::processEventsFor(400ms);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(renamed, 1);
}

// Each step waits for its own callback before the next begins. Otherwise two changes within 0.2 s
// would merge into one callback and the counts 1, 2 and 3 could not be told apart.
TEST_F(FileWatcherTest, KeepsWatchingAFileReplacedByRename)
{
    test::writeFile(path("notes.txt"), "v1");
    FileWatcher watcher;
    int calls = 0;
    watchCounting(watcher, url("notes.txt"), calls);

    saveAtomically("notes.txt", "v2"); // writes a temporary file and renames it over the original
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));

    append("notes.txt", "more"); // the new file is the one being watched now
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }, 2s));

    // A second replacement shows that the watch moves to the new file every time, not just after
    // the first rename.
    saveAtomically("notes.txt", "v3");
    ASSERT_TRUE(test::waitUntil([&] { return calls == 3; }, 2s));
}

TEST_F(FileWatcherTest, NoticesAFileDeletedAndCreatedAgain)
{
    test::writeFile(path("notes.txt"), "v1");
    FileWatcher watcher;
    int calls = 0;
    watchCounting(watcher, url("notes.txt"), calls);

    QFile::remove(path("notes.txt"));
    // The deletion has to be reported before the file is made again, or both would fall into one
    // debounce. It also means the watch must outlive a time when nothing exists at the path.
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    test::writeFile(path("notes.txt"), "v2");
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }, 2s));
    // The append proves that the new file itself is watched, not merely that its creation was
    // noticed.
    append("notes.txt", "more");
    ASSERT_TRUE(test::waitUntil([&] { return calls == 3; }, 2s));
}

TEST_F(FileWatcherTest, OneFileWatchedUnderTwoURLsTellsBothAndSurvivesStoppingOne)
{
    test::writeFile(path("a.txt"), "x");
    const QUrl plain = url("a.txt");
    // The extra "/./" makes a different QUrl that still leads to the same file, so the watcher has
    // two entries for one file on disk.
    const QUrl other = QUrl::fromLocalFile(dir.path() + QStringLiteral("/./a.txt"));
    ASSERT_NE(plain, other);
    FileWatcher watcher;
    int plainCalls = 0;
    int otherCalls = 0;
    watchCounting(watcher, plain, plainCalls);
    watchCounting(watcher, other, otherCalls);

    append("a.txt", "y");
    ASSERT_TRUE(test::waitUntil([&] { return plainCalls == 1 && otherCalls == 1; }, 2s));

    // Stopping one URL must not drop the watch on the file while the other URL still needs it.
    watcher.stop(plain);
    append("a.txt", "z");
    ASSERT_TRUE(test::waitUntil([&] { return otherCalls == 2; }, 2s));
    EXPECT_EQ(plainCalls, 1);

    // After the stop, the remaining URL must still follow the file through a replacement, which
    // needs the watch to be set up anew.
    saveAtomically("a.txt", "replaced");
    ASSERT_TRUE(test::waitUntil([&] { return otherCalls == 3; }, 2s));
}

// Watching a URL a second time starts afresh. The change noticed under the first watch is dropped,
// not handed to the new callback, so both counters stay at 0 until the next append.
TEST_F(FileWatcherTest, WatchingAgainReplacesTheEarlierWatchAndItsPendingCallback)
{
    test::writeFile(path("a.txt"), "x");
    ManualScheduler scheduler;
    FileWatcher watcher(scheduler);
    int first = 0;
    int second = 0;
    watchCounting(watcher, url("a.txt"), first);
    append("a.txt", "y");
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));

    watchCounting(watcher, url("a.txt"), second);
    // One second is well past the 0.2 s debounce, so an entry left over from the first watch would
    // run here.
    scheduler.advance(Seconds(1));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);

    append("a.txt", "z");
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(FileWatcherTest, StopCancelsAPendingCallbackAndStopAllEndsEveryWatch)
{
    test::writeFile(path("a.txt"), "x");
    test::writeFile(path("b.txt"), "x");
    ManualScheduler scheduler;
    FileWatcher watcher(scheduler);
    int a = 0;
    int b = 0;
    watchCounting(watcher, url("a.txt"), a);
    watchCounting(watcher, url("b.txt"), b);

    append("a.txt", "y");
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));
    watcher.stop(url("a.txt"));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(a, 0);

    // Stopping a URL that was never watched does nothing, and neither does the second stopAll() at
    // the end, when no watch is left.
    watcher.stop(url("never-watched.txt"));
    watcher.stopAll();
    EXPECT_TRUE(watcher.watchedURLs().isEmpty());
    append("b.txt", "y");
    // Gives a notice for b.txt time to arrive before the scheduler moves, so that a watch left
    // behind would be caught.
    test::processEventsFor(100ms);
    scheduler.advance(Seconds(1));
    EXPECT_EQ(b, 0);
    watcher.stopAll();
}

// A watch on a missing path is dropped at once instead of waiting for the file. This differs from
// a file that existed when the watch began and was deleted later, which is picked up again.
TEST_F(FileWatcherTest, AMissingPathIsNotWatchedAndItsCreationBringsNoCallback)
{
    FileWatcher watcher;
    int calls = 0;
    watchCounting(watcher, url("later.txt"), calls);
    EXPECT_FALSE(watcher.isWatching(url("later.txt")));
    test::writeFile(path("later.txt"), "x");
    test::processEventsFor(400ms);
    EXPECT_EQ(calls, 0);
}

TEST_F(FileWatcherTest, AWatchedFolderReportsEntriesAddedAndRemovedButNotTheirContent)
{
    QDir().mkpath(path("folder"));
    test::writeFile(path("folder/existing.txt"), "x");
    ManualScheduler scheduler;
    FileWatcher watcher(scheduler);
    int calls = 0;
    watchCounting(watcher, url("folder"), calls);

    append("folder/existing.txt", "more");
    // No pending entry can be waited for here, as none should come. The pause lets a wrong notice
    // arrive, and the advance would then turn it into a call.
    test::processEventsFor(100ms);
    scheduler.advance(Seconds(1));
    EXPECT_EQ(calls, 0);

    test::writeFile(path("folder/new.txt"), "x");
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(calls, 1);
}

TEST_F(FileWatcherTest, AFolderDeletedAndMadeAgainIsWatchedAgain)
{
    QDir().mkpath(path("folder"));
    FileWatcher watcher;
    int calls = 0;
    watchCounting(watcher, url("folder"), calls);

    ASSERT_TRUE(QDir(path("folder")).removeRecursively());
    // As with files, the deletion must be reported before the folder is made again, so that the
    // two changes give two callbacks.
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; })) << "made again";
    test::writeFile(path("folder/new.txt"), "x");
    EXPECT_TRUE(test::waitUntil([&] { return calls == 3; })) << "a file added to the new folder";
    // Siblings of the folder are none of its business.
    test::writeFile(path("beside.txt"), "x");
    test::processEventsFor(400ms);
    EXPECT_EQ(calls, 3);
}

// The append changes the file but not the folder's list of entries, so only the file's counter
// moves. Once the file's watch is stopped, a new entry must still reach the folder's callback.
TEST_F(FileWatcherTest, AFolderAndAFileInsideItCanBeWatchedTogether)
{
    QDir().mkpath(path("folder"));
    test::writeFile(path("folder/a.txt"), "x");
    FileWatcher watcher;
    int folderCalls = 0;
    int fileCalls = 0;
    watchCounting(watcher, url("folder"), folderCalls);
    watchCounting(watcher, url("folder/a.txt"), fileCalls);

    append("folder/a.txt", "y");
    ASSERT_TRUE(test::waitUntil([&] { return fileCalls == 1; }, 2s));
    EXPECT_EQ(folderCalls, 0);

    watcher.stop(url("folder/a.txt"));
    test::writeFile(path("folder/b.txt"), "x");
    ASSERT_TRUE(test::waitUntil([&] { return folderCalls == 1; }, 2s));
}
