/*
 * Exercises cloud sync from the outside, with a real device (tabs, clipboard, files, scheduler)
 * over a server held in memory. Most tests start sync, change tabs as a user would and wait with
 * settle until the server, the metadata file or the status shows the result; tick makes scheduled
 * work fall due without waiting for it. Failures and sign-outs are injected through the backend
 * and the account. Because settling is asynchronous, a test first waits until a record is known to
 * be synced and only then does what it is about. The journal, the earlier versions and the record
 * readers are tested directly, without a running engine.
 */
#include "support/LogCapture.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/CloudEarlierVersions.h"
#include "sync/InMemorySyncAccount.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include <sys/stat.h>

namespace quillet::test {

namespace {

using Call = InMemorySyncBackend::Call;

// The server keeps records by user, so this is both the key for looking into it and the identity
// that a test puts back to sign in again.
const QString kUser = QString::fromLatin1(InMemorySyncHarness::kIdentity);

// One device over the in-memory server, with a way to break its connection and its account.
struct Fixture
{
    Fixture() : device(harness.connect()) {}

    // Both casts are unchecked and hold because the device's stack comes from harness.connect().
    // They look the stack up at each call, so they stay right after a relaunch; a reference kept
    // across one would not.
    InMemorySyncBackend &backend() { return static_cast<InMemorySyncBackend &>(device.stack->backend()); }
    InMemorySyncAccount &account() { return static_cast<InMemorySyncAccount &>(device.stack->account()); }
    bool onServer(const QString &recordName) const
    {
        // Asks the server directly under kUser, so the answer does not depend on whether the
        // device is signed in or sync is running.
        return harness.server.record(kUser, {CloudSyncEngine::zoneID(), recordName}).has_value();
    }
    // The name must be one made from a UUID, since the optional is dereferenced unchecked. The
    // result is null when no open tab has that id.
    const TabData *tab(const QString &recordName) { return device.tabs().tab(*CloudSyncEngine::uuidFromRecordName(recordName)); }
    QUuid id(const QString &recordName) const { return *CloudSyncEngine::uuidFromRecordName(recordName); }
    bool settle(const std::function<bool()> &condition = [] { return true; })
    {
        return settleUntil({&device}, condition);
    }
    QJsonObject metadataFile()
    {
        // Metadata writes are delayed, so they are flushed before the file is read. Content that
        // is no JSON object gives an empty object as well; tests that need the exact content
        // compare the raw bytes with "{}" instead.
        device.sync().flushFiles();
        return QJsonDocument::fromJson(readFile(device.metadataPath())).object();
    }

    // The order matters: the device is built from the harness's connection, and members are
    // destroyed in reverse, so the server outlives the device that uses it.
    InMemorySyncHarness harness;
    StoreDevice device;
};

// The status test compares the message word for word with what the user is shown.
SyncError networkDown()
{
    SyncError error;
    error.kind = SyncError::Kind::NetworkUnavailable;
    error.message = QStringLiteral("The server cannot be reached.");
    return error;
}

} // namespace

TEST(CloudSyncEngineTest, ATabClosedWhileSyncIsOffDoesNotComeBack)
{
    // With sync off there is no engine to send the deletion, so it has to be remembered until the
    // next start. The second round also requires it to outlive the launch.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "closed, then Quillet restarted" : "closed in the same run");
        Fixture f;
        f.device.sync().start();
        const QString closed = f.device.addScratchTab(QStringLiteral("close me while offline"));
        // The record must be on the server first. Otherwise nothing could bring the tab back and
        // the test would pass without showing anything.
        ASSERT_TRUE(f.settle([&] { return f.onServer(closed); }));

        f.device.sync().stop();
        f.device.tabs().closeTab(f.id(closed));
        if (restart) {
            f.device.shutDown();
            // A new connection to the same server, which still holds the closed tab's record.
            f.device.launch(f.harness.connect());
        }
        f.device.sync().start();
        ASSERT_TRUE(f.settle([&] { return !f.onServer(closed); }));
        // The start also fetches, so this shows that the record did not reopen the tab before its
        // deletion went out.
        EXPECT_EQ(f.tab(closed), nullptr);
    }
}

TEST(CloudSyncEngineTest, ATabClosedBeforeTheAccountWasResetDoesNotComeBack)
{
    Fixture f;
    f.device.sync().start();
    const QString closed = f.device.addScratchTab(QStringLiteral("close me while the network is down"));
    ASSERT_TRUE(f.settle([&] { return f.onServer(closed); }));

    // Only the next save or deletion request fails, which leaves the deletion stuck on the device
    // while the server keeps the record.
    f.backend().failNext(Call::ModifyRecords, networkDown());
    f.device.tabs().closeTab(f.id(closed));
    // Sends now rather than when the delayed send falls due.
    f.device.sync().syncEngine()->sendChanges();
    // The sign-out has to fall between the failed request and its retry, so the test goes on only
    // when the engine says it is waiting.
    ASSERT_TRUE(waitUntil([&] { return f.device.sync().syncEngine()->isWaitingToRetry(); }));
    // Signed out before the deletion went out: the engine forgets its pending changes.
    f.account().setIdentity(QString());
    ASSERT_TRUE(f.settle([&] { return !f.device.sync().syncEngine()->isSignedIn(); }));
    f.account().setIdentity(kUser);
    // The engine's own queue is gone by now, so the deletion can reach the server only if it was
    // also remembered outside the engine.
    ASSERT_TRUE(f.settle([&] { return f.device.sync().syncEngine()->isSignedIn() && !f.onServer(closed); }));
    EXPECT_EQ(f.tab(closed), nullptr);
}

TEST(CloudSyncEngineTest, AConfirmedDeletionTakesTheRecordsChangeTagWithIt)
{
    Fixture f;
    f.device.sync().start();
    const QString gone = f.device.addScratchTab(QStringLiteral("soon gone"));
    const QString stays = f.device.addScratchTab(QStringLiteral("stays"));
    // Both tags have to be in the file before the event, or the absence of one afterwards would
    // prove nothing.
    ASSERT_TRUE(f.settle([&] { return f.metadataFile().contains(gone) && f.metadataFile().contains(stays); }));

    SyncEvents::SentRecordZoneChanges confirmed;
    confirmed.deletedRecordIDs.push_back({CloudSyncEngine::zoneID(), gone});
    // The event goes straight to the handler and the server is not asked, so the tab stays open
    // and its record stays stored. Only the bookkeeping for a confirmed deletion is under test.
    f.device.sync().handleEvent(confirmed, *f.device.sync().syncEngine());
    // The handler only schedules the write; this lets exactly the delay pass after which it is
    // due.
    f.device.tick(CloudSyncEngine::kMetadataSaveDelay);
    EXPECT_FALSE(f.device.sync().recordMetadata().contains(gone));
    EXPECT_FALSE(f.metadataFile().contains(gone));
    EXPECT_TRUE(f.metadataFile().contains(stays));
}

TEST(CloudSyncEngineTest, ALocalResetFetchesEveryRecordAgain)
{
    Fixture f;
    f.device.sync().start();
    const QString one = f.device.addScratchTab(QStringLiteral("one"));
    const QString two = f.device.addScratchTab(QStringLiteral("two"));
    // At least 2, because the device may have tabs of its own that sync as well. The actual number
    // is noted below and compared after the reset.
    ASSERT_TRUE(f.settle([&] { return f.onServer(one) && f.onServer(two) && f.device.sync().recordMetadata().size() >= 2; }));
    const qsizetype tags = f.device.sync().recordMetadata().size();

    // The zone was deleted and made again with the same records between two fetches.
    SyncEvents::FetchedDatabaseChanges deleted;
    deleted.deletedZones.push_back(CloudSyncEngine::zoneID());
    // Tags and zone tokens have to go together. With a token left behind, the next fetch would
    // bring only what changed since, and the unchanged records would stay without tags.
    f.device.sync().handleEvent(deleted, *f.device.sync().syncEngine());
    EXPECT_TRUE(f.device.sync().recordMetadata().isEmpty());
    EXPECT_TRUE(f.device.sync().syncEngine()->state().zoneTokens.empty());

    f.device.sync().fetchChanges();
    // The server's records were not touched, so the number of tags can return to exactly what it
    // was.
    ASSERT_TRUE(f.settle([&] { return f.device.sync().recordMetadata().size() == tags; }));
    EXPECT_NE(f.tab(one), nullptr);
}

TEST(CloudSyncEngineTest, AZoneDeletedOnTheServerIsMadeAgainByTheNextSave)
{
    Fixture f;
    f.device.sync().start();
    const QString kept = f.device.addScratchTab(QStringLiteral("kept here"));
    ASSERT_TRUE(f.settle([&] { return f.onServer(kept); }));

    // Deletes the zone behind the device's back, as another client of the account could.
    f.harness.server.deleteZone(kUser, CloudSyncEngine::zoneID());
    // Empty metadata shows that the device has noticed the loss. An edit made earlier would test a
    // different path.
    ASSERT_TRUE(f.settle([&] { return f.metadataFile().isEmpty(); }));
    ASSERT_NE(f.tab(kept), nullptr) << "local tabs stay";

    f.device.tabs().updateContent(f.id(kept), QStringLiteral("kept and edited"));
    // One edited tab is enough: its save has to create the zone again before the record can be
    // stored.
    ASSERT_TRUE(f.settle([&] { return f.onServer(kept); }));
    const SyncRecord record = *f.harness.server.record(kUser, {CloudSyncEngine::zoneID(), kept});
    EXPECT_EQ(*record.string(QStringLiteral("content")), QStringLiteral("kept and edited"));
}

TEST(CloudSyncEngineTest, APollThatFindsNothingWritesNothing)
{
    Fixture f;
    f.device.sync().start();
    f.device.addScratchTab(QStringLiteral("synced"));
    // The state file has to have been written once, so that its path is known to be in use before
    // its absence is tested.
    ASSERT_TRUE(f.settle([&] { return QFile::exists(f.device.statePath()); }));
    f.device.tick(Seconds(1));
    f.device.sync().flushFiles();
    // The removed file serves as a tripwire: any later write of the state would create it again.
    ASSERT_TRUE(QFile::remove(f.device.statePath()));
    const int fetches = f.backend().callCount(Call::FetchZoneChanges);

    f.device.tick(CloudSyncEngine::kPollInterval);
    // Waits for proof that the poll really reached the server; without it the missing file could
    // just mean that nothing had run yet.
    ASSERT_TRUE(f.settle([&] { return f.backend().callCount(Call::FetchZoneChanges) > fetches; }));
    processEventsFor(std::chrono::milliseconds(50)); // a state update would come a turn later
    f.device.sync().flushFiles();
    EXPECT_FALSE(QFile::exists(f.device.statePath()));
}

// The poll is the one thing that would wake the application while there is nobody to sync for:
// with nothing scheduled, nothing does.
TEST(CloudSyncEngineTest, TheServerIsAskedForNewsOnlyWhileSomeoneIsSignedIn)
{
    Fixture f;
    f.account().setIdentity(QString());
    // Advances the clock at every call, so waitUntil can repeat it until one-off work has run out.
    // A poll that renews itself would keep the count above 0 however often this is called.
    const auto nothingScheduled = [&] {
        f.device.tick(Seconds(5)); // every debounced write and send falls due
        return f.device.scheduler.pendingCount() == 0;
    };
    f.device.sync().start();
    // Running and signed in are separate: sync that is switched on counts as running without an
    // account.
    ASSERT_TRUE(f.settle([&] { return f.device.sync().status().isRunning(); }));
    EXPECT_TRUE(waitUntil(nothingScheduled)) << "signed out from the start";

    f.account().setIdentity(kUser);
    ASSERT_TRUE(f.settle([&] { return f.device.sync().syncEngine()->isSignedIn(); }));
    // Counted after the sign-in, so that the fetches belonging to it are less likely to be taken
    // for the poll's.
    const int fetches = f.backend().callCount(Call::FetchZoneChanges);
    f.device.tick(CloudSyncEngine::kPollInterval);
    ASSERT_TRUE(f.settle([&] { return f.backend().callCount(Call::FetchZoneChanges) > fetches; }))
        << "signed in, the server is asked every " << CloudSyncEngine::kPollInterval.count() << " s";

    f.account().setIdentity(QString());
    ASSERT_TRUE(f.settle([&] { return !f.device.sync().syncEngine()->isSignedIn(); }));
    EXPECT_TRUE(waitUntil(nothingScheduled)) << "signed out again";
}

TEST(CloudSyncEngineTest, TheSyncFilesAreTheUsersOnly)
{
    Fixture f;
    f.device.sync().start();
    const QString closed = f.device.addScratchTab(QStringLiteral("x"));
    // The tag has to be known before the tab is closed, because only a deletion of something the
    // server has is journalled, and the journal's file is one of the three checked.
    ASSERT_TRUE(f.settle([&] { return f.device.sync().recordMetadata().contains(closed); }));
    f.device.tabs().closeTab(f.id(closed));
    f.device.addScratchTab(QStringLiteral("y"));
    ASSERT_TRUE(f.settle([&] { return !f.onServer(closed); }));
    f.device.sync().saveRecordMetadataNow();
    for (const QString &path : {f.device.statePath(), f.device.metadataPath(), f.device.sync().pendingDeletionsFilePath()}) {
        SCOPED_TRACE(path.toStdString());
        // Read and write for the owner and nothing for group or others; the folder below also
        // needs the execute bit to be entered.
        EXPECT_EQ(fileMode(path), 0600);
    }
    EXPECT_EQ(fileMode(f.device.paths.applicationSupportDirectory()), 0700);
}

// A pipe that nobody writes to, in place of a sync file, once kept the launch waiting for ever.
TEST(CloudSyncEngineTest, PipesInPlaceOfTheSyncFilesAreNotWaitedOn)
{
    Fixture f;
    const QStringList files = {f.device.statePath(), f.device.metadataPath(), f.device.sync().pendingDeletionsFilePath()};
    f.device.shutDown();
    for (const QString &path : files) {
        QFile::remove(path);
        // mkfifo fails where a file already exists, hence the removal before it. Opening a pipe
        // for reading blocks until somebody opens it for writing, so a regression here shows as a
        // test that hangs, not as a failed expectation.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    }
    f.device.launch(f.harness.connect());
    f.device.sync().start();
    const QString tab = f.device.addScratchTab(QStringLiteral("sent all the same"));
    // Sync has to work without its files, not merely get past them.
    EXPECT_TRUE(f.settle([&] { return f.onServer(tab); }));
}

TEST(CloudSyncEngineTest, AWriteDueEarlierNeverLandsAfterStop)
{
    Fixture f;
    f.device.sync().start();
    ASSERT_TRUE(f.settle());
    // A save confirmed by the server schedules a metadata write; stop writes first.
    f.device.addScratchTab(QStringLiteral("typed just before sync was switched off"));
    f.device.sync().syncEngine()->sendChanges();
    // The save is confirmed and its tag is in memory, while the clock has not been advanced, so
    // the delayed metadata write is still to come when stop is called.
    ASSERT_TRUE(waitUntil([&] { return f.device.isIdle() && !f.device.sync().recordMetadata().isEmpty(); }));
    f.device.sync().stop();
    f.device.tick(Seconds(5));
    // A leftover write firing in those five seconds would put the old tags back in place of the
    // empty object that stop wrote.
    EXPECT_EQ(readFile(f.device.metadataPath()), QByteArray("{}"));
}

TEST(CloudSyncEngineTest, TheFirstStartUploadsEveryScratchTabAndTextEntry)
{
    Fixture f;
    const QString scratch = f.device.addScratchTab(QStringLiteral("scratch"));
    const QString file = QDir(f.device.dir.path()).filePath(QStringLiteral("file.txt"));
    writeFile(file, "file text");
    f.device.tabs().openFile(QUrl::fromLocalFile(file));
    f.device.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("copied"), f.device.scheduler.now()));
    // No stored version is what makes the start below a first one.
    ASSERT_FALSE(f.device.defaults.contains(QStringLiteral("cloudSyncVersion")));

    f.device.sync().start();
    EXPECT_EQ(f.device.defaults.integerForKey(QStringLiteral("cloudSyncVersion")), 2);
    // Read straight after start, before the event loop has run, so the queue still holds
    // everything that start put into it.
    const SyncEngineState &state = f.device.sync().syncEngine()->state();
    EXPECT_EQ(state.pendingZoneSaves(), std::vector<QString>{CloudSyncEngine::zoneID()});
    QStringList queued;
    for (const SyncPendingRecordChange &change : state.pendingRecordChanges())
        queued.append(change.id.recordName);
    QStringList expected;
    // The opened file is a tab too, but not a scratch tab, so it must not be in the queue.
    for (const TabData &tab : f.device.tabs().tabs()) {
        if (tab.isScratchTab())
            expected.append(CloudSyncEngine::recordName(tab.id));
    }
    expected.append(CloudSyncEngine::recordName(f.device.clipboard().entries().first().id));
    // Compares the order as well: the scratch tabs as they stand in the window, then the clipboard
    // entry.
    EXPECT_EQ(queued, expected);
    EXPECT_TRUE(queued.contains(scratch));

    // A second start changes nothing.
    SyncEngine *engine = f.device.sync().syncEngine();
    // Starting while already running must keep the same engine and must not queue the records
    // twice.
    f.device.sync().start();
    EXPECT_EQ(f.device.sync().syncEngine(), engine);
    EXPECT_EQ(f.device.sync().syncEngine()->state().pendingRecordChanges().size(), static_cast<std::size_t>(queued.size()));
}

// The version line tells of sync state that is cleared: a first launch, with or without an
// account, has none to clear and says nothing.
TEST(CloudSyncEngineTest, TheSyncVersionLineIsLoggedOnlyWhereAnEarlierStateIsCleared)
{
    struct Case
    {
        // A null line means that no version line may be logged. A missing version counts as 0,
        // which is where "0 → 2" in the last case comes from.
        const char *what;
        bool signedIn;
        std::optional<qint64> version;
        // The file left by an earlier version, if any, and its content.
        const char *file;
        QByteArray content;
        const char *line;
    };
    const QByteArray tags = CloudSyncEngine::encodeRecordMetadata(
        {{QStringLiteral("4E0F0B1A-0000-4000-8000-000000000001"), R"({"recordType":"ScratchTab","changeTag":"old"})"}});
    const Case cases[] = {
        {"first launch, sync never set up", false, std::nullopt, nullptr, {}, nullptr},
        {"first launch with an account", true, std::nullopt, nullptr, {}, nullptr},
        {"the tags of an earlier version", true, 1, "cloud-record-metadata.json", tags, "Sync version bumped (1 → 2)"},
        {"the engine state of a version that kept no version number", false, std::nullopt, "cloud-sync-state.data",
         SyncEngineState().serialized(), "Sync version bumped (0 → 2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.file) {
            // The file is put in place between shutdown and launch, so that the new launch finds
            // it the way an earlier version would have left it.
            f.device.shutDown();
            const QDir folder(f.device.paths.applicationSupportDirectory());
            writeFile(folder.filePath(QString::fromLatin1(c.file)), c.content);
            f.device.launch(f.harness.connect());
        }
        if (!c.signedIn)
            f.account().setIdentity(QString());
        if (c.version)
            f.device.defaults.setInteger(QStringLiteral("cloudSyncVersion"), *c.version);
        // Held in an optional so that the capture can end before the assertions. For the same
        // reason the result of settling is kept in a variable and asserted later.
        std::optional<LogCapture> log;
        log.emplace("CloudSync");
        f.device.sync().start();
        const bool settled = f.settle([&] { return f.device.sync().syncEngine()->isSignedIn() == c.signedIn; });
        const QStringList lines = log->take().filter(QStringLiteral("Sync version bumped"));
        log.reset();
        ASSERT_TRUE(settled);
        EXPECT_EQ(f.device.defaults.integerForKey(QStringLiteral("cloudSyncVersion")), CloudSyncEngine::kSyncVersion);
        if (c.line) {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            // The arrow is not a Latin-1 character, so the expected text has to be read as UTF-8.
            EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.line))) << lines[0].toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        }
    }
}

TEST(CloudSyncEngineTest, StopForgetsTheTagsSoTheNextStartUploadsEverything)
{
    Fixture f;
    f.device.sync().start();
    const QString tab = f.device.addScratchTab(QStringLiteral("synced"));
    ASSERT_TRUE(f.settle([&] { return f.metadataFile().contains(tab); }));
    f.device.sync().stop();
    // Compared as bytes, since metadataFile() would also read a missing or damaged file as empty.
    EXPECT_EQ(readFile(f.device.metadataPath()), QByteArray("{}"));

    f.device.sync().start();
    f.device.sync().flushFiles();
    // The engine's saved state is gone as well as the tags, so the new engine does not resume from
    // the point the old one had reached.
    EXPECT_FALSE(QFile::exists(f.device.statePath()));
    std::vector<QString> queued;
    for (const SyncPendingRecordChange &change : f.device.sync().syncEngine()->state().pendingRecordChanges())
        queued.push_back(change.id.recordName);
    // The tab has not changed since it was synced; it is queued only because its tag was
    // forgotten.
    EXPECT_NE(std::find(queued.begin(), queued.end(), tab), queued.end());
}

TEST(CloudSyncEngineTest, TheStatusShowsAccountLastSyncAndTheLatestFailure)
{
    Fixture f;
    // One status object serves before, during and after a run, so the reference may be taken
    // before start.
    const CloudSyncStatus &status = f.device.sync().status();
    EXPECT_FALSE(status.isRunning());
    f.device.sync().start();
    ASSERT_TRUE(f.settle([&] { return status.isSignedIn() && status.lastSync().has_value(); }));
    EXPECT_TRUE(status.isRunning());
    EXPECT_TRUE(status.lastError().isEmpty());

    f.backend().failNext(Call::ModifyRecords, networkDown());
    f.device.addScratchTab(QStringLiteral("waits for the network"));
    // The tick inside the condition makes the delayed send fall due. The message is looked for at
    // each turn, because a successful retry would clear it.
    ASSERT_TRUE(waitUntil([&] {
        f.device.tick();
        return status.lastError() == networkDown().message;
    }));
    // Just one request was set to fail, so the retry goes through.
    ASSERT_TRUE(f.settle([&] { return status.lastError().isEmpty(); })) << "a later success clears it";

    f.account().setIdentity(QString());
    ASSERT_TRUE(f.settle([&] { return !status.isSignedIn(); }));
}

// Where sync is not set up (no account) the log claims no upload; once an account signs in,
// everything goes up, and the log says so once.
TEST(CloudSyncEngineTest, OnlyASignedInAccountIsToldOfAReUpload)
{
    Fixture f;
    f.account().setIdentity(QString());
    // Added before sync starts, so there is something to upload when the account signs in.
    f.device.addScratchTab(QStringLiteral("waits"));
    std::optional<LogCapture> log;
    log.emplace("CloudSync");
    f.device.sync().start();
    // Settled: the account was asked, and answered that nobody is signed in.
    const bool checked = f.settle();
    // Taken before the sign-in, so that a line logged too early can be told from one logged at the
    // right time.
    const QStringList withoutAccount = log->take();
    f.account().setIdentity(kUser);
    const CloudSyncStatus &status = f.device.sync().status();
    const bool uploaded = f.settle([&] { return status.isSignedIn() && status.lastSync().has_value(); });
    const QStringList signedIn = log->take();
    log.reset();
    ASSERT_TRUE(checked);
    ASSERT_TRUE(uploaded);
    EXPECT_TRUE(withoutAccount.filter(QStringLiteral("Re-uploading")).isEmpty()) << withoutAccount.join(u'\n').toStdString();
    EXPECT_EQ(signedIn.filter(QStringLiteral("Re-uploading")).size(), 1) << signedIn.join(u'\n').toStdString();
    // Covers every tab of the device, not only the one added here.
    for (const TabData &tab : f.device.tabs().tabs())
        EXPECT_TRUE(f.onServer(CloudSyncEngine::recordName(tab.id)));
}

// Every device refuses a text past the limit, so none is sent: the tab stays here, the settings'
// sync line names it and the log says why, until it is short enough again.
TEST(CloudSyncEngineTest, ATabTooLargeForThePeersIsNotSentAndTheUserIsTold)
{
    Fixture f;
    const CloudSyncStatus &status = f.device.sync().status();
    f.device.sync().start();
    const QString small = f.device.addScratchTab(QStringLiteral("Small\nsyncs"));
    ASSERT_TRUE(f.settle([&] { return f.onServer(small); }));

    std::optional<LogCapture> log;
    log.emplace("CloudSync");
    // The first line and its break come on top of kMaxTextLength characters, so the text is 5
    // characters past the limit. That first line is also the name by which the status lists the
    // tab.
    const QString huge = f.device.addScratchTab(QStringLiteral("Huge\n")
                                                + QString(CloudSyncEngine::kMaxTextLength, QLatin1Char('x')));
    const bool settled = f.settle([&] { return !status.tabsTooLarge().isEmpty(); });
    const QStringList syncLog = log->take();
    log.reset();
    ASSERT_TRUE(settled);
    EXPECT_FALSE(f.onServer(huge));
    EXPECT_EQ(status.tabsTooLarge(), QStringList{QStringLiteral("Huge")});
    // Exactly one line holds the record name: the refusal is not logged again at each attempt
    // while the device settles.
    EXPECT_EQ(syncLog.filter(huge).size(), 1) << syncLog.join(u'\n').toStdString();
    EXPECT_TRUE(syncLog.filter(QStringLiteral("Huge")).isEmpty()) << "the log names the tab by id, not by its text";

    // What a peer would take is sent as before.
    f.device.tabs().updateContent(f.id(small), QStringLiteral("Small\nsyncs still"));
    // A refused tab must not hold back the others, so an ordinary edit still has to reach the
    // server while the large one waits.
    ASSERT_TRUE(f.settle([&] {
        const auto record = f.harness.server.record(kUser, {CloudSyncEngine::zoneID(), small});
        return record && *record->string(QStringLiteral("content")) == QStringLiteral("Small\nsyncs still");
    }));
    // Sending another tab must not clear the notice.
    EXPECT_EQ(status.tabsTooLarge(), QStringList{QStringLiteral("Huge")});

    // Short enough again: it goes, and the line no longer names it.
    f.device.tabs().updateContent(f.id(huge), QStringLiteral("Huge\nno more"));
    ASSERT_TRUE(f.settle([&] { return f.onServer(huge); }));
    EXPECT_TRUE(status.tabsTooLarge().isEmpty());
}

} // namespace quillet::test

namespace quillet::test {

TEST(CloudSyncStackTest, TheInstalledStackServesTheSharedServiceWhileItLives)
{
    // The harness and the device are declared outside the inner block, because the stack refers to
    // the server and to the device's stores and has to be gone before them.
    InMemorySyncHarness harness;
    StoreDevice device(harness.connect());
    {
        auto account = std::make_unique<InMemorySyncAccount>(kUser);
        // The backend refers to the account, so it is made before the account is moved. The move
        // hands over the pointer and leaves the object where it is, so the reference stays good
        // inside the stack.
        auto backend = std::make_unique<InMemorySyncBackend>(harness.server, *account);
        CloudSyncStack stack(std::move(backend), std::move(account),
                             {device.paths, device.scheduler, device.scheduler, device.defaults, device.tabs(),
                              device.clipboard()},
                             true);
        EXPECT_EQ(CloudSyncStack::installed(), &stack);
        CloudSyncService::shared().start();
        EXPECT_TRUE(stack.engine().isRunning());
        CloudSyncService::shared().stop();
        EXPECT_FALSE(stack.engine().isRunning());
    }
    // Leaving the block destroyed the stack, which has to withdraw itself; otherwise the shared
    // service would call into a dead object.
    EXPECT_EQ(CloudSyncStack::installed(), nullptr);
    CloudSyncService::shared().start(); // the service that does nothing again
}

} // namespace quillet::test

namespace quillet::test {

TEST(CloudSyncEngineTest, OnlyWhatTheServerHasIsJournalledWhenItIsDeleted)
{
    // Sync never set up: the copies that fall off the end of the history had never left.
    {
        Fixture f;
        for (int i = 0; i < 2000; ++i)
            f.device.clipboard().addEntry(ClipboardEntry::makeText(QStringLiteral("copy %1").arg(i), f.device.scheduler.now()));
        // addScratchTab returns the record name, which is turned back into the id that closeTab
        // takes.
        f.device.tabs().closeTab(*CloudSyncEngine::uuidFromRecordName(f.device.addScratchTab(QStringLiteral("closed"))));
        f.device.tick(Seconds(5));
        EXPECT_TRUE(f.device.sync().deletionJournal().isEmpty());
        f.device.sync().flushFiles();
        // The file is checked apart from the memory, as the next launch would read it.
        EXPECT_TRUE(CloudDeletionJournal::decode(readFile(f.device.sync().pendingDeletionsFilePath())).isEmpty());
    }
    // Switched off after a sync: of two tabs closed, only the one the server has is journalled.
    {
        Fixture f;
        f.device.sync().start();
        const QString synced = f.device.addScratchTab(QStringLiteral("on the server"));
        // Waits for the tag, not just the record on the server: the tag is how the device knows
        // that the server has the tab.
        ASSERT_TRUE(f.settle([&] { return f.device.sync().recordMetadata().contains(synced); }));
        f.device.sync().stop();
        // Made after stop, so it has no server copy that could come back and needs no journal
        // entry.
        const QString local = f.device.addScratchTab(QStringLiteral("made while sync is off"));
        f.device.tabs().closeTab(f.id(synced));
        f.device.tabs().closeTab(f.id(local));
        const std::vector<CloudDeletionJournal::Deletion> journalled = f.device.sync().deletionJournal().deletions();
        ASSERT_EQ(journalled.size(), 1u);
        EXPECT_EQ(journalled[0].name, synced);
        // The journal keeps the tag of the version that was deleted, here the one the server still
        // holds.
        EXPECT_EQ(journalled[0].changeTag, f.harness.server.record(kUser, {CloudSyncEngine::zoneID(), synced})->changeTag);
    }
}

TEST(CloudDeletionJournalTest, KeepsTheLatestDeletionsInOrderWithinItsBound)
{
    CloudDeletionJournal journal;
    // Pads the number to 12 decimal digits, so 5 ends in 000000000005 and every name has the form
    // of a UUID, which decode insists on.
    const auto name = [](int n) { return QStringLiteral("4E0F0B1A-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
    // Five more than fit: deletions 0 to 4 fall out and number 5 becomes the oldest one kept.
    const int added = int(CloudDeletionJournal::kMaxDeletions) + 5;
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE(journal.add(name(i), QStringLiteral("tag %1").arg(i)));
    // Adding a name again reports no change; the check of its tag below shows that the first one
    // was not overwritten.
    EXPECT_FALSE(journal.add(name(added - 1), QStringLiteral("another tag"))) << "the first tag seen stays";
    EXPECT_EQ(journal.size(), CloudDeletionJournal::kMaxDeletions);
    EXPECT_FALSE(journal.changeTag(name(4)).has_value()) << "the oldest went";
    EXPECT_EQ(journal.changeTag(name(5)), QStringLiteral("tag 5"));
    EXPECT_EQ(journal.changeTag(name(added - 1)), QStringLiteral("tag %1").arg(added - 1));
    EXPECT_TRUE(journal.remove(name(6)));
    EXPECT_FALSE(journal.remove(name(6)));
    // Removing number 6 leaves the order of the rest alone, so 5 is still in front.
    EXPECT_EQ(journal.deletions().front().name, name(5));
    // Known records and digests are filled in so that the round trip covers them too. Name 1 has
    // already dropped out of the deletions, so here it occurs only as a known record.
    journal.setKnownRecords({{name(1), QStringLiteral("known")}});
    journal.setKnownContentDigests({{name(1), QStringLiteral("digest of the text")}});
    EXPECT_EQ(CloudDeletionJournal::decode(journal.encode()), journal);

    // A journal of an older version: names without tags; anything else is dropped.
    const CloudDeletionJournal older = CloudDeletionJournal::decode(
        QByteArray("[\"") + name(1).toLatin1() + "\",\"../etc\",\"" + name(1).toLatin1() + "\"]");
    // Of the three entries "../etc" is no record name and the last repeats the first, which leaves
    // one deletion with an empty tag.
    EXPECT_EQ(older.deletions(), (std::vector<CloudDeletionJournal::Deletion>{{name(1), QString()}}));
}

TEST(CloudEarlierVersionsTest, KeepsTheLatestVersionsOfEachRecordAndReadsBackOnlyWhatIsOne)
{
    CloudEarlierVersions versions;
    const QString name = QStringLiteral("4E0F0B1A-0000-4000-8000-000000000001");
    const QString other = QStringLiteral("4E0F0B1A-0000-4000-8000-000000000002");
    // Two more than fit for one record: versions 0 and 1 fall out and version 2 is the oldest
    // kept.
    const int added = int(CloudEarlierVersions::kMaxPerRecord) + 2;
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE(versions.add(name, QStringLiteral("tag %1").arg(i), QStringLiteral("digest %1").arg(i)));
    // Repeating a version that is already held changes nothing and says so.
    EXPECT_FALSE(versions.add(name, QStringLiteral("tag %1").arg(added - 1), QStringLiteral("digest %1").arg(added - 1)));
    // The bound counts per record, so this version pushes out none of the first record's.
    EXPECT_TRUE(versions.add(other, QStringLiteral("tag"), QStringLiteral("digest")));
    EXPECT_FALSE(versions.contains(name, QStringLiteral("tag 1"), QStringLiteral("digest 1"))) << "the oldest went";
    EXPECT_TRUE(versions.contains(name, QStringLiteral("tag 2"), QStringLiteral("digest 2")));
    // Tag 2 and digest 3 are both on record, but from different versions. Looking them up
    // separately would wrongly find a match.
    EXPECT_FALSE(versions.contains(name, QStringLiteral("tag 2"), QStringLiteral("digest 3")))
        << "the tag and the text of one version";
    EXPECT_EQ(CloudEarlierVersions::decode(versions.encode()), versions);

    // The result tells whether anything was dropped, so the same call again returns false.
    EXPECT_TRUE(versions.keepOnly({other}));
    EXPECT_FALSE(versions.keepOnly({other}));
    EXPECT_FALSE(versions.contains(name, QStringLiteral("tag 2"), QStringLiteral("digest 2")));
    EXPECT_TRUE(versions.contains(other, QStringLiteral("tag"), QStringLiteral("digest")));

    // What is not a version of a record is left out, the rest kept.
    const QByteArray damaged = QByteArray(R"({"../etc":[["t","d"]],")") + name.toLatin1()
                               + R"(":[["t","d"],["t"],[1,"d"],["",""],"x"]})";
    // Only ["t","d"] under the real name survives. "../etc" is no record name, ["t"] is too short,
    // [1,"d"] holds a number, ["",""] is empty and "x" is no pair.
    CloudEarlierVersions expected;
    expected.add(name, QStringLiteral("t"), QStringLiteral("d"));
    EXPECT_EQ(CloudEarlierVersions::decode(damaged), expected);
    // Text that cannot be parsed at all gives an empty set, not an error.
    EXPECT_TRUE(CloudEarlierVersions::decode("[1,2").isEmpty());
}

} // namespace quillet::test

namespace quillet::test {

// A tab deleted on another device while sync was off here goes here too once sync is on again,
// unless it was edited here meanwhile: then the edit wins and the tab comes back there.
TEST(CloudSyncEngineTest, ATabDeletedElsewhereWhileSyncWasOffGoesUnlessItWasEditedHere)
{
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited here meanwhile" : "left alone here");
        Fixture f;
        // A second device on the same server and account, so the two see each other's changes.
        StoreDevice other(f.harness.connect());
        f.device.sync().start();
        other.sync().start();
        const QString tab = f.device.addScratchTab(QStringLiteral("Notes\nshared"));
        // Both sides have to be ready: the other device must hold the tab to delete it, and this
        // one needs the tag to know later that the record had been on the server.
        ASSERT_TRUE(settleUntil({&f.device, &other}, [&] {
            return other.tabs().tab(f.id(tab)) && f.device.sync().recordMetadata().contains(tab);
        }));

        f.device.sync().stop();
        const QString edit = QStringLiteral("Notes\nshared\nedited while sync was off");
        if (edited)
            f.device.tabs().updateContent(f.id(tab), edit);
        other.tabs().closeTab(f.id(tab));
        // Only the other device is run here, so the deletion is on the server before this one
        // starts again.
        ASSERT_TRUE(settleUntil({&other}, [&] { return !f.onServer(tab); }));

        f.device.sync().start();
        // One condition covers both rounds. After an edit, both devices and the server must have
        // the tab; without one, none of the three may. Requiring all at once avoids stopping at a
        // passing state.
        EXPECT_TRUE(settleUntil({&f.device, &other}, [&] {
            return (f.tab(tab) != nullptr) == edited && (other.tabs().tab(f.id(tab)) != nullptr) == edited
                   && f.onServer(tab) == edited;
        }));
        // A failed EXPECT_TRUE does not end the test, so the pointer is checked again before it is
        // used.
        if (edited && other.tabs().tab(f.id(tab))) {
            EXPECT_EQ(other.tabs().tab(f.id(tab))->content, edit);
        }
    }
}

// The sync line says why a change waits for as long as it waits, also while fetches go through.
TEST(CloudSyncEngineTest, TheSyncLineSaysWhyAChangeWaitsUntilItIsSent)
{
    Fixture f;
    const CloudSyncStatus &status = f.device.sync().status();
    f.device.sync().start();
    ASSERT_TRUE(f.settle([&] { return status.lastSync().has_value(); }));

    SyncError refused;
    refused.kind = SyncError::Kind::ServerRejectedRequest;
    refused.message = QStringLiteral("The tables that keep your synced tabs are missing.");
    // Refused long enough for several polls to fetch in between.
    f.backend().failNext(Call::ModifyRecords, refused, 8);
    const QString tab = f.device.addScratchTab(QStringLiteral("waits for the tables"));
    bool toldWhy = false;
    bool clearedWhileWaiting = false;
    // Listens to every change of the status, because a message cleared and set again between two
    // checks of settle would go unseen.
    const QMetaObject::Connection watching = QObject::connect(&status, &CloudSyncStatus::changed, &status, [&] {
        toldWhy = toldWhy || status.lastError() == refused.message;
        // Counts an empty message only after the reason was shown and while the record is still
        // missing on the server, so the rightful clearing after the successful send does not
        // count.
        clearedWhileWaiting = clearedWhileWaiting || (toldWhy && status.lastError().isEmpty() && !f.onServer(tab));
    });
    const int fetches = f.backend().callCount(Call::FetchZoneChanges);
    const bool sent = f.settle([&] { return f.onServer(tab) && status.lastError().isEmpty(); });
    // The lambda refers to locals that are destroyed before the fixture, so it must not be called
    // while the fixture is taken down.
    QObject::disconnect(watching);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(toldWhy);
    // More than one further fetch is required, so that the message is known to have survived
    // repeated successes.
    EXPECT_GT(f.backend().callCount(Call::FetchZoneChanges), fetches + 1) << "fetches went through meanwhile";
    EXPECT_FALSE(clearedWhileWaiting);
}

// A record from the server dated more than a day ahead of this computer's clock is not taken,
// and the log says so rather than calling it malformed.
TEST(CloudSyncEngineTest, ARecordDatedFarAheadIsLoggedAsSuch)
{
    // A fixed time is passed to the readers, so the result does not depend on the clock of the
    // machine running the test.
    const Timestamp now(800000000.0);
    const QString name = QStringLiteral("4E0F0B1A-0000-4000-8000-000000000001");
    // Every field but the date is valid, so a refusal can only come from the date. The clipboard
    // record below is built the same way.
    const auto tab = [&](Timestamp date) {
        return SyncRecord{{CloudSyncEngine::zoneID(), name}, QStringLiteral("ScratchTab"), QString(),
                          {{QStringLiteral("name"), QStringLiteral("n")},
                           {QStringLiteral("content"), QStringLiteral("c")},
                           {QStringLiteral("language"), QStringLiteral("plain")},
                           {QStringLiteral("lastModified"), date}}};
    };
    const auto entry = [&](Timestamp date) {
        return SyncRecord{{CloudSyncEngine::zoneID(), name}, QStringLiteral("ClipboardEntry"), QString(),
                          {{QStringLiteral("text"), QStringLiteral("t")}, {QStringLiteral("timestamp"), date}}};
    };
    // The limit itself is still accepted: exactly kMaxDateAhead passes and one second more is
    // refused.
    const Timestamp dayAhead = now.addingSeconds(CloudSyncEngine::kMaxDateAhead.count());
    const Timestamp further = dayAhead.addingSeconds(1);

    std::optional<LogCapture> log;
    log.emplace("CloudSync");
    const bool tabTaken = CloudSyncEngine::readTabRecord(tab(dayAhead), now).has_value();
    const bool entryTaken = CloudSyncEngine::readClipboardRecord(entry(dayAhead), now).has_value();
    const bool tabRefused = !CloudSyncEngine::readTabRecord(tab(further), now).has_value();
    const bool entryRefused = !CloudSyncEngine::readClipboardRecord(entry(further), now).has_value();
    const QStringList lines = log->lines();
    log.reset();
    EXPECT_TRUE(tabTaken && entryTaken) << "a day ahead is still a clock's error, not a broken one";
    EXPECT_TRUE(tabRefused && entryRefused);
    const QStringList ahead = lines.filter(QStringLiteral("ahead of this computer's clock"));
    // One line for each refused record and none for the two accepted ones, in the order of the
    // calls above.
    ASSERT_EQ(ahead.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(ahead[0].startsWith(QStringLiteral("ScratchTab record ") + name)) << ahead[0].toStdString();
    EXPECT_TRUE(ahead[1].startsWith(QStringLiteral("ClipboardEntry record ") + name)) << ahead[1].toStdString();
    // A date too far ahead has its own message, so it must not also be reported as a damaged
    // record.
    EXPECT_TRUE(lines.filter(QStringLiteral("Malformed")).isEmpty()) << lines.join(u'\n').toStdString();
}

} // namespace quillet::test
