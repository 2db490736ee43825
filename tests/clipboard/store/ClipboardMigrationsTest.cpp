/*
 * Lays out history files, a legacy folder or key-value data on a harness, starts a ClipboardStore
 * over them and checks what the start merged, moved, logged or left alone. These merges run inside
 * makeStore, so a test has to write its files and values before that call and can look at entries
 * and disk right after it. The cloud fixtures start from a saved history of three entries instead
 * and hand records to the running store. Several tests also look at savedIDs, because what came
 * out of an old file or the cloud must not be queued for upload again.
 */
#include "fakes/ClipboardHarness.h"
#include "model/KVSMigration.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

QStringList texts(const QList<ClipboardEntry> &entries)
{
    QStringList out;
    for (const ClipboardEntry &entry : entries)
        out.append(entry.text.value_or(QStringLiteral("<image>")));
    return out;
}

// Builds the key-value array by hand instead of through encodeList: ids in upper case without
// braces, times with one decimal, so 2000 becomes 2000.0. The text goes in unescaped and is
// dereferenced unchecked, so pass text entries without quotes, backslashes or control characters.
QByteArray legacyCloudJson(const QList<ClipboardEntry> &entries)
{
    QByteArray json = "[";
    for (const ClipboardEntry &entry : entries) {
        // Beyond the opening bracket something has been written already, so a comma is due.
        if (json.size() > 1)
            json += ',';
        // The first arg call fills id and text in one pass, the second fills the number. A text
        // that itself holds a place marker such as %1 would take the number in place of %3.
        json += QStringLiteral(R"({"id":"%1","text":"%2","timestamp":%3})")
                    .arg(entry.id.toString(QUuid::WithoutBraces).toUpper(), *entry.text)
                    .arg(entry.timestamp.secondsSinceReferenceDate(), 0, 'f', 1)
                    .toUtf8();
    }
    return json + "]";
}

class ClipboardMigrationsTest : public ::testing::Test
{
protected:
    // Both image folders exist before a test makes its store, so files can be placed in either. A
    // test that needs an untouched legacy folder has to use a harness of its own.
    void SetUp() override
    {
        QDir().mkpath(legacyImages());
        QDir().mkpath(h.imagesFolder());
    }
    QString legacyFile() const { return h.legacyFolder() + QStringLiteral("/clipboard.json"); }
    QString legacyImages() const { return h.legacyFolder() + QStringLiteral("/clipboard-images"); }

    ClipboardHarness h;
};

// A start logs the legacy path only where a file is found there: on Linux there is usually none.
TEST_F(ClipboardMigrationsTest, TheLegacyPathIsLoggedOnlyWhenAFileIsThere)
{
    const struct
    {
        const char *what;
        bool legacyFile;
    } cases[] = {{"no legacy file", false}, {"a legacy file", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for every case: SetUp has already put an images folder into the fixture's
        // legacy folder, and what one store leaves on disk must not reach the next case.
        ClipboardHarness harness;
        if (c.legacyFile) {
            QDir().mkpath(harness.legacyFolder());
            writeFile(harness.legacyFolder() + QStringLiteral("/clipboard.json"),
                      ClipboardEntry::encodeList({ClipboardHarness::text(QStringLiteral("old"), 1000.0)}));
        }
        // The capture has to be in place before makeStore, as the migration logs while the store
        // is being made.
        const LogCapture log("quillet");
        const auto store = harness.makeStore();
        EXPECT_EQ(log.containing(QStringLiteral("[Migration] clipboard:")).size(), c.legacyFile ? 1 : 0);
        EXPECT_EQ(log.containing(QStringLiteral("Library/Application Support")).size(), c.legacyFile ? 1 : 0);
    }
}

// What the legacy folder holds, one entry a line, as "path" or "path/" for a folder.
std::string entriesBelow(const QString &folder)
{
    QStringList entries;
    // Hidden and system entries are listed too, so that a stray file the migration might leave
    // behind shows up in the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString entry = QDir(folder).relativeFilePath(it.filePath());
        // The slash tells a folder from a file of the same name. The first case below gives
        // "clipboard.json/" and then "clipboard.json/notes.txt".
        entries.append(it.fileInfo().isDir() ? entry + u'/' : entry);
    }
    // The iterator promises no order, and two listings of the same folder have to compare equal.
    entries.sort();
    return entries.join(u'\n').toStdString();
}

// Names of the legacy folder that hold nothing to merge: the migration leaves them as they are
// and says nothing of them.
TEST_F(ClipboardMigrationsTest, WhatIsNoLegacyHistoryStaysAndIsNotLogged)
{
    const struct
    {
        const char *what;
        QStringList folders;
        QStringList files;
    } cases[] = {
        {"a folder named clipboard.json", {QStringLiteral("clipboard.json")},
         {QStringLiteral("clipboard.json/notes.txt")}},
        {"an empty clipboard-images folder", {QStringLiteral("clipboard-images")}, {}},
        {"a clipboard-images folder holding only a folder", {QStringLiteral("clipboard-images/2019")}, {}},
        {"a file named clipboard-images", {}, {QStringLiteral("clipboard-images")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClipboardHarness harness;
        QDir().mkpath(harness.legacyFolder());
        // Folders come before files, since notes.txt of the first case goes into the folder made
        // here.
        for (const QString &folder : c.folders)
            QDir(harness.legacyFolder()).mkpath(folder);
        for (const QString &file : c.files)
            writeFile(harness.legacyFolder() + u'/' + file, "not a history");
        const ClipboardEntry current = ClipboardHarness::text(QStringLiteral("current"));
        writeFile(harness.historyPath(), ClipboardEntry::encodeList({current}));
        // Both states are taken before the store exists. The history is compared as bytes, so a
        // start that merged nothing yet wrote the file differently would be noticed as well.
        const QByteArray historyBefore = readFile(harness.historyPath());
        const std::string before = entriesBelow(harness.legacyFolder());

        const LogCapture log("quillet");
        const auto store = harness.makeStore();
        // Comparing the joined lines with an empty string makes a failure print what was logged
        // instead of a mere count.
        EXPECT_EQ(log.containing(QStringLiteral("[Migration]")).join(u'\n').toStdString(), "");
        EXPECT_EQ(entriesBelow(harness.legacyFolder()), before);
        EXPECT_EQ(readFile(harness.historyPath()), historyBefore);
        EXPECT_EQ(store->entries(), QList<ClipboardEntry>{current});
    }
}

// Ten legacy entries meet a current file of two, one of which is also in the legacy file. The
// shared entry counts once, so 10 + 2 - 1 = 11 are left, in one order by time although the legacy
// file was not sorted.
TEST_F(ClipboardMigrationsTest, LegacyHistoryIsMergedSortedAndRemoved)
{
    QList<ClipboardEntry> old;
    // Multiplying by 7 modulo 10 gives 0, 7, 4, 1, 8, 5, 2, 9, 6, 3: every time from 1000 to 1009
    // comes up once, out of order.
    for (int i = 0; i < 10; ++i)
        old.append(ClipboardHarness::text(QStringLiteral("old %1").arg(i), 1000.0 + (i * 7) % 10));
    writeFile(legacyFile(), ClipboardEntry::encodeList(old));
    const ClipboardEntry current = ClipboardHarness::text(QStringLiteral("current"), 1005.0);
    writeFile(h.historyPath(), ClipboardEntry::encodeList({current, old.at(3)}));

    auto store = h.makeStore();
    ASSERT_EQ(store->entries().size(), 11);
    EXPECT_FALSE(QFile::exists(legacyFile()));
    for (qsizetype i = 1; i < store->entries().size(); ++i)
        EXPECT_GE(store->entries().at(i - 1).timestamp, store->entries().at(i).timestamp);
    // Equal timestamps: the current file's entries first.
    const qsizetype currentAt = store->entries().indexOf(current);
    // The neighbour is "old 5", whose time is 1000 + 35 % 10 = 1005, the same as that of the
    // current entry.
    EXPECT_EQ(store->entries().at(currentAt + 1).timestamp, current.timestamp);
    EXPECT_EQ(fileMode(h.historyPath()), 0600);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
}

// Files that cannot be read in full: not history at all, or with an entry of a newer version.
struct UnreadableCase
{
    const char *name;
    QByteArray bytes;
    QStringList readable; // newest first
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ClipboardUnreadableMigrationTest : public ClipboardMigrationsTest,
                                         public ::testing::WithParamInterface<UnreadableCase>
{
};

// A current file that reads badly does not stop the merge: its readable entries are joined by the
// legacy one. The merged list replaces the file, so the backup is the one place where the original
// bytes remain.
TEST_P(ClipboardUnreadableMigrationTest, ACurrentFileIsBackedUpBeforeTheMerge)
{
    writeFile(legacyFile(), ClipboardEntry::encodeList({ClipboardHarness::text(QStringLiteral("old"))}));
    writeFile(h.historyPath(), GetParam().bytes);
    auto store = h.makeStore();
    EXPECT_EQ(texts(store->entries()), GetParam().readable + QStringList{QStringLiteral("old")});
    EXPECT_EQ(readFile(h.historyPath() + QStringLiteral(".bak")), GetParam().bytes);
}

// The legacy side is all or nothing. In the second case "kept" could be read, yet it is not merged
// either, and the file stays byte for byte.
TEST_P(ClipboardUnreadableMigrationTest, ALegacyFileStaysAndAddsNothing)
{
    writeFile(legacyFile(), GetParam().bytes);
    const ClipboardEntry current = ClipboardHarness::text(QStringLiteral("current"));
    writeFile(h.historyPath(), ClipboardEntry::encodeList({current}));
    auto store = h.makeStore();
    EXPECT_EQ(store->entries(), QList<ClipboardEntry>{current});
    EXPECT_EQ(readFile(legacyFile()), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClipboardUnreadableMigrationTest,
    ::testing::Values(UnreadableCase{"Broken", "broken", {}},
                      UnreadableCase{"WithAnEntryOfANewerVersion", R"([
                          {"id":"11111111-1111-1111-1111-111111111111","kind":"text","text":"kept","timestamp":800000001},
                          {"id":"22222222-2222-2222-2222-222222222222","kind":"video","timestamp":800000001}])",
                                     {QStringLiteral("kept")}}),
    [](const ::testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// A.png exists on both sides and the current one wins, while B.png is carried over and gets mode
// 0600. The legacy folder goes in the end, although its A.png was not taken.
TEST_F(ClipboardMigrationsTest, LegacyImagesAreCarriedOverWithoutReplacingCurrentOnes)
{
    writeFile(legacyImages() + QStringLiteral("/A.png"), "old A");
    writeFile(legacyImages() + QStringLiteral("/B.png"), "old B");
    writeFile(h.imagesFolder() + QStringLiteral("/A.png"), "current A");
    auto store = h.makeStore();
    EXPECT_EQ(readFile(h.imagesFolder() + QStringLiteral("/A.png")), "current A");
    EXPECT_EQ(readFile(h.imagesFolder() + QStringLiteral("/B.png")), "old B");
    EXPECT_EQ(fileMode(h.imagesFolder() + QStringLiteral("/B.png")), 0600);
    EXPECT_FALSE(QFileInfo::exists(legacyImages()));
}

// Of four incoming records two are skipped: one has the id of "older", one the text "newer". The
// two twins differ in id and both go in, at 2000 and 500, so incoming texts are compared with the
// history as it was and not with one another.
TEST_F(ClipboardMigrationsTest, KeyValueImportSkipsKnownIdsAndTextsAndInsertsByTime)
{
    const ClipboardEntry newer = ClipboardHarness::text(QStringLiteral("newer"), 3000);
    const ClipboardEntry older = ClipboardHarness::text(QStringLiteral("older"), 1000);
    writeFile(h.historyPath(), ClipboardEntry::encodeList({newer, older}));
    ClipboardEntry sameId = ClipboardHarness::text(QStringLiteral("other text"), 2000);
    sameId.id = older.id;
    h.keyValueStore.values.insert(QStringLiteral("clipboard"),
                                  legacyCloudJson({sameId, ClipboardHarness::text(QStringLiteral("newer"), 2000),
                                                   ClipboardHarness::text(QStringLiteral("twin"), 2000),
                                                   ClipboardHarness::text(QStringLiteral("twin"), 500)}));
    auto store = h.makeStore();
    EXPECT_EQ(texts(store->entries()), (QStringList{"newer", "twin", "older", "twin"}));
    EXPECT_TRUE(h.defaults.boolForKey(QStringLiteral("kvsClipboardMigrated")));
    EXPECT_TRUE(h.keyValueStore.removedKeys.contains(QStringLiteral("clipboard")));
    EXPECT_TRUE(h.keyValueStore.removedKeys.contains(QStringLiteral("deletedClipboardIDs")));
    EXPECT_EQ(h.changes, 1);
    // The clock has not been advanced since the start, so the import must have written the file
    // itself and not left it to a delayed save.
    EXPECT_EQ(texts(*ClipboardEntry::decodeList(readFile(h.historyPath()))), texts(store->entries()));
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
}

// An empty array does not count as imported: the flag stays unset and the keys stay in place while
// the migration waits. The first external change ends the waiting even though there is still
// nothing to import.
TEST_F(ClipboardMigrationsTest, AnEmptyKeyValueArrayWaitsForOneExternalChange)
{
    h.keyValueStore.values.insert(QStringLiteral("clipboard"), "[]");
    auto store = h.makeStore();
    EXPECT_FALSE(h.defaults.boolForKey(QStringLiteral("kvsClipboardMigrated")));
    EXPECT_TRUE(h.keyValueStore.removedKeys.isEmpty());
    ASSERT_TRUE(store->kvsMigration()->isWaiting());
    h.keyValueStore.changeExternally(h.notifications);
    EXPECT_TRUE(h.defaults.boolForKey(QStringLiteral("kvsClipboardMigrated")));
    EXPECT_FALSE(store->kvsMigration()->isWaiting());
    EXPECT_TRUE(store->entries().isEmpty());
}

class ClipboardCloudTest : public ClipboardMigrationsTest
{
protected:
    // Does not call the SetUp it overrides, so the image folders are not made here. The file is
    // written first because the store reads it while it is being made.
    void SetUp() override
    {
        writeFile(h.historyPath(), ClipboardEntry::encodeList({ClipboardHarness::text(QStringLiteral("newest"), 3000),
                                                               ClipboardHarness::text(QStringLiteral("middle"), 2000),
                                                               ClipboardHarness::text(QStringLiteral("oldest"), 1000)}));
        store = h.makeStore();
    }
    std::unique_ptr<ClipboardStore> store;
};

struct MergeCase
{
    const char *name;
    QString text;
    double timestamp;
    bool knownId;
    QStringList after;
};

class ClipboardCloudMergeTest : public ClipboardCloudTest, public ::testing::WithParamInterface<MergeCase>
{
};

// The seed holds three entries, so a list of four is the sign that the record went in. In that
// case one change is posted and a save is pending; a skipped record causes neither.
TEST_P(ClipboardCloudMergeTest, Merges)
{
    const QUuid id = GetParam().knownId ? store->entries().at(1).id : QUuid::createUuid();
    store->mergeCloudEntry({id, GetParam().text, Timestamp(GetParam().timestamp)});
    EXPECT_EQ(texts(store->entries()), GetParam().after);
    const bool changed = GetParam().after.size() == 4;
    EXPECT_EQ(h.changes, changed ? 1 : 0);
    EXPECT_EQ(store->hasPendingSave(), changed);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
}

// At 2500 a record lands between 3000 and 2000, and at 2000 it goes behind the "middle" that is
// already there. A known id or a known text drops the record, and the text need not be the newest
// one, unlike with copies made on this machine.
INSTANTIATE_TEST_SUITE_P(
    Records, ClipboardCloudMergeTest,
    ::testing::Values(MergeCase{"Between", "new", 2500, false, {"newest", "new", "middle", "oldest"}},
                      MergeCase{"SameTimeStaysBehind", "new", 2000, false, {"newest", "middle", "new", "oldest"}},
                      MergeCase{"OldestGoesLast", "new", 1, false, {"newest", "middle", "oldest", "new"}},
                      MergeCase{"KnownId", "new", 2500, true, {"newest", "middle", "oldest"}},
                      MergeCase{"KnownTextNotNewest", "oldest", 2500, false, {"newest", "middle", "oldest"}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardCloudTest, AMergePastTheLimitQueuesNoDeletion)
{
    // With the three seeded entries this fills the history exactly to the limit, so the merge
    // below goes one over.
    for (int i = 0; i < ClipboardStore::kMaxEntries - 3; ++i)
        store->addEntry(ClipboardHarness::text(QString::number(i), 5000));
    h.cloudSync.deletedIDs.clear();
    // At 2500 the record lands before "middle", and "oldest" falls off the end. That is a local
    // trim: the cloud record of the dropped entry must stay, unlike when a new copy pushes an
    // entry out.
    store->mergeCloudEntry({QUuid::createUuid(), QStringLiteral("new"), Timestamp(2500)});
    EXPECT_EQ(store->entries().size(), ClipboardStore::kMaxEntries);
    EXPECT_EQ(store->entries().last().text, QStringLiteral("middle"));
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());
}

// A fetch brings records by the hundred: each merges as if alone, in order, and the history
// changes once for all of them.
TEST_F(ClipboardCloudTest, ThePagesOfAFetchMergeEachRecordAsIfAloneAndChangeTheHistoryOnce)
{
    const QUuid known = store->entries().at(1).id;
    const CloudClipboardRecord page[] = {
        {QUuid::createUuid(), QStringLiteral("new"), Timestamp(2500)},
        {QUuid::createUuid(), QStringLiteral("new"), Timestamp(2600)},
        {QUuid::createUuid(), QStringLiteral("oldest"), Timestamp(3500)},
        {known, QStringLiteral("other"), Timestamp(2700)},
        {QUuid::createUuid(), QString::fromUtf8("e\u0301"), Timestamp(1500)},
        {QUuid::createUuid(), QString::fromUtf8("\u00e9"), Timestamp(1600)},
    };
    // The first "new" goes in at 2500, and the second is then a known text. "oldest" is known from
    // the seed. The record with the id of "middle" changes nothing. The decomposed é goes in at
    // 1500, and the composed one counts as the same text.
    const QList<QUuid> notHeld = store->mergeCloudEntries(QList<CloudClipboardRecord>(std::begin(page), std::end(page)));
    EXPECT_EQ(texts(store->entries()), (QStringList{"newest", "new", "middle", QString::fromUtf8("e\u0301"), "oldest"}));
    // The answer names the records whose ids the history does not hold. page[3] was skipped too
    // but is not among them, as its id belongs to "middle".
    EXPECT_EQ(notHeld, (QList<QUuid>{page[1].id, page[2].id, page[5].id}));
    EXPECT_EQ(h.changes, 1);
    EXPECT_TRUE(store->hasPendingSave());

    // An unknown id among known ones is passed over, and the two removals together post one
    // change.
    store->removeCloudEntries({QUuid::createUuid(), known, store->entries().first().id});
    EXPECT_EQ(texts(store->entries()), (QStringList{"new", QString::fromUtf8("e\u0301"), "oldest"}));
    EXPECT_EQ(h.changes, 2);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());
}

// An unknown id from the cloud is ignored altogether, whereas deleteEntry queues, saves and posts
// even then. A removal that came from the cloud is not queued as a deletion again.
TEST_F(ClipboardCloudTest, RemovingAnUnknownIdDoesNothingAKnownOneSavesAndPosts)
{
    store->removeCloudEntry(QUuid::createUuid());
    EXPECT_EQ(h.changes, 0);
    EXPECT_FALSE(store->hasPendingSave());
    store->removeCloudEntry(store->entries().at(1).id);
    EXPECT_EQ(texts(store->entries()), (QStringList{"newest", "oldest"}));
    EXPECT_EQ(h.changes, 1);
    EXPECT_TRUE(store->hasPendingSave());
    EXPECT_TRUE(h.cloudSync.deletedIDs.isEmpty());
}

} // namespace
} // namespace quillet::test
