// The backend's own promises (compare-and-set saves, fetches in change order, tombstones, push)
// and the engine's behaviour over them, for every backend that instantiates the suite.
#include "SyncBackendContract.h"

#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"

#include <atomic>

namespace quillet::test {

namespace {

const QString kZone = QStringLiteral("Contract");
const QString kType = QStringLiteral("Note");

// Pads the number to twelve digits: name(1) is 00000000-0000-0000-0000-000000000001, shaped like a
// UUID and different for each n.
QString name(int n)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// An empty tag asks for a new record; a tag from an earlier save asks to replace just that
// version. The text tells versions apart in the checks.
SyncRecord note(const QString &recordName, const QString &text, const QString &tag = QString(),
                const QString &zone = kZone)
{
    return SyncRecord{{zone, recordName}, kType, tag, {{QStringLiteral("text"), text}}};
}

// One save on its own; the record as saved, or the error it met.
SyncResult<SyncRecord> saveOne(SyncBackend &backend, const SyncRecord &record)
{
    // A refusal can come at two levels: as the error of the whole call, or in failedSaves of a
    // call that itself went well. Both are folded into one result for the tests.
    const SyncResult<SyncModifyResult> result = backend.modifyRecords({record}, {});
    if (!result.ok())
        return result.error();
    if (!result.value().failedSaves.empty())
        return result.value().failedSaves.front().error;
    EXPECT_EQ(result.value().savedRecords.size(), 1u);
    return result.value().savedRecords.front();
}

// Pages through the zone from the given token until moreComing is false, joining the pages in the
// order they came. The token returned is the last page's, so passing it back in gives only later
// changes. If a page fails, the test is marked failed and what was gathered so far is returned.
SyncZoneChanges fetchAll(SyncBackend &backend, const SyncChangeToken &since = {})
{
    SyncZoneChanges all;
    SyncChangeToken token = since;
    // The cap ends the loop for a backend that keeps saying more is coming; otherwise the test
    // would hang.
    for (int page = 0; page < 100; ++page) {
        SyncResult<SyncZoneChanges> changes = backend.fetchZoneChanges(kZone, token, 1000);
        EXPECT_TRUE(changes.ok()) << (changes.ok() ? "" : changes.error().message.toStdString());
        if (!changes.ok())
            break;
        for (SyncRecord &record : changes.value().modifications)
            all.modifications.push_back(std::move(record));
        for (SyncDeletion &deletion : changes.value().deletions)
            all.deletions.push_back(std::move(deletion));
        token = changes.value().token;
        if (!changes.value().moreComing)
            break;
    }
    all.token = token;
    return all;
}

const QString *text(const SyncRecord &record)
{
    return record.string(QStringLiteral("text"));
}

} // namespace

TEST_P(SyncBackendContract, SaveIsACompareAndSetOnTheChangeTag)
{
    SyncTestConnection device = harness->connect();
    SyncBackend &backend = *device.backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    ASSERT_TRUE(backend.saveZone(kZone).ok()) << "saving an existing zone changes nothing";

    const SyncResult<SyncRecord> first = saveOne(backend, note(name(1), QStringLiteral("one")));
    ASSERT_TRUE(first.ok());
    const QString tag1 = first.value().changeTag;
    // A saved record needs a tag that is not empty, because an empty one in a save means a new
    // record.
    EXPECT_FALSE(tag1.isEmpty());
    const SyncResult<SyncRecord> second = saveOne(backend, note(name(1), QStringLiteral("two"), tag1));
    ASSERT_TRUE(second.ok());
    const QString tag2 = second.value().changeTag;
    EXPECT_NE(tag2, tag1);

    // One save the server must refuse. With a null serverText the loop skips the checks of the
    // server's version.
    struct Step
    {
        const char *label;
        SyncRecord record;
        SyncError::Kind expected;
        const char *serverText; // the server's version the error carries
    };
    // No row may change the server, so each conflict is compared with the same state, text "two"
    // under tag2. A live record that does not match gives ServerRecordChanged; a tag for a record
    // that is not there gives UnknownItem, as there is no version to conflict with. name(2) was
    // never saved: tag2 belongs to name(1).
    const Step refused[] = {
        {"new record over a live one", note(name(1), QStringLiteral("x")), SyncError::Kind::ServerRecordChanged, "two"},
        {"stale tag", note(name(1), QStringLiteral("x"), tag1), SyncError::Kind::ServerRecordChanged, "two"},
        {"made-up tag", note(name(1), QStringLiteral("x"), QStringLiteral("no-such-tag")),
         SyncError::Kind::ServerRecordChanged, "two"},
        {"tag of a record the server never had", note(name(2), QStringLiteral("x"), tag2), SyncError::Kind::UnknownItem,
         nullptr},
        {"zone that does not exist", note(name(3), QStringLiteral("x"), QString(), QStringLiteral("Missing")),
         SyncError::Kind::ZoneNotFound, nullptr},
    };
    for (const Step &step : refused) {
        SCOPED_TRACE(step.label);
        const SyncResult<SyncRecord> result = saveOne(backend, step.record);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, step.expected);
        if (step.serverText) {
            ASSERT_TRUE(result.error().serverRecord.has_value());
            EXPECT_EQ(*text(*result.error().serverRecord), QString::fromLatin1(step.serverText));
            EXPECT_EQ(result.error().serverRecord->changeTag, tag2);
            EXPECT_EQ(result.error().serverRecord->recordType, kType);
        }
    }

    // Deleting is idempotent, and a deleted record can only be made anew.
    for (const QString &recordName : {name(1), name(1), name(9)}) {
        // The loop deletes a live record, the same one again, and one that never existed; each
        // must be reported as deleted. The empty tag makes the deletion unconditional.
        const SyncResult<SyncModifyResult> deleted = backend.modifyRecords({}, {{{kZone, recordName}, {}}});
        ASSERT_TRUE(deleted.ok());
        EXPECT_TRUE(deleted.value().failedDeletions.empty());
        EXPECT_EQ(deleted.value().deletedRecordIDs, std::vector<SyncRecordID>({{kZone, recordName}}));
    }
    // tag2 was current until the deletion; now no live version is left for it to match.
    const SyncResult<SyncRecord> afterDeletion = saveOne(backend, note(name(1), QStringLiteral("x"), tag2));
    ASSERT_FALSE(afterDeletion.ok());
    EXPECT_EQ(afterDeletion.error().kind, SyncError::Kind::UnknownItem);
    EXPECT_TRUE(saveOne(backend, note(name(1), QStringLiteral("again"))).ok());
}

TEST_P(SyncBackendContract, ADeletionWithATagTakesOnlyThatVersion)
{
    SyncTestConnection device = harness->connect();
    SyncBackend &backend = *device.backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    const SyncResult<SyncRecord> seen = saveOne(backend, note(name(1), QStringLiteral("seen here")));
    ASSERT_TRUE(seen.ok());
    // Edited elsewhere after this device last saw it.
    const SyncResult<SyncRecord> edited =
        saveOne(backend, note(name(1), QStringLiteral("edited elsewhere"), seen.value().changeTag));
    ASSERT_TRUE(edited.ok());

    // Gives an empty result if the call itself fails, so the checks that follow fail normally
    // instead of reading a missing value.
    const auto deleteWith = [&](const QString &tag) {
        const SyncResult<SyncModifyResult> result = backend.modifyRecords({}, {{{kZone, name(1)}, tag}});
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : SyncModifyResult();
    };
    const SyncModifyResult stale = deleteWith(seen.value().changeTag);
    EXPECT_TRUE(stale.deletedRecordIDs.empty());
    ASSERT_EQ(stale.failedDeletions.size(), 1u);
    EXPECT_EQ(stale.failedDeletions[0].id, (SyncRecordID{kZone, name(1)}));
    EXPECT_EQ(stale.failedDeletions[0].error.kind, SyncError::Kind::ServerRecordChanged);
    ASSERT_TRUE(stale.failedDeletions[0].error.serverRecord.has_value());
    EXPECT_EQ(*text(*stale.failedDeletions[0].error.serverRecord), QStringLiteral("edited elsewhere"));
    EXPECT_EQ(stale.failedDeletions[0].error.serverRecord->changeTag, edited.value().changeTag);
    EXPECT_TRUE(fetchAll(backend).deletions.empty()) << "the edit stays";

    // The version on the server goes; sent again, the deletion still succeeds.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Round 0 removes the live record. In round 1 the same tag meets a record already gone,
        // which counts as deleted and not as a conflict, so a client may safely repeat a deletion.
        const SyncModifyResult current = deleteWith(edited.value().changeTag);
        EXPECT_TRUE(current.failedDeletions.empty());
        EXPECT_EQ(current.deletedRecordIDs, std::vector<SyncRecordID>({{kZone, name(1)}}));
    }
    // The repeated deletion is not a second change: one tombstone remains.
    EXPECT_EQ(fetchAll(backend).deletions.size(), 1u);
}

TEST_P(SyncBackendContract, FieldValuesKeepTheirTypes)
{
    // These values are easily altered in transit. The text "12" must not return as a number. The
    // largest qint64, 9223372036854775807, would become 9223372036854775808 if it passed through a
    // double. Near 800000000 neighbouring doubles lie about 0.00000012 apart, so a timestamp cut
    // to milliseconds would differ from the one sent.
    const std::map<QString, SyncFieldValue> fields{
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("unicode"), QStringLiteral("größer 😀 \u2028 \t\"'\\ ; DROP TABLE")},
        {QStringLiteral("digits"), QStringLiteral("12")},
        {QStringLiteral("zero"), qint64(0)},
        {QStringLiteral("most"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("least"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("fraction"), Timestamp(800000000.123456789)},
        {QStringLiteral("distantPast"), Timestamp(-63113904000.0)},
    };
    // Reading over a second connection shows that the values come from the server, not from
    // something the writer's connection remembers.
    SyncTestConnection writer = harness->connect();
    SyncTestConnection reader = harness->connect();
    ASSERT_TRUE(writer.backend->saveZone(kZone).ok());
    ASSERT_TRUE(saveOne(*writer.backend, SyncRecord{{kZone, name(1)}, kType, QString(), fields}).ok());

    const SyncZoneChanges changes = fetchAll(*reader.backend);
    ASSERT_EQ(changes.modifications.size(), 1u);
    for (const auto &[key, value] : fields) {
        SCOPED_TRACE(key.toStdString());
        const auto found = changes.modifications.front().fields.find(key);
        ASSERT_NE(found, changes.modifications.front().fields.end());
        EXPECT_EQ(found->second, value);
    }
}

// The changes run: make 1, make 2, make 3, edit 1, delete 2. A fetch from the start gives each
// record once, placed by its latest change: 3 (third change), then 1 (fourth), and a tombstone for
// 2 (fifth).
TEST_P(SyncBackendContract, FetchesGiveLatestVersionsAndTombstonesInChangeOrder)
{
    SyncTestConnection writer = harness->connect();
    SyncTestConnection reader = harness->connect();
    SyncBackend &backend = *writer.backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    const SyncResult<SyncRecord> one = saveOne(backend, note(name(1), QStringLiteral("one")));
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(saveOne(backend, note(name(2), QStringLiteral("two"))).ok());
    ASSERT_TRUE(saveOne(backend, note(name(3), QStringLiteral("three"))).ok());
    ASSERT_TRUE(saveOne(backend, note(name(1), QStringLiteral("one, edited"), one.value().changeTag)).ok());
    ASSERT_TRUE(backend.modifyRecords({}, {{{kZone, name(2)}, {}}}).ok());

    const SyncZoneChanges first = fetchAll(*reader.backend);
    ASSERT_EQ(first.modifications.size(), 2u);
    EXPECT_EQ(first.modifications[0].id.recordName, name(3));
    EXPECT_EQ(first.modifications[1].id.recordName, name(1));
    EXPECT_EQ(*text(first.modifications[1]), QStringLiteral("one, edited"));
    ASSERT_EQ(first.deletions.size(), 1u);
    EXPECT_EQ(first.deletions[0], (SyncDeletion{{kZone, name(2)}, kType})) << "a tombstone keeps the record type";

    EXPECT_TRUE(fetchAll(*reader.backend, first.token).modifications.empty()) << "nothing new since the token";
    ASSERT_TRUE(saveOne(backend, note(name(4), QStringLiteral("four"))).ok());
    const SyncZoneChanges later = fetchAll(*reader.backend, first.token);
    ASSERT_EQ(later.modifications.size(), 1u);
    EXPECT_EQ(later.modifications[0].id.recordName, name(4));
    EXPECT_TRUE(later.deletions.empty());
}

// Five records with a limit of two need at least three pages, for instance 2, 2 and 1, each
// fetched with the token of the page before.
TEST_P(SyncBackendContract, FetchesComeInPagesOfTheLimit)
{
    SyncTestConnection device = harness->connect();
    SyncBackend &backend = *device.backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(saveOne(backend, note(name(n), QString::number(n))).ok());

    std::vector<QString> seen;
    SyncChangeToken token;
    bool more = true;
    for (int page = 0; more && page < 10; ++page) {
        const SyncResult<SyncZoneChanges> changes = backend.fetchZoneChanges(kZone, token, 2);
        ASSERT_TRUE(changes.ok());
        EXPECT_LE(changes.value().modifications.size(), 2u);
        for (const SyncRecord &record : changes.value().modifications)
            seen.push_back(record.id.recordName);
        token = changes.value().token;
        more = changes.value().moreComing;
    }
    // Comparing the whole list shows that no record is lost or repeated where pages meet, and that
    // change order holds across them.
    EXPECT_EQ(seen, std::vector<QString>({name(1), name(2), name(3), name(4), name(5)}));
}

TEST_P(SyncBackendContract, ZonesAndTokensTheServerCannotPlace)
{
    SyncTestConnection device = harness->connect();
    SyncBackend &backend = *device.backend;
    const SyncResult<SyncZoneChanges> missing = backend.fetchZoneChanges(QStringLiteral("Missing"), {}, 10);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, SyncError::Kind::ZoneNotFound);

    ASSERT_TRUE(backend.saveZone(kZone).ok());
    const SyncResult<SyncDatabaseChanges> database = backend.fetchDatabaseChanges({});
    ASSERT_TRUE(database.ok());
    // Looks for the zone instead of comparing the whole list, so a server that already holds other
    // zones passes too.
    EXPECT_NE(std::find(database.value().modifiedZones.begin(), database.value().modifiedZones.end(), kZone),
              database.value().modifiedZones.end());

    // A token the server cannot read gets the same error as one that no longer fits its zone, so a
    // client needs one way to start over.
    const SyncResult<SyncZoneChanges> garbled = backend.fetchZoneChanges(kZone, "not a token", 10);
    ASSERT_FALSE(garbled.ok());
    EXPECT_EQ(garbled.error().kind, SyncError::Kind::ChangeTokenExpired);
}

TEST_P(SyncBackendContract, AZoneDeletionIsNewsOnlyToThoseWhoSawTheZone)
{
    SyncTestConnection device = harness->connect();
    SyncBackend &backend = *device.backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    ASSERT_TRUE(saveOne(backend, note(name(1), QStringLiteral("one"))).ok());
    // Both tokens are taken while the zone exists: this one to hear of the deletion, zoneToken to
    // try on the zone once it is gone and once it is made again.
    const SyncResult<SyncDatabaseChanges> before = backend.fetchDatabaseChanges({});
    ASSERT_TRUE(before.ok());
    const SyncChangeToken zoneToken = fetchAll(backend).token;
    // The skip returns from the test, so a harness that keeps the default deleteZone runs only the
    // steps above.
    if (!harness->deleteZone(kZone))
        GTEST_SKIP() << "this harness cannot delete a zone";

    const SyncResult<SyncDatabaseChanges> since = backend.fetchDatabaseChanges(before.value().token);
    ASSERT_TRUE(since.ok());
    EXPECT_EQ(since.value().deletedZones, std::vector<QString>{kZone});
    // A client starting afresh must not reset itself over a deletion it never saw.
    const SyncResult<SyncDatabaseChanges> afresh = backend.fetchDatabaseChanges({});
    ASSERT_TRUE(afresh.ok());
    EXPECT_TRUE(afresh.value().deletedZones.empty());
    EXPECT_TRUE(afresh.value().modifiedZones.empty());

    // The token is out of date by now too, but a missing zone is reported first; the token counts
    // only once the zone exists again.
    const SyncResult<SyncZoneChanges> gone = backend.fetchZoneChanges(kZone, zoneToken, 10);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, SyncError::Kind::ZoneNotFound);
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    // The name is the same but the history is new. Were the old token accepted, the client would
    // get no sign that records it knows, such as name(1), are gone.
    const SyncResult<SyncZoneChanges> madeAgain = backend.fetchZoneChanges(kZone, zoneToken, 10);
    ASSERT_FALSE(madeAgain.ok()) << "the old zone's token does not fit the new zone";
    EXPECT_EQ(madeAgain.error().kind, SyncError::Kind::ChangeTokenExpired);
    EXPECT_TRUE(fetchAll(backend).modifications.empty()) << "the records went with the zone";
}

TEST_P(SyncBackendContract, ChangesArePushedToOtherConnectionsUntilTheyStopListening)
{
    SyncTestConnection writer = harness->connect();
    SyncTestConnection listener = harness->connect();
    ASSERT_TRUE(writer.backend->saveZone(kZone).ok());
    // The handler holds its own share of the counter, so a call that comes late, perhaps on
    // another thread, still finds it alive after the test ends.
    auto pushes = std::make_shared<std::atomic<int>>(0);
    listener.backend->setRemoteChangeHandler([pushes] { ++*pushes; });
    // Listening may take a moment to reach the server; saves keep coming until one is heard.
    int n = 0;
    // The condition has a side effect: each check saves another record and gives the push 20
    // milliseconds to arrive. Every record has a new name, so these saves need no tag.
    EXPECT_TRUE(waitUntil([&] {
        saveOne(*writer.backend, note(name(++n), QStringLiteral("x")));
        processEventsFor(std::chrono::milliseconds(20));
        return *pushes > 0;
    }));

    listener.backend->setRemoteChangeHandler(nullptr);
    // Lets pushes already under way arrive before the count is read; otherwise they would pass for
    // pushes sent after listening stopped.
    processEventsFor(std::chrono::milliseconds(100));
    const int heard = *pushes;
    ASSERT_TRUE(saveOne(*writer.backend, note(name(++n), QStringLiteral("x"))).ok());
    // Nothing announces a push that does not come, so the test waits a while and expects the count
    // unchanged.
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(*pushes, heard);
}

// MARK: the engine over the backend

TEST_P(SyncBackendContract, EnginesOnTwoDevicesExchangeSavesAndDeletions)
{
    // b connects now but starts only when a's changes are on the server, so it gets the first two
    // records from its opening fetch and the later changes through a push.
    EngineDevice a(harness->connect());
    EngineDevice b(harness->connect());
    a.engine->start();
    a.engine->addPendingZoneSave(kZone);
    a.save(kZone, name(1), kType, {{QStringLiteral("text"), QStringLiteral("one")}});
    a.save(kZone, name(2), kType, {{QStringLiteral("text"), QStringLiteral("two")}});
    a.engine->sendChanges();
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.delegate.count<SyncEvents::SentDatabaseChanges>(), 1);

    b.engine->start();
    ASSERT_TRUE(waitUntil([&] { return b.delegate.received.size() == 2; }));
    EXPECT_EQ(*text(b.delegate.received.at({kZone, name(1)})), QStringLiteral("one"));

    // No fetch is asked for from here on: the server's push brings the changes to b.
    a.remove(kZone, name(1));
    a.save(kZone, name(2), kType, {{QStringLiteral("text"), QStringLiteral("two, edited")}});
    a.engine->sendChanges();
    ASSERT_TRUE(waitUntil([&] {
        return b.delegate.receivedDeletions.contains({kZone, name(1)})
               && *text(b.delegate.received.at({kZone, name(2)})) == QStringLiteral("two, edited");
    }));
    // The record itself is gone, so its type must come with the deletion for the receiver to know
    // what was removed.
    EXPECT_EQ(b.delegate.receivedDeletions.at({kZone, name(1)}), kType);
}

TEST_P(SyncBackendContract, AConflictingSaveComesBackWithTheServersVersion)
{
    EngineDevice a(harness->connect());
    EngineDevice b(harness->connect());
    a.engine->start();
    a.engine->addPendingZoneSave(kZone);
    a.save(kZone, name(1), kType, {{QStringLiteral("text"), QStringLiteral("base")}});
    a.engine->sendChanges();
    ASSERT_TRUE(a.settle());
    b.engine->start();
    // Idle matters as well as the count: a fetch still running could change the tags after baseTag
    // is read.
    ASSERT_TRUE(waitUntil([&] { return b.delegate.received.size() == 1 && b.engine->isIdle(); }));

    const QString baseTag = b.delegate.tags.at({kZone, name(1)});
    a.save(kZone, name(1), kType, {{QStringLiteral("text"), QStringLiteral("from a")}});
    a.engine->sendChanges();
    ASSERT_TRUE(a.settle());
    // b must take in a's save first. If that change arrived after the tag is set back below, it
    // would restore the newer tag and b's save would no longer conflict.
    ASSERT_TRUE(waitUntil([&] { return b.delegate.tags.at({kZone, name(1)}) != baseTag && b.engine->isIdle(); }));
    // b saves on top of the version it had before a's save reached it.
    b.delegate.tags[{kZone, name(1)}] = baseTag;
    b.save(kZone, name(1), kType, {{QStringLiteral("text"), QStringLiteral("from b")}});
    b.engine->sendChanges();
    // The event also reports failed saves, so its arrival means the server has answered, whatever
    // the answer.
    ASSERT_TRUE(waitUntil([&] { return b.delegate.count<SyncEvents::SentRecordZoneChanges>() > 0; }));
    const RecordingDelegate &c = b.delegate;

    std::optional<SyncRecord> serverVersion;
    for (const SyncEvent &event : c.events) {
        if (const auto *sent = std::get_if<SyncEvents::SentRecordZoneChanges>(&event)) {
            for (const auto &failure : sent->failedRecordSaves) {
                if (failure.error.kind == SyncError::Kind::ServerRecordChanged)
                    serverVersion = failure.error.serverRecord;
            }
        }
    }
    ASSERT_TRUE(serverVersion.has_value());
    EXPECT_EQ(*text(*serverVersion), QStringLiteral("from a"));
}

TEST_P(SyncBackendContract, ARestoredStateFetchesOnlyWhatCameSince)
{
    EngineDevice a(harness->connect());
    a.engine->start();
    a.engine->addPendingZoneSave(kZone);
    a.save(kZone, name(1), kType, {{QStringLiteral("text"), QStringLiteral("one")}});
    a.engine->sendChanges();
    ASSERT_TRUE(a.settle());

    QByteArray saved;
    {
        // The block ends this device before a saves again, so the state kept from it covers
        // name(1) but not name(2).
        EngineDevice b(harness->connect());
        b.engine->start();
        ASSERT_TRUE(waitUntil([&] { return b.delegate.received.size() == 1 && b.engine->isIdle(); }));
        processEventsFor(std::chrono::milliseconds(50)); // the coalesced state update
        saved = b.delegate.state;
    }
    a.save(kZone, name(2), kType, {{QStringLiteral("text"), QStringLiteral("two")}});
    a.engine->sendChanges();
    ASSERT_TRUE(a.settle());

    const std::optional<SyncEngineState> state = SyncEngineState::fromSerialized(saved);
    ASSERT_TRUE(state.has_value());
    // The new device's delegate starts empty, so what it holds at the end is just what this engine
    // fetched.
    EngineDevice again(harness->connect(), Scheduler::main(), state);
    again.engine->start();
    // name(1) is the earlier change: had the fetch begun at the start, it would have come by the
    // time name(2) is here and the engine idle.
    ASSERT_TRUE(waitUntil([&] { return again.delegate.received.contains({kZone, name(2)}) && again.engine->isIdle(); }));
    EXPECT_FALSE(again.delegate.received.contains({kZone, name(1)}));
}

} // namespace quillet::test
