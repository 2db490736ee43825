/*
 * Drives a ClipboardStore through a fake pasteboard and a scheduler whose clock moves when a test
 * advances it, and checks entries, files, posted changes and queued cloud work. A copy takes a
 * poll to become an entry; the entry makes a save pending, and the file is written once the
 * scheduler reaches the save or saveNow is called. The first fixtures work on a monitoring store.
 * The later ones leave making the store to the test, because the history file has to be laid out
 * before the store reads it. Where saves run on a SerialQueue, the test waits for their result in
 * real time.
 */
#include "fakes/ClipboardHarness.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/SmallFileSystem.h"
#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

// An image and a text entry that lacks its text come out differently, so a broken entry in the
// history cannot pass for an image.
QStringList texts(const QList<ClipboardEntry> &entries)
{
    QStringList out;
    for (const ClipboardEntry &entry : entries)
        out.append(entry.isImage() ? QStringLiteral("<image>") : entry.text.value_or(QStringLiteral("<none>")));
    return out;
}

class ClipboardStoreTest : public ::testing::Test
{
protected:
    // Monitoring starts on a clipboard to which the test has copied nothing yet, so what a test
    // copies afterwards counts as new.
    void SetUp() override
    {
        store = h.makeStore();
        store->startMonitoring();
    }
    // Another application copies; the next poll sees it.
    void copy(const QString &text, bool secret = false)
    {
        // Each call moves the clock by one poll interval, and timers of the store such as a
        // pending save move on with it. Tests that count seconds have to include these steps.
        h.pasteboard.copyText(text, secret);
        h.scheduler.advance(ClipboardStore::kPollInterval);
    }
    // With alongside set, the same copy offers a text as well as the image.
    void copyImage(const std::optional<QString> &alongside = std::nullopt)
    {
        h.pasteboard.copyImage(ClipboardHarness::pngBytes(), alongside);
        h.scheduler.advance(ClipboardStore::kPollInterval);
    }
    QStringList imageFiles() const { return QDir(h.imagesFolder()).entryList(QDir::Files); }

    ClipboardHarness h;
    std::unique_ptr<ClipboardStore> store;
};

struct CaptureCase
{
    const char *name;
    QStringList copies;
    QStringList recorded; // newest first
};

class ClipboardCaptureTest : public ClipboardStoreTest, public ::testing::WithParamInterface<CaptureCase>
{
};

TEST_P(ClipboardCaptureTest, RecordsTextCopies)
{
    for (const QString &text : GetParam().copies)
        copy(text);
    EXPECT_EQ(texts(store->entries()), GetParam().recorded);
}

// A copy is compared with the newest entry and no other, so A, B, A gives three. The comparison
// takes canonically equal spellings as one, e with a combining accent and é, and the first
// spelling stays. Case and surrounding blanks count, but a copy of nothing but blanks, the line
// separator U+2028 included, is ignored.
INSTANTIATE_TEST_SUITE_P(
    Copies, ClipboardCaptureTest,
    ::testing::Values(
        CaptureCase{"SameTwiceIsOne", {"A", "A"}, {"A"}},
        CaptureCase{"OnlyTheNewestIsCompared", {"A", "B", "A"}, {"A", "B", "A"}},
        CaptureCase{"KeptUntrimmed", {" word ", "word"}, {"word", " word "}},
        CaptureCase{"BlankIsIgnored", {" \n\t\u2028 ", "x"}, {"x"}},
        CaptureCase{"CanonicallyEqualIsTheSame", {QString::fromUtf8("e\u0301"), QString::fromUtf8("\u00e9")},
                    {QString::fromUtf8("e\u0301")}},
        CaptureCase{"LetterCaseCounts", {"a", "A"}, {"A", "a"}}),
    [](const ::testing::TestParamInfo<CaptureCase> &info) { return std::string(info.param.name); });

// The text is put on the clipboard without advancing the clock, so no poll has seen it when
// monitoring starts anew. The start has to take the present content as already known; otherwise
// the next poll would record it.
TEST_F(ClipboardStoreTest, WhatTheClipboardHeldBeforeIsNotRecorded)
{
    h.pasteboard.copyText(QStringLiteral("before"));
    store->startMonitoring();
    h.scheduler.advance(Seconds(5));
    EXPECT_TRUE(store->entries().isEmpty());
    copy(QStringLiteral("after"));
    EXPECT_EQ(texts(store->entries()), QStringList{QStringLiteral("after")});
}

// Stopping has to reach the pasteboard too: the capturing flag goes off with it and comes back at
// the next start. The copy made in between advances the clock by a poll interval, so a poll still
// running would have recorded it.
TEST_F(ClipboardStoreTest, StoppedPollingRecordsNothing)
{
    EXPECT_TRUE(h.pasteboard.capturing);
    store->stopMonitoring();
    EXPECT_FALSE(store->isMonitoring());
    EXPECT_FALSE(h.pasteboard.capturing) << "the clipboard's content is not fetched while the history is off";
    copy(QStringLiteral("while stopped"));
    EXPECT_TRUE(store->entries().isEmpty());
    store->startMonitoring();
    EXPECT_TRUE(h.pasteboard.capturing);
}

// The flag is set before monitoring starts again, so that the store can take up the announcements.
// The clock is not advanced by a poll interval here, so the entry must come from the announcement.
TEST_F(ClipboardStoreTest, ChangesAnnouncedByTheClipboardAreCapturedAtOnce)
{
    h.pasteboard.notifies = true;
    store->startMonitoring();
    h.pasteboard.copyText(QStringLiteral("now"));
    h.scheduler.runDue();
    EXPECT_EQ(texts(store->entries()), QStringList{QStringLiteral("now")});
}

TEST_F(ClipboardStoreTest, SecretsAreNotRecorded)
{
    copy(QStringLiteral("hunter2"), true);
    // Long enough for a save to run, had one been queued; the look at the file below would mean
    // little without it.
    h.scheduler.advance(Seconds(2));
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_FALSE(readFile(h.historyPath()).contains("hunter2"));
}

TEST_F(ClipboardStoreTest, ImageWinsOverTextAndGetsAPrivateFile)
{
    copyImage(QStringLiteral("alt text"));
    ASSERT_EQ(store->entries().size(), 1);
    const ClipboardEntry entry = store->entries().first();
    ASSERT_TRUE(entry.isImage());
    EXPECT_FALSE(entry.text.has_value());
    EXPECT_TRUE(ClipboardEntry::isValidImageFileName(*entry.imageFileName));
    // The file name starts with a UUID of 36 characters. It must not be the id of the entry,
    // because entries copied back have ids of their own and yet share one file.
    EXPECT_NE(entry.imageFileName->left(36), entry.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(readFile(store->imagePath(*entry.imageFileName)), ClipboardHarness::pngBytes());
    EXPECT_EQ(fileMode(store->imagePath(*entry.imageFileName)), 0600);
    EXPECT_EQ(fileMode(h.imagesFolder()), 0700);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty()) << "images are never synchronised";

    // The same bytes a second time give a second entry with a file of its own, where an equal text
    // would have been dropped.
    copyImage();
    EXPECT_EQ(store->entries().size(), 2) << "images are never compared";
    EXPECT_EQ(imageFiles().size(), 2);
}

TEST_F(ClipboardStoreTest, AnImageThatCannotBeWrittenIsNotRecordedNorRetried)
{
    QDir(h.imagesFolder()).removeRecursively();
    // A plain file in place of the folder makes the write fail whatever the user's rights are. The
    // text offered alongside must not step in for the lost image.
    writeFile(h.imagesFolder(), "a file where the folder should be");
    copyImage(QStringLiteral("alt text"));
    EXPECT_TRUE(store->entries().isEmpty());
    // Several more polls pass over the same clipboard content, so a retry would show here.
    h.scheduler.advance(Seconds(2));
    EXPECT_TRUE(store->entries().isEmpty());
}

// Filled to the limit, the history ends in an image and, before it, "second oldest". The first
// further copy pushes out the image together with its file, the second pushes out the text and
// queues the deletion of its cloud record. "0" is then the last entry.
TEST_F(ClipboardStoreTest, TheLimitDropsTheOldestAndItsCloudRecordAndFile)
{
    copyImage();
    const QString oldestFile = *store->entries().first().imageFileName;
    copy(QStringLiteral("second oldest"));
    const QUuid secondOldest = store->entries().first().id;
    // Two entries exist already, so this brings the count to the limit and not past it.
    for (int i = 0; i < ClipboardStore::kMaxEntries - 2; ++i)
        store->addEntry(ClipboardHarness::text(QString::number(i)));
    ASSERT_EQ(store->entries().size(), ClipboardStore::kMaxEntries);
    EXPECT_TRUE(QFile::exists(store->imagePath(oldestFile)));

    copy(QStringLiteral("one more"));
    EXPECT_EQ(store->entries().size(), ClipboardStore::kMaxEntries);
    EXPECT_FALSE(QFile::exists(store->imagePath(oldestFile)));
    copy(QStringLiteral("and another"));
    EXPECT_EQ(store->entries().last().text, QStringLiteral("0"));
    EXPECT_TRUE(h.cloudSync.deletedIDs.contains(secondOldest));
}

// Copying back the newest entry fills the pasteboard but leaves the history and its change count
// alone. An older one comes back as a new entry with its own id and time, while the old one stays,
// so three entries become four.
TEST_F(ClipboardStoreTest, CopyingBackTheNewestAddsNothingAnOlderOneAddsACopy)
{
    for (const char *text : {"one", "two", "three"})
        copy(QString::fromLatin1(text));
    const qsizetype changesBefore = h.changes;
    EXPECT_TRUE(store->copyToPasteboard(store->entries().first()));
    EXPECT_EQ(h.pasteboard.plainText, QStringLiteral("three"));
    EXPECT_EQ(store->entries().size(), 3);
    EXPECT_EQ(h.changes, changesBefore);

    const ClipboardEntry oldest = store->entries().last();
    // Moves the clock on, so that the time of the copied-back entry is clearly later than the old
    // one's.
    h.scheduler.advance(Seconds(10));
    EXPECT_TRUE(store->copyToPasteboard(oldest));
    EXPECT_EQ(texts(store->entries()), (QStringList{"one", "three", "two", "one"}));
    EXPECT_NE(store->entries().first().id, oldest.id);
    EXPECT_GT(store->entries().first().timestamp, oldest.timestamp);
    h.scheduler.advance(Seconds(2));
    EXPECT_EQ(store->entries().size(), 4) << "the poll must not record what was copied back";
}

TEST_F(ClipboardStoreTest, CopiedBackImagesShareTheirFileUntilBothAreGone)
{
    copyImage();
    const ClipboardEntry first = store->entries().first();
    // The image must not be the newest entry when it is copied back, or no second entry would be
    // added.
    copy(QStringLiteral("text between"));
    ASSERT_TRUE(store->copyToPasteboard(first));
    EXPECT_EQ(h.pasteboard.png, ClipboardHarness::pngBytes());
    ASSERT_EQ(store->entries().size(), 3);
    const ClipboardEntry copyOfFirst = store->entries().first();
    EXPECT_EQ(copyOfFirst.imageFileName, first.imageFileName);
    EXPECT_EQ(imageFiles().size(), 1);

    // One file serves two entries. Deleting the first must leave the file, because the other entry
    // still names it; deleting the last one that names it removes it.
    store->deleteEntry(first.id);
    EXPECT_TRUE(QFile::exists(store->imagePath(*first.imageFileName)));
    store->deleteEntry(copyOfFirst.id);
    EXPECT_FALSE(QFile::exists(store->imagePath(*first.imageFileName)));
}

// The image has to be read before the pasteboard is touched: with the file gone the call answers
// false, the text copied before is still on the clipboard, and no entry or change is added.
TEST_F(ClipboardStoreTest, CopyingBackAnImageWhoseFileIsGoneFailsAndChangesNothing)
{
    copyImage();
    const ClipboardEntry image = store->entries().first();
    copy(QStringLiteral("on the clipboard"));
    QFile::remove(store->imagePath(*image.imageFileName));
    const int changesBefore = h.changes;

    EXPECT_FALSE(store->copyToPasteboard(image));
    EXPECT_EQ(h.pasteboard.plainText, QStringLiteral("on the clipboard"));
    EXPECT_EQ(store->entries().size(), 2);
    EXPECT_EQ(h.changes, changesBefore);
}

// Deleting by hand does not check first whether the id is there: the deletion is queued for the
// cloud, a save becomes pending and a change is posted. Removing by a cloud record ignores unknown
// ids instead.
TEST_F(ClipboardStoreTest, DeletingAnUnknownIdStillQueuesSavesAndPosts)
{
    const QUuid unknown = QUuid::createUuid();
    store->deleteEntry(unknown);
    EXPECT_EQ(h.cloudSync.deletedIDs, QList<QUuid>{unknown});
    EXPECT_EQ(h.changes, 1);
    EXPECT_TRUE(store->hasPendingSave());
}

TEST_F(ClipboardStoreTest, ClearingRemovesEveryFileAndQueuesTextDeletions)
{
    store->clearAll();
    EXPECT_EQ(h.changes, 1) << "also when empty";
    copy(QStringLiteral("text"));
    const QUuid textID = store->entries().first().id;
    copyImage();
    // The text goes back on top of the image as a second entry with a new id, so the list holds
    // the same text twice when it is cleared. The deletion of the first id must be queued once.
    store->copyToPasteboard(store->entries().last());
    store->clearAll();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_TRUE(imageFiles().isEmpty());
    EXPECT_EQ(h.cloudSync.deletedIDs.count(textID), 1);
}

struct SearchCase
{
    const char *name;
    QString query;
    bool imagesOnly;
    QStringList found;
};

class ClipboardSearchTest : public ClipboardStoreTest, public ::testing::WithParamInterface<SearchCase>
{
};

// Five entries are made through the pasteboard, and matches come back newest first. The image has
// no text of its own, so what finds it are queries that are part of the word "image".
TEST_P(ClipboardSearchTest, Matches)
{
    copy(QStringLiteral("An Image of a cat"));
    copyImage();
    copy(QStringLiteral("dog"));
    copy(QStringLiteral("Straße"));
    copy(QStringLiteral("Ελληνικά tea set →"));
    EXPECT_EQ(texts(store->search(GetParam().query, GetParam().imagesOnly)), GetParam().found);
}

// "mag" finds the image, and "IMAGE" finds it together with the text that holds the word. A query
// is used untrimmed, so " dog" finds nothing. "tea sex" and "a cat!" agree with a text up to their
// last character and must still fail. Case is folded beyond ASCII as well: the capital ẞ finds ß,
// and Greek capitals find small letters. With imagesOnly, "cat" finds nothing, since the text that
// holds it is left out.
INSTANTIATE_TEST_SUITE_P(
    Queries, ClipboardSearchTest,
    ::testing::Values(SearchCase{"EmptyIsEverything", "", false, {"Ελληνικά tea set →", "Straße", "dog", "<image>", "An Image of a cat"}},
                      SearchCase{"EmptyImagesOnly", "", true, {"<image>"}},
                      SearchCase{"TheWordImageInCapitals", "IMAGE", false, {"<image>", "An Image of a cat"}},
                      SearchCase{"PartOfTheWordImage", "mag", true, {"<image>"}},
                      SearchCase{"TextInAnyCase", "DOG", false, {"dog"}},
                      SearchCase{"NotTrimmed", " dog", false, {}},
                      SearchCase{"RareLetterInTheMiddle", "A CAT", false, {"An Image of a cat"}},
                      SearchCase{"PastTheEnd", "a cat!", false, {}},
                      SearchCase{"NearMissBeforeTheMatch", "of a", false, {"An Image of a cat"}},
                      SearchCase{"CommonLettersAtTheStart", "AN IMA", false, {"An Image of a cat"}},
                      SearchCase{"CommonLettersAtTheEnd", "F A CAT", false, {"An Image of a cat"}},
                      SearchCase{"CommonLettersNowhere", "tea sex", false, {}},
                      SearchCase{"CommonLettersBeyondLatin1", "TEA SET", false, {"Ελληνικά tea set →"}},
                      SearchCase{"GreekInAnyCase", "ΕΛΛΗΝΙΚΆ", false, {"Ελληνικά tea set →"}},
                      SearchCase{"BeyondLatin1OnlyThere", "→", false, {"Ελληνικά tea set →"}},
                      SearchCase{"NonAsciiLetters", "TRAẞ", false, {"Straße"}},
                      SearchCase{"ImagesOnlyLeavesText", "cat", true, {}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

struct PruneCase
{
    const char *name;
    QString value;
    QStringList kept;
};

class ClipboardPruneTest : public ClipboardStoreTest, public ::testing::WithParamInterface<PruneCase>
{
};

TEST_P(ClipboardPruneTest, RemovesWhatIsOlderThanTheLimit)
{
    // The clock stands still during the test, so the ages are exact: the entry at 3600 seconds
    // sits right on the limit of one hour and stays, the one at 3601 goes.
    const double now = h.scheduler.now().secondsSinceReferenceDate();
    // New entries go to the front, so they are added oldest first to give a list that is newest
    // first.
    store->addEntry(ClipboardHarness::text(QStringLiteral("two days"), now - 2 * 86400));
    store->addEntry(ClipboardHarness::text(QStringLiteral("an hour and a bit"), now - 3601));
    store->addEntry(ClipboardHarness::text(QStringLiteral("exactly an hour"), now - 3600));
    store->addEntry(ClipboardHarness::text(QStringLiteral("new"), now));
    // Writes the file once, so that the bytes before and after pruning can be compared.
    store->saveNow();
    const QByteArray before = readFile(h.historyPath());

    store->pruneExpiredEntries(GetParam().value);
    EXPECT_EQ(texts(store->entries()), GetParam().kept);
    // Fewer than four kept means something was removed. The file must then differ without any
    // advance of the clock, while a prune that removes nothing must leave it as it is.
    if (GetParam().kept.size() < 4)
        EXPECT_NE(readFile(h.historyPath()), before) << "pruning writes at once";
    else
        EXPECT_EQ(readFile(h.historyPath()), before);
}

// Values are matched exactly: "2h" and "1H" are no known limits and keep everything, just as
// "never" does. One day is 86400 seconds, so the entry of two days goes; thirty days keep all
// four.
INSTANTIATE_TEST_SUITE_P(
    Limits, ClipboardPruneTest,
    ::testing::Values(PruneCase{"Never", "never", {"new", "exactly an hour", "an hour and a bit", "two days"}},
                      PruneCase{"Unknown", "2h", {"new", "exactly an hour", "an hour and a bit", "two days"}},
                      PruneCase{"CaseMatters", "1H", {"new", "exactly an hour", "an hour and a bit", "two days"}},
                      PruneCase{"OneHour", "1h", {"new", "exactly an hour"}},
                      PruneCase{"OneDay", "1d", {"new", "exactly an hour", "an hour and a bit"}},
                      PruneCase{"ThirtyDays", "30d", {"new", "exactly an hour", "an hour and a bit", "two days"}}),
    [](const ::testing::TestParamInfo<PruneCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardStoreTest, PollingPrunesWithTheSettingAtMostEvery900Seconds)
{
    // Set when the store is already running, so the setting has to be read when a prune is due and
    // not once at the start.
    h.autoDelete = QStringLiteral("1h");
    copy(QStringLiteral("old"));
    // The entry is about 3000 seconds old here, still under the hour.
    h.scheduler.advance(Seconds(3000));
    EXPECT_EQ(store->entries().size(), 1) << "the last prune was under 900 s before the entry aged";
    // The entry is now about 4600 seconds old. It passed the limit at 3600, and with a prune at
    // least every 900 seconds it was gone by 4500 at the latest.
    h.scheduler.advance(Seconds(1600));
    EXPECT_TRUE(store->entries().isEmpty());
}

// Each copy takes half a second until its poll, so "b" is recorded 0.5 s after "a". The next 0.4 s
// lead to 0.9 s after "a", with no file yet; 0.2 s more lead to 1.1 s, and the file holds both.
// Were the wait counted anew from "b", a full second would not have passed.
TEST_F(ClipboardStoreTest, ABurstOfCopiesIsSavedOnceASecondAfterItsFirstCopy)
{
    copy(QStringLiteral("a"));
    copy(QStringLiteral("b"));
    h.scheduler.advance(Seconds(0.4));
    EXPECT_FALSE(QFile::exists(h.historyPath()));
    h.scheduler.advance(Seconds(0.2));
    ASSERT_TRUE(QFile::exists(h.historyPath()));
    EXPECT_EQ(fileMode(h.historyPath()), 0600);
    EXPECT_EQ(fileMode(h.dataFolder()), 0700);
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), (QStringList{"b", "a"}));

    // With the file taken away, any further write would bring it back within the five seconds.
    QFile::remove(h.historyPath());
    h.scheduler.advance(Seconds(5));
    EXPECT_FALSE(QFile::exists(h.historyPath())) << "written once";
}

TEST_F(ClipboardStoreTest, ASteadyStreamOfCopiesIsOnDiskASecondAfterEachCopy)
{
    // A copy every half second never leaves the save delay to pass.
    QStringList recorded; // newest first
    // After copy 3 the recorded list is 3, 2, 1, 0. The two newest may still be waiting, so 1 and
    // 0 are due on disk.
    for (int i = 0; i < 12; ++i) {
        copy(QString::number(i));
        recorded.prepend(QString::number(i));
        // The newest copy was recorded just now, the one before half a second ago.
        const QStringList due = recorded.mid(2);
        // After the first two copies nothing is a second old yet, and there may be no file to
        // read.
        if (due.isEmpty())
            continue;
        const std::optional<QList<ClipboardEntry>> onDisk = ClipboardEntry::decodeList(readFile(h.historyPath()));
        ASSERT_TRUE(onDisk) << "after copy " << i;
        const QStringList saved = texts(*onDisk);
        // The end of the saved list is compared, as many entries as are due. Newer copies may
        // stand in front of them or not, depending on when the last save ran.
        EXPECT_EQ(saved.mid(saved.size() - due.size()), due) << "after copy " << i;
    }
}

TEST_F(ClipboardStoreTest, ARestartKeepsTheHistory)
{
    copy(QStringLiteral("text"));
    copyImage();
    // Stopping and then saving is also how the later tests play a quit. The save does not wait for
    // the delay, so the image copied last is in the file too.
    store->stopMonitoring();
    store->saveNow();
    const QList<ClipboardEntry> before = store->entries();
    // The old store is gone before the new one reads the file, so nothing it still does can mix
    // with the new start.
    store.reset();
    store = h.makeStore();
    EXPECT_EQ(store->entries(), before);
}

// Uses no fixture with a ready store, because the queue has to be set on the harness before the
// store is made. The queue is declared first and so outlives both.
TEST(ClipboardStoreSaveQueueTest, DebouncedSavesRunOnTheQueueAndSaveNowComesAfterThem)
{
    SerialQueue queue(QStringLiteral("test.ClipboardSave"));
    ClipboardHarness h;
    h.saveQueue = &queue;
    auto store = h.makeStore();
    store->addEntry(ClipboardHarness::text(QStringLiteral("x")));
    h.scheduler.advance(ClipboardStore::kSaveDelay);
    // The advance of the clock merely hands the save to the queue, which writes in its own time,
    // so the file has to be waited for.
    ASSERT_TRUE(waitUntil([&h] { return QFile::exists(h.historyPath()); }));
    store->addEntry(ClipboardHarness::text(QStringLiteral("y")));
    h.scheduler.advance(ClipboardStore::kSaveDelay);
    store->addEntry(ClipboardHarness::text(QStringLiteral("z")));
    // The save with "y" may still be on the queue at this point. If saveNow did not come after it,
    // that older list could land last and "z" would be missing from the file.
    store->saveNow();
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), (QStringList{"z", "y", "x"}));
}

// MARK: the history file at launch

class ClipboardHistoryFileTest : public ::testing::Test
{
protected:
    ClipboardHarness h;
};

// A first start creates the images folder but no history file, and no later timer writes an empty
// one.
TEST_F(ClipboardHistoryFileTest, NothingOnDiskStartsEmptyAndWritesNothing)
{
    auto store = h.makeStore();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_TRUE(QFileInfo(h.imagesFolder()).isDir());
    h.scheduler.advance(Seconds(5));
    EXPECT_FALSE(QFile::exists(h.historyPath()));
}

TEST_F(ClipboardHistoryFileTest, UnknownKindsAndForeignFileNamesAreSkippedNotFatal)
{
    // Of five entries two are good. The others have an unknown kind, a file name that leads out of
    // the images folder, or no text.
    const QByteArray json = R"([
        {"id":"11111111-1111-1111-1111-111111111111","kind":"text","text":"kept","timestamp":800000000.5},
        {"id":"22222222-2222-2222-2222-222222222222","kind":"video","timestamp":800000000},
        {"id":"33333333-3333-3333-3333-333333333333","kind":"image","imageFileName":"../../secret.png","timestamp":1},
        {"id":"44444444-4444-4444-4444-444444444444","kind":"image","imageFileName":"A1B2C3D4-0000-4000-8000-00000000000F.png","timestamp":1},
        {"id":"55555555-5555-5555-5555-555555555555","kind":"text","timestamp":1,"extra":true}
    ])";
    writeFile(h.historyPath(), json);
    auto store = h.makeStore();
    // A text entry without its text would only show as an empty card.
    ASSERT_EQ(store->entries().size(), 2);
    EXPECT_EQ(store->entries().at(0).text, QStringLiteral("kept"));
    EXPECT_EQ(store->entries().at(0).timestamp, Timestamp(800000000.5));
    // The test puts no such file into the images folder: a well-formed name is enough for the
    // entry to load.
    EXPECT_EQ(store->entries().at(1).imageFileName, QStringLiteral("A1B2C3D4-0000-4000-8000-00000000000F.png"));
    EXPECT_EQ(readFile(store->backupPath()), json) << "the next save drops what was left out";
    EXPECT_EQ(fileMode(store->backupPath()), 0600);
}

// The bytes go into the array as they are, so a case may hold what is no JSON at all.
struct UnreadableEntryCase
{
    const char *name;
    QByteArray entry;
};

class ClipboardUnreadableEntryTest : public ClipboardHistoryFileTest,
                                     public ::testing::WithParamInterface<UnreadableEntryCase>
{
};

// One entry that cannot be shown as it is, among three good ones: it alone is left out, the
// file as it was is kept, and the next copy is saved with the three.
TEST_P(ClipboardUnreadableEntryTest, IsLeftOutAndTheOthersAreKept)
{
    // The case takes the third of four places, so the reader has to find its way past the bad
    // entry to the image behind it as well as keep what came before.
    const QByteArray json = R"([
        {"id":"11111111-1111-1111-1111-111111111111","kind":"text","text":"first","timestamp":800000003},
        {"id":"22222222-2222-2222-2222-222222222222","kind":"text","text":"second","timestamp":800000002},
        )" + GetParam().entry + R"(,
        {"id":"33333333-3333-3333-3333-333333333333","kind":"image","imageFileName":"A1B2C3D4-0000-4000-8000-00000000000F.png","timestamp":800000001}
    ])";
    writeFile(h.historyPath(), json);
    auto store = h.makeStore();
    EXPECT_EQ(texts(store->entries()), (QStringList{"first", "second", "<image>"}));
    const QString told = store->takeLoadProblem();
    EXPECT_TRUE(told.contains(QStringLiteral("1 of the entries"))) << qPrintable(told);
    EXPECT_EQ(readFile(store->backupPath()), json);

    // The time is one second past that of "first", so "new" belongs at the front by time as well.
    store->addEntry(ClipboardHarness::text(QStringLiteral("new"), 800000004));
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), (QStringList{"new", "first", "second", "<image>"}));
    EXPECT_EQ(readFile(store->backupPath()), json);
}

// Every case must count as exactly one entry left out. A wrong type, a missing key and a null all
// disqualify an entry, and a foreign file name does so even where the text is fine. Some texts
// hold brackets and braces inside quotes: skipping by brackets alone would end the entry too early
// and damage its neighbours.
INSTANTIATE_TEST_SUITE_P(
    Entries, ClipboardUnreadableEntryTest,
    ::testing::Values(
        UnreadableEntryCase{"NotAnObject", "42"},
        UnreadableEntryCase{"Null", "null"},
        UnreadableEntryCase{"AnArray", R"(["44444444-4444-4444-4444-444444444444", "text"])"},
        UnreadableEntryCase{"TextIsAnObject",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","text":{"x":1},"timestamp":1})"},
        UnreadableEntryCase{"WithoutText", R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","timestamp":1})"},
        UnreadableEntryCase{"TextIsNull",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","text":null,"timestamp":1})"},
        UnreadableEntryCase{"ImageWithoutFileName",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"image","timestamp":1})"},
        UnreadableEntryCase{"TextNamingAFileNotOfOurs",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","text":"a",)"
                            R"("imageFileName":"../photo.png","timestamp":1})"},
        UnreadableEntryCase{"IdIsNoUuid", R"({"id":"four","kind":"text","text":"a","timestamp":1})"},
        UnreadableEntryCase{"WithoutId", R"({"kind":"text","text":"a","timestamp":1})"},
        UnreadableEntryCase{"KindIsANumber",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":1,"text":"a","timestamp":1})"},
        UnreadableEntryCase{"TimestampIsText",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","text":"a","timestamp":"today"})"},
        // Bytes that are no UTF-8 or no JSON: the entry is passed over by its quotes and brackets.
        UnreadableEntryCase{"TextNotUtf8", QByteArray(R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text",)")
                                               + "\"text\":\"a\xff\xfe [b], {c}\",\"timestamp\":1}"},
        UnreadableEntryCase{"KeyNotUtf8", QByteArray(R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text",)")
                                              + "\"\xc3\":1,\"text\":\"a\",\"timestamp\":1}"},
        UnreadableEntryCase{"LineBreakInText",
                            "{\"id\":\"44444444-4444-4444-4444-444444444444\",\"kind\":\"text\",\"text\":\"a\nb\",\"timestamp\":1}"},
        UnreadableEntryCase{"CommaMissing",
                            R"({"id":"44444444-4444-4444-4444-444444444444","kind":"text","text":"a" "timestamp":1})"},
        UnreadableEntryCase{"NoJson", R"({"id":"44444444-4444-4444-4444-444444444444", tru, "x": [1, "]"]})"}),
    [](const ::testing::TestParamInfo<UnreadableEntryCase> &info) { return std::string(info.param.name); });

// A file of a newer version: the first save leaves its entries of an unknown kind out for good.
const QByteArray kNewerHistory = R"([
    {"id":"11111111-1111-1111-1111-111111111111","kind":"text","text":"kept","timestamp":800000000},
    {"id":"22222222-2222-2222-2222-222222222222","kind":"video","timestamp":800000000}
])";

// Follows one file through two launches. The first leaves out the unknown entry, keeps the
// original bytes beside it and tells the problem once, since taking the message empties it. The
// save then drops the unknown entry from the history file, which leaves the backup as its last
// copy.
TEST_F(ClipboardHistoryFileTest, WhatCouldNotBeReadIsKeptBeforeTheFirstSaveAndToldOnce)
{
    writeFile(h.historyPath(), kNewerHistory);
    auto store = h.makeStore();
    EXPECT_EQ(texts(store->entries()), QStringList{QStringLiteral("kept")});
    const QString told = store->takeLoadProblem();
    EXPECT_TRUE(told.contains(QStringLiteral("1 of the entries"))) << qPrintable(told);
    EXPECT_TRUE(told.contains(store->backupPath())) << qPrintable(told);
    EXPECT_EQ(store->takeLoadProblem(), QString()) << "told once";

    store->addEntry(ClipboardHarness::text(QStringLiteral("new")));
    store->saveNow();
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), (QStringList{"new", "kept"}));
    EXPECT_EQ(readFile(store->backupPath()), kNewerHistory);
    EXPECT_EQ(store->saveError(), QString());

    // The file now holds nothing left out: the next launch keeps the backup as it is.
    store.reset();
    // This launch reads a file in good order. Were a backup made at every launch, the one that
    // still holds the dropped entry would be overwritten here.
    store = h.makeStore();
    EXPECT_EQ(store->takeLoadProblem(), QString());
    EXPECT_EQ(readFile(store->backupPath()), kNewerHistory);
}

// The backup is a condition for saving. While it cannot be made, neither the timed save nor
// saveNow may touch the file, but new copies stay in memory. The next save after the obstacle is
// gone makes the backup first and then writes all three entries.
TEST_F(ClipboardHistoryFileTest, NothingIsSavedOverWhatCouldNotBeReadUntilACopyOfItIsKept)
{
    writeFile(h.historyPath(), kNewerHistory);
    // A folder where the backup should be makes keeping it fail, for root as well.
    ASSERT_TRUE(QDir().mkpath(h.historyPath() + QStringLiteral(".bak")));
    auto store = h.makeStore();
    EXPECT_EQ(store->takeLoadProblem(), QString()) << "the bar of the failed save tells it";
    QStringList reported;
    // Connected after the start, so the error that stood from the beginning is not in the list.
    // What arrives here are later changes of it.
    QObject::connect(store.get(), &ClipboardStore::saveErrorChanged, &h.observer,
                     [&] { reported.append(store->saveError()); });
    EXPECT_TRUE(store->saveError().contains(store->backupPath())) << qPrintable(store->saveError());

    store->addEntry(ClipboardHarness::text(QStringLiteral("new")));
    h.scheduler.advance(Seconds(2));
    store->saveNow();
    EXPECT_EQ(readFile(h.historyPath()), kNewerHistory);
    EXPECT_TRUE(reported.isEmpty()) << "told once, not at every save";

    // Removes the folder that stood where the backup belongs, so the next save can keep the old
    // bytes.
    QDir().rmdir(h.historyPath() + QStringLiteral(".bak"));
    store->addEntry(ClipboardHarness::text(QStringLiteral("newer")));
    h.scheduler.advance(Seconds(2));
    EXPECT_EQ(readFile(store->backupPath()), kNewerHistory);
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), (QStringList{"newer", "new", "kept"}));
    // A single report with an empty text: the error was cleared once and not raised again.
    EXPECT_EQ(reported, QStringList{QString()});
}

TEST_F(ClipboardHistoryFileTest, OnAFullDiskTheFailedSaveIsToldWithTheSystemsReasonUntilASaveWorks)
{
    ASSERT_TRUE(QDir().mkpath(h.dataFolder()));
    // Placed over the data folder before the store exists, so that everything the store writes
    // lands on the small disk.
    SmallFileSystem disk(h.dataFolder(), 64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    // Declared after the disk and before the store, so at the end the store goes first, then the
    // queue, then the disk.
    SerialQueue queue(QStringLiteral("test.ClipboardSave"));
    h.saveQueue = &queue;
    auto store = h.makeStore();
    store->addEntry(ClipboardHarness::text(QStringLiteral("small")));
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(h.historyPath()); }));
    const QByteArray saved = readFile(h.historyPath());

    // More than the disk holds, though it is not full yet: the write stops partway.
    store->addEntry(ClipboardHarness::text(QString(100 * 1024, u'x')));
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    ASSERT_TRUE(waitUntil([&store] { return !store->saveError().isEmpty(); }));
    EXPECT_TRUE(store->saveError().contains(QStringLiteral("No space left on device"))) << qPrintable(store->saveError());
    EXPECT_TRUE(store->saveError().contains(h.historyPath())) << qPrintable(store->saveError());
    // The write broke off partway, yet the old file is whole, so the new content must not be
    // written straight over it.
    EXPECT_EQ(readFile(h.historyPath()), saved);

    // The newest entry is the large one. Without it the history is the same as at the first save,
    // hence the same bytes below.
    store->deleteEntry(store->entries().first().id);
    h.scheduler.advance(ClipboardStore::kSaveMaxWait);
    ASSERT_TRUE(waitUntil([&store] { return store->saveError().isEmpty(); }));
    EXPECT_EQ(readFile(h.historyPath()), saved);
}

// An absent value is left out of the JSON and not written as null. Reading the result back gives
// no entry and a count of one left out, because a text entry needs its text.
TEST_F(ClipboardHistoryFileTest, AnEntryWithoutTextOrFileNameEncodesOnlyItsRequiredKeysAndReadsAsLeftOut)
{
    ClipboardEntry bare{QUuid::createUuid(), ClipboardContentKind::Text, std::nullopt, std::nullopt, Timestamp(2.5)};
    const QByteArray json = ClipboardEntry::encodeList({bare});
    // The colon belongs to the search: the value of "kind" is "text" as well, and without the
    // colon it would match.
    EXPECT_FALSE(json.contains("\"text\":"));
    EXPECT_FALSE(json.contains("imageFileName"));
    qsizetype leftOut = 0;
    EXPECT_EQ(ClipboardEntry::decodeList(json, nullptr, &leftOut), QList<ClipboardEntry>{});
    EXPECT_EQ(leftOut, 1);
}

// Loading does not trim, so a file with five entries too many is shown in full. The next copy
// makes it six too many, and all six go at once.
TEST_F(ClipboardHistoryFileTest, MoreThanTheLimitLoadsInFullAndTrimsAtTheNextCopy)
{
    QList<ClipboardEntry> many;
    for (int i = 0; i < ClipboardStore::kMaxEntries + 5; ++i)
        many.append(ClipboardHarness::text(QString::number(i)));
    writeFile(h.historyPath(), ClipboardEntry::encodeList(many));
    auto store = h.makeStore();
    EXPECT_EQ(store->entries().size(), ClipboardStore::kMaxEntries + 5);
    store->addEntry(ClipboardHarness::text(QStringLiteral("new")));
    EXPECT_EQ(store->entries().size(), ClipboardStore::kMaxEntries);
}

// What cannot be read at all may be the user's history or something else entirely: it is left
// as it is, with no copy of it, and nothing is saved over it while it is there. The bar of the
// clipboard tab says so from the start, the copies of this run are recorded all the same, and
// once the user has moved it away the next save holds them.
TEST(ClipboardUnusableHistoryTest, IsLeftAsItIsAndToldWhileCopiesAreRecordedForTheRun)
{
    const StrictPermissions strict;
    const QTemporaryDir elsewhere;
    // Each case brings the way to make the file, the reason the user must be told and a check that
    // it is still as made. The size limit is passed in so that a case can be built on it.
    for (const UnusableFile &c : unusableFiles(elsewhere.path(), ClipboardStore::kMaximumFileSize)) {
        SCOPED_TRACE(c.label);
        ClipboardHarness h;
        c.make(h.historyPath());
        auto store = h.makeStore();
        EXPECT_TRUE(store->entries().isEmpty());
        const QString told = store->saveError();
        EXPECT_TRUE(told.contains(c.reason)) << qPrintable(told);
        EXPECT_TRUE(told.contains(h.historyPath())) << qPrintable(told);
        EXPECT_TRUE(told.contains(QStringLiteral("lost when Quillet quits"))) << qPrintable(told);
        EXPECT_EQ(store->takeLoadProblem(), QString()) << "the bar of the unsaved history tells it";

        store->startMonitoring();
        h.pasteboard.copyText(QStringLiteral("copied meanwhile"));
        // One poll records the copy, and the longest wait for a save follows, so a save has been
        // tried by the time of the checks.
        h.scheduler.advance(ClipboardStore::kPollInterval + ClipboardStore::kSaveMaxWait);
        EXPECT_EQ(texts(store->entries()), QStringList{QStringLiteral("copied meanwhile")});
        EXPECT_EQ(h.changes, 1);
        store->stopMonitoring();
        // A save asked for directly, as when quitting, must refuse as well.
        store->saveNow();
        EXPECT_TRUE(c.isAsMade(h.historyPath()));
        EXPECT_FALSE(QFileInfo::exists(store->backupPath())) << "no copy of it";
        // The failed saves in between must not have changed the wording the user saw at the start.
        EXPECT_EQ(store->saveError(), told);

        // From here on nothing stands at the history path, and the next save may write there
        // without any restart.
        moveAway(h.historyPath());
        store->startMonitoring();
        h.pasteboard.copyText(QStringLiteral("copied after"));
        h.scheduler.advance(ClipboardStore::kPollInterval + ClipboardStore::kSaveMaxWait);
        EXPECT_EQ(store->saveError(), QString());
        const auto saved = ClipboardEntry::decodeList(readFile(h.historyPath()));
        // The copy made while saving was refused is in the file too: it was held in memory all
        // along. An unreadable file counts as empty here, so it fails the comparison and does not
        // crash the test.
        EXPECT_EQ(texts(saved.value_or(QList<ClipboardEntry>())), (QStringList{"copied after", "copied meanwhile"}));
        EXPECT_TRUE(c.isAsMade(h.historyPath() + QStringLiteral(".moved")));
    }
}

// The next launch would not read a larger file: it is not written, and the bar says why.
TEST_F(ClipboardHistoryFileTest, AHistoryLargerThanIsReadIsNotSavedUntilItIsSmallerAgain)
{
    // A small limit, set before the store is made, keeps the test from having to build a huge
    // history.
    h.maximumFileSize = 4096;
    auto store = h.makeStore();
    store->addEntry(ClipboardHarness::text(QStringLiteral("small")));
    store->saveNow();
    const QByteArray saved = readFile(h.historyPath());
    ASSERT_FALSE(saved.isEmpty());

    // The text alone has as many characters as the limit has bytes, so with its keys and the first
    // entry the file is sure to be larger.
    store->addEntry(ClipboardHarness::text(QString(4096, u'x')));
    store->saveNow();
    EXPECT_TRUE(store->saveError().contains(QStringLiteral("would not read back"))) << qPrintable(store->saveError());
    EXPECT_EQ(readFile(h.historyPath()), saved);

    // Without the large entry the history fits again: the next save clears the error and writes
    // the same bytes as the first one did.
    store->deleteEntry(store->entries().first().id);
    store->saveNow();
    EXPECT_EQ(store->saveError(), QString());
    EXPECT_EQ(readFile(h.historyPath()), saved);
}

struct BrokenCase
{
    const char *name;
    QByteArray bytes;
};

class ClipboardBrokenHistoryTest : public ClipboardHistoryFileTest, public ::testing::WithParamInterface<BrokenCase>
{
};

// Covers files of which no entry can be read, but which can be read as bytes: unlike an unusable
// file, such a one is copied to the backup at launch, and a later save may replace it.
TEST_P(ClipboardBrokenHistoryTest, IsKeptAndNotReplacedByAnEmptyHistory)
{
    writeFile(h.historyPath(), GetParam().bytes);
    auto store = h.makeStore();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_EQ(readFile(h.historyPath() + QStringLiteral(".bak")), GetParam().bytes);
    EXPECT_EQ(fileMode(h.historyPath() + QStringLiteral(".bak")), 0600);

    // Quitting right away.
    store->stopMonitoring();
    // Nothing was copied or deleted, so there is nothing to save. Writing the empty list here
    // would wipe out the original just because the program was opened and closed.
    store->saveNow();
    EXPECT_EQ(readFile(h.historyPath()), GetParam().bytes);

    // A new copy replaces it; the backup still holds the old bytes.
    store->startMonitoring();
    h.pasteboard.copyText(QStringLiteral("new"));
    h.scheduler.advance(Seconds(2));
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), QStringList{QStringLiteral("new")});
    EXPECT_EQ(readFile(h.historyPath() + QStringLiteral(".bak")), GetParam().bytes);
}

// The first two are no list at all. In the others the list holds a single entry that lacks a
// required key, which comes to the same: nothing is left to show.
INSTANTIATE_TEST_SUITE_P(
    Files, ClipboardBrokenHistoryTest,
    ::testing::Values(BrokenCase{"NotJson", "{ not json"},
                      BrokenCase{"NotAnArray", R"({"id":"x"})"},
                      BrokenCase{"MissingId", R"([{"kind":"text","text":"a","timestamp":1}])"},
                      BrokenCase{"MissingTimestamp",
                                 R"([{"id":"11111111-1111-1111-1111-111111111111","kind":"text","text":"a"}])"},
                      BrokenCase{"MissingKind", R"([{"id":"11111111-1111-1111-1111-111111111111","timestamp":1}])"}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet::test
