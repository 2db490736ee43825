// Sync with clipboard histories far longer than the history keeps: the trim of a history left by
// an older version deletes its tail on the server in a few calls, a server holding more texts
// than the history keeps leaves only the history's tags on the device, a full upload of such a
// history is spread over turns of the event loop, and the pieces that spread such work out (the
// record intake, the file writer) keep their order.
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/CloudRecordIntake.h"
#include "sync/CloudSyncFileWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>

namespace quillet::test {

namespace {

using Call = InMemorySyncBackend::Call;

const QString kUser = QString::fromLatin1(InMemorySyncHarness::kIdentity);

// A history of so many texts, oldest last, as an older version left it.
void writeHistory(StoreDevice &device, int texts)
{
    QList<ClipboardEntry> history;
    for (int i = 0; i < texts; ++i)
        history.append(ClipboardEntry::makeText(QStringLiteral("copy %1").arg(i), Timestamp(700000000.0 - i)));
    device.shutDown();
    writeFile(device.paths.applicationSupportDirectory() + QStringLiteral("/clipboard.json"), ClipboardEntry::encodeList(history));
}

struct Fixture
{
    Fixture() : device(harness.connect()) {}

    InMemorySyncBackend &backend() { return static_cast<InMemorySyncBackend &>(device.stack->backend()); }
    bool settle(const std::function<bool()> &condition = [] { return true; })
    {
        return settleUntil({&device}, condition);
    }
    // The clipboard texts the server holds, live ones only.
    std::size_t textsOnServer() const
    {
        std::size_t count = 0;
        for (const SyncRecord &record : harness.server.records(kUser, CloudSyncEngine::zoneID()))
            count += record.recordType == QLatin1String("ClipboardEntry") ? 1 : 0;
        return count;
    }
    qsizetype textTags() const { return textTagsIn(device.stack->engine().recordMetadata()); }
    static qsizetype textTagsIn(const QHash<QString, QByteArray> &metadata)
    {
        qsizetype count = 0;
        for (const QByteArray &stored : metadata)
            count += stored.contains("ClipboardEntry") ? 1 : 0;
        return count;
    }

    // Launches with a history of so many texts left by an older version, and starts sync.
    void startWithHistory(int texts)
    {
        writeHistory(device, texts);
        device.launch(harness.connect());
        device.sync().start();
    }

    InMemorySyncHarness harness;
    StoreDevice device;
};

} // namespace

TEST(CloudSyncLongHistoryTest, TheTrimOfALongHistoryDeletesItsTailOnTheServerInAFewCalls)
{
    constexpr int kTexts = 12'000;
    Fixture f;
    f.startWithHistory(kTexts);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(kTexts); }));
    const int callsBefore = f.backend().callCount(Call::ModifyRecords);

    f.device.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("the first new copy"), f.device.scheduler.now()));
    ASSERT_EQ(f.device.clipboard().entries().size(), ClipboardStore::kMaxEntries);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(ClipboardStore::kMaxEntries); }));
    // 11,001 deletions and one save.
    EXPECT_LE(f.backend().callCount(Call::ModifyRecords) - callsBefore, 3);
    EXPECT_TRUE(f.device.sync().deletionJournal().isEmpty()) << "every deletion was confirmed";
    EXPECT_EQ(f.textTags(), ClipboardStore::kMaxEntries) << "the tags of the deleted texts went with them";
}

TEST(CloudSyncLongHistoryTest, OnlyTheTagsOfTheTextsTheHistoryKeepsAreStored)
{
    constexpr int kTexts = 1'500;
    Fixture f;
    {
        // Another device's texts, which it keeps past the limit of this one's history.
        StoreDevice other(f.harness.connect());
        writeHistory(other, kTexts);
        other.launch(f.harness.connect());
        other.sync().start();
        ASSERT_TRUE(settleUntil({&other}, [&] { return f.textsOnServer() == std::size_t(kTexts); }));
    }
    f.device.sync().start();
    ASSERT_TRUE(f.settle([&] { return f.device.clipboard().entries().size() == ClipboardStore::kMaxEntries; }));
    EXPECT_EQ(f.textTags(), ClipboardStore::kMaxEntries);
    f.device.shutDown();
    EXPECT_EQ(Fixture::textTagsIn(CloudSyncEngine::decodeRecordMetadata(readFile(f.device.metadataPath()))),
              ClipboardStore::kMaxEntries);
}

TEST(CloudSyncLongHistoryTest, ASaveAfterADeletionInBulkWinsOverIt)
{
    constexpr int kTexts = 8'000;
    Fixture f;
    f.startWithHistory(kTexts);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(kTexts); }));

    // More deletions than are taken in at once, and the save of one of them, as the last wish.
    QList<QUuid> doomed;
    for (const ClipboardEntry &entry : f.device.clipboard().entries())
        doomed.append(entry.id);
    const QUuid kept = doomed.last();
    f.device.sync().queueRecordDeletions(doomed);
    f.device.sync().queueRecordSave(kept);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == 1; }));
    EXPECT_TRUE(f.harness.server.record(kUser, {CloudSyncEngine::zoneID(), CloudSyncEngine::recordName(kept)}).has_value());
}

TEST(CloudSyncLongHistoryTest, AFullUploadOfALongHistoryIsTakenInASliceAtATime)
{
    // Texts never synced: starting sync uploads all of them, a slice per turn of the event loop
    // rather than all in the turn that starts sync.
    constexpr int kTexts = 12'000;
    Fixture f;
    f.startWithHistory(kTexts);
    ASSERT_NE(f.device.sync().syncEngine(), nullptr);
    EXPECT_LE(f.device.sync().syncEngine()->state().pendingRecordChangeCount(),
              std::size_t(CloudRecordIntake::kSlice + f.device.tabs().tabs().size()));
    EXPECT_FALSE(f.device.sync().isIdle());
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(kTexts); }));
}

TEST(CloudSyncLongHistoryTest, AFullUploadCutShortByQuittingIsInTheSavedState)
{
    constexpr int kTexts = 12'000;
    Fixture f;
    f.startWithHistory(kTexts);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(kTexts); }));

    // Quit in the turn that starts an upload of everything: what was not taken in yet is in the
    // state written at quit, which the next launch sends.
    f.device.sync().reuploadAll();
    f.device.shutDown();
    const QJsonArray pending =
        QJsonDocument::fromJson(readFile(f.device.statePath())).object().value(u"pendingRecordChanges").toArray();
    EXPECT_GE(pending.size(), kTexts);
}

TEST(CloudSyncLongHistoryTest, ATrimDuringAnUploadOfEverythingStillDeletesTheTail)
{
    constexpr int kTexts = 12'000;
    Fixture f;
    f.startWithHistory(kTexts);
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(kTexts); }));

    // Everything is sent again (as when the server lost its copy), and a copy trims the history
    // before those saves are all taken in: the later deletions win over them.
    f.device.sync().reuploadAll();
    f.device.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("the first new copy"), f.device.scheduler.now()));
    ASSERT_TRUE(f.settle([&] { return f.textsOnServer() == std::size_t(ClipboardStore::kMaxEntries); }));
}

TEST(CloudRecordIntakeTest, GivesSlicesOldestFirstEachItemOnceWithoutTheCancelledOnes)
{
    CloudRecordIntake intake;
    QList<QUuid> ids;
    for (int i = 0; i < int(CloudRecordIntake::kSlice) + 10; ++i)
        ids.append(QUuid::createUuid());
    intake.add(ids);
    intake.add({ids.at(3)});
    intake.cancel(ids.at(5));
    EXPECT_TRUE(intake.contains(ids.at(3)));
    EXPECT_FALSE(intake.contains(ids.at(5)));

    QList<QUuid> taken = intake.takeSlice();
    ASSERT_EQ(taken.size(), CloudRecordIntake::kSlice);
    taken += intake.takeSlice();
    EXPECT_TRUE(intake.isEmpty());
    QList<QUuid> expected = ids;
    expected.removeAt(5);
    EXPECT_EQ(taken, expected);
}

TEST(CloudSyncFileWriterTest, AWriteThatALaterOneReplacesBeforeItsTurnIsSkipped)
{
    QTemporaryDir folder;
    SerialQueue queue(QStringLiteral("Test.SyncFiles"));
    CloudSyncFileWriter writer(&queue);
    const QString path = folder.filePath(QStringLiteral("state"));
    const QString other = folder.filePath(QStringLiteral("other"));
    // The queue is busy while the writes are asked for.
    QSemaphore busy;
    queue.async([&busy] { busy.acquire(); });
    QStringList encoded;
    const auto content = [&encoded](const QString &name) {
        return [&encoded, name] {
            encoded.append(name);
            return name.toUtf8();
        };
    };
    writer.write(path, content(QStringLiteral("first")));
    writer.write(other, content(QStringLiteral("other")));
    writer.write(path, content(QStringLiteral("second")));
    writer.remove(other);
    writer.write(path, content(QStringLiteral("third")));
    busy.release();
    writer.flush();
    EXPECT_EQ(encoded, QStringList{QStringLiteral("third")});
    EXPECT_EQ(readFile(path), QByteArray("third"));
    EXPECT_FALSE(QFile::exists(other));
}

} // namespace quillet::test
