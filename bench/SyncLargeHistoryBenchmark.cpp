// A clipboard history of 100,000 texts with sync on, against a PostgreSQL server on this machine,
// with the application's stores and sync stack on real time (bench/run-large-history.sh runs it
// in a throw-away cluster, interleaved with a reference build):
// - where:0, on the server: a new device fetches 100,000 clipboard texts that other devices left;
// - where:1, local: the device's history file holds 100,000 texts (written by an older version),
//   all of them on the server already; the first copy trims the history to its 1,000 entries,
//   which deletes the other 99,001 on the server;
// - where:2, left by an older version: the history file holds 100,000 texts that were never
//   synced (no sync files beside it), so sync uploads them, and the first copy trims them.
// Two seconds after sync starts, another application copies a text. Counters:
// - stall_max_ms: the longest the main thread's event loop went unanswered, from the start of
//   sync (which the editor starts once its window is up) until everything is fetched and sent
//   (or the time limit passed);
// - first_copy_saved_ms: from that copy until the history file holds it (the save waits a second
//   for further copies, as always, so a second is the least);
// - quit_ms: from the quit (as at SIGTERM) until everything is saved and the sync stack is gone;
// - sync_s: until everything is fetched and sent; finished is 1 when that was within the limit
//   (QUILLET_HISTORY_LIMIT_SECONDS, 300);
// - server_transactions: the statements and transactions that the device's connections ran;
// - deletion_calls: the calls that sent deletions, and deletions_sent.
#include "BenchmarkMain.h"
#include "StallMonitor.h"
#include "postgres/PostgresTestCluster.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace quillet;
using namespace quillet::test;

namespace {

constexpr int kEntries = 100'000;
const QString kZone = QStringLiteral("QuilletData");
const QString kCopied = QStringLiteral("the first copy after the start");

// The backend of the device, counting the deletions it is asked to send.
class CountingBackend final : public SyncBackend
{
public:
    SyncStatus saveZone(const QString &zoneName) override { return inner.saveZone(zoneName); }
    SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions) override
    {
        if (!deletions.empty()) {
            ++deletionCalls;
            deletionsSent += qint64(deletions.size());
        }
        return inner.modifyRecords(saves, deletions);
    }
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) override
    {
        return inner.fetchDatabaseChanges(since);
    }
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since, int limit) override
    {
        return inner.fetchZoneChanges(zoneName, since, limit);
    }
    void setRemoteChangeHandler(std::function<void()> handler) override { inner.setRemoteChangeHandler(std::move(handler)); }

    PostgresSyncBackend inner;
    std::atomic<qint64> deletionCalls{0};
    std::atomic<qint64> deletionsSent{0};
};

// The id of the n-th text: the same on the server and in the history file.
QString recordNameOf(int n)
{
    const QByteArray digest = QCryptographicHash::hash("entry " + QByteArray::number(n), QCryptographicHash::Md5);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces).toUpper();
}

Timestamp timestampOf(int n)
{
    return Timestamp(700000000.0 - n);
}

// 100,000 clipboard texts in the zone, as devices would have saved them: newest first by n,
// each with the change tag "t<n>".
void putTextsOnTheServer(PostgresTestCluster &cluster)
{
    cluster.admin("INSERT INTO records (owner, zone, name, type, fields, tag, seq)"
                  " SELECT $1::text, $2::text,"
                  "  upper(md5('entry ' || n)::uuid::text), 'ClipboardEntry',"
                  "  convert_to(json_build_object('text', json_build_object('string', 'copy ' || n),"
                  "   'timestamp', json_build_object('date', 700000000 - n))::text, 'UTF8'),"
                  "  't' || n, (SELECT last_seq FROM zones WHERE owner = $1::text AND zone = $2::text) + n"
                  " FROM generate_series(1, $3::int) n",
                  {cluster.owner().toUtf8(), kZone.toUtf8(), QByteArray::number(kEntries)});
    cluster.admin("UPDATE zones SET last_seq = last_seq + $3::int WHERE owner = $1::text AND zone = $2::text",
                  {cluster.owner().toUtf8(), kZone.toUtf8(), QByteArray::number(kEntries)});
}

// The history file of an older version that never synced: the same texts, and no sync files.
void writeOlderHistory(const QString &folder)
{
    QList<ClipboardEntry> history;
    for (int n = 1; n <= kEntries; ++n)
        history.append(
            ClipboardEntry::makeText(QStringLiteral("copy %1").arg(n), timestampOf(n), QUuid::fromString(recordNameOf(n))));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/clipboard.json"), ClipboardEntry::encodeList(history));
}

// The files of a device that synced those texts before, and keeps them in its history.
void writeSyncedHistory(PostgresTestCluster &cluster, const QString &folder, UserDefaults &defaults)
{
    QList<ClipboardEntry> history;
    QHash<QString, QByteArray> metadata;
    for (int n = 1; n <= kEntries; ++n) {
        const QString name = recordNameOf(n);
        history.append(ClipboardEntry::makeText(QStringLiteral("copy %1").arg(n), timestampOf(n), QUuid::fromString(name)));
        metadata.insert(name, QStringLiteral(R"({"recordType":"ClipboardEntry","changeTag":"t%1"})").arg(n).toUtf8());
    }
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/clipboard.json"), ClipboardEntry::encodeList(history));
    writeFile(folder + QStringLiteral("/cloud-record-metadata.json"), CloudSyncEngine::encodeRecordMetadata(metadata));
    const PostgresResult tokens = cluster.admin(
        "SELECT a.incarnation::text || ':' || a.last_seq, z.incarnation::text || ':' || z.last_seq"
        " FROM accounts a JOIN zones z ON z.owner = a.owner WHERE a.owner = $1::text AND z.zone = $2::text",
        {cluster.owner().toUtf8(), kZone.toUtf8()});
    SyncEngineState state;
    state.accountIdentity = cluster.owner();
    state.databaseToken = tokens.bytes(0, 0);
    state.zoneTokens[kZone] = tokens.bytes(0, 1);
    writeFile(folder + QStringLiteral("/cloud-sync-state.data"), state.serialized());
    defaults.setInteger(QStringLiteral("cloudSyncVersion"), CloudSyncEngine::kSyncVersion);
}

// What the device's connections ran, once they have ended: the server counts each statement
// outside a transaction as one.
qint64 transactionsSoFar(PostgresTestCluster &cluster)
{
    cluster.admin("SELECT pg_stat_clear_snapshot()");
    return cluster.admin("SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = current_database()")
        .int64(0, 0);
}

// Watches the history file from a thread of its own, so that a busy main thread does not delay
// the moment it is seen.
class FileWatch final : public QThread
{
public:
    FileWatch(QString path, QString wanted) : m_path(std::move(path)), m_wanted(std::move(wanted).toUtf8()) {}
    ~FileWatch() override
    {
        m_stop = true;
        wait();
    }
    // Milliseconds since the clock started when the file first held the text; -1 until then.
    qint64 seenAt() const { return m_seenAt; }
    QElapsedTimer clock;

private:
    void run() override
    {
        QDateTime last;
        while (!m_stop && m_seenAt < 0) {
            const QFileInfo info(m_path);
            if (info.exists() && info.lastModified() != last) {
                last = info.lastModified();
                QFile file(m_path);
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(m_wanted))
                    m_seenAt = clock.elapsed();
            }
            QThread::msleep(2);
        }
    }

    QString m_path;
    QByteArray m_wanted;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_seenAt{-1};
};

// Hands every call to the counting backend, which it keeps alive beyond the stack.
class ForwardingBackend final : public SyncBackend
{
public:
    explicit ForwardingBackend(std::shared_ptr<CountingBackend> target) : m_target(std::move(target)) {}
    SyncStatus saveZone(const QString &zoneName) override { return m_target->saveZone(zoneName); }
    SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions) override
    {
        return m_target->modifyRecords(saves, deletions);
    }
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) override
    {
        return m_target->fetchDatabaseChanges(since);
    }
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since, int limit) override
    {
        return m_target->fetchZoneChanges(zoneName, since, limit);
    }
    void setRemoteChangeHandler(std::function<void()> handler) override { m_target->setRemoteChangeHandler(std::move(handler)); }

private:
    std::shared_ptr<CountingBackend> m_target;
};

// The application's stores and sync stack in a folder of their own, on real time.
struct Device
{
    Device()
        : paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")),
                dir.filePath(QStringLiteral("home")))
    {
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        // As on a desktop that announces clipboard changes: a copy is taken at once.
        pasteboard.notifies = true;
    }

    void launch()
    {
        tabs = std::make_unique<TabStore>(TabStore::Dependencies{paths, Scheduler::main(), Clock::system(), defaults,
                                                                 notifications, forwarder, detection, alerts,
                                                                 keyValueStore, fileAccess, &sessionQueue});
        clipboard = std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
            paths, Scheduler::main(), Clock::system(), defaults, notifications, forwarder, keyValueStore, pasteboard,
            [] { return QStringLiteral("never"); }, &clipboardQueue});
        stack = std::make_unique<CloudSyncStack>(
            std::make_unique<ForwardingBackend>(backend), std::make_unique<PostgresSyncAccount>(backend->inner),
            CloudSyncStack::Environment{paths, Scheduler::main(), Clock::system(), defaults, *tabs, *clipboard}, false);
        forwarder.target = &stack->engine();
    }

    // As the application quits: everything saved, then the sync worker stopped.
    void quit()
    {
        backend->inner.stopWaiting();
        stack->engine().saveRecordMetadataNow();
        clipboard->stopMonitoring();
        clipboard->saveNow();
        tabs->saveSession();
        forwarder.target = nullptr;
        stack.reset();
        clipboard.reset();
        tabs.reset();
    }

    bool isIdle() const
    {
        const SyncEngine *engine = stack->engine().syncEngine();
        return engine && engine->isIdle() && !engine->state().hasPendingChanges();
    }

    QTemporaryDir dir;
    AppPaths paths;
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakeLanguageDetection detection;
    FakeAlerts alerts;
    FakeKeyValueStore keyValueStore;
    FakeFileAccess fileAccess;
    FakePasteboard pasteboard;
    StoreDevice::Forwarder forwarder;
    SerialQueue sessionQueue{QStringLiteral("Bench.Session")};
    SerialQueue clipboardQueue{QStringLiteral("Bench.ClipboardSave")};
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::unique_ptr<TabStore> tabs;
    std::unique_ptr<ClipboardStore> clipboard;
    std::unique_ptr<CloudSyncStack> stack;
};

int limitSeconds()
{
    const int set = qEnvironmentVariableIntValue("QUILLET_HISTORY_LIMIT_SECONDS");
    return set > 0 ? set : 300;
}

void BM_LargeClipboardHistory(benchmark::State &state)
{
    if (!PostgresTestCluster::isAvailable()) {
        state.SkipWithError(PostgresTestCluster::kUnavailable);
        return;
    }
    const int where = int(state.range(0));
    for (auto _ : state) {
        PostgresTestCluster cluster;
        {
            // The role's schema and zone, as its first device made them.
            PostgresSyncBackend first;
            if (!first.saveZone(kZone).ok()) {
                state.SkipWithError("the sync schema could not be made");
                return;
            }
        }
        if (where != 2)
            putTextsOnTheServer(cluster);
        Device device;
        if (where == 1)
            writeSyncedHistory(cluster, device.paths.applicationSupportDirectory(), device.defaults);
        else if (where == 2)
            writeOlderHistory(device.paths.applicationSupportDirectory());
        const qint64 transactionsBefore = transactionsSoFar(cluster);

        QElapsedTimer launching;
        launching.start();
        device.launch();
        device.clipboard->startMonitoring();
        const double launchMs = double(launching.nsecsElapsed()) / 1e6;

        bench::StallMonitor stalls(10);
        QElapsedTimer clock;
        stalls.start();
        clock.start();
        device.stack->engine().start();

        FileWatch watch(device.clipboard->storagePath(), kCopied);
        constexpr qint64 kCopyAtMs = 2000;
        watch.clock = clock;
        watch.start();
        bool copied = false;
        qint64 copiedAtMs = -1;
        const qint64 limitMs = qint64(limitSeconds()) * 1000;
        qint64 syncedAtMs = -1;
        while (clock.elapsed() < limitMs) {
            if (!copied && clock.elapsed() >= kCopyAtMs) {
                copiedAtMs = clock.elapsed();
                device.pasteboard.copyText(kCopied);
                copied = true;
            }
            const bool taken = copied && !device.clipboard->entries().isEmpty()
                               && device.clipboard->entries().first().text == kCopied;
            if (taken && syncedAtMs < 0 && device.isIdle())
                syncedAtMs = clock.elapsed();
            if (syncedAtMs >= 0 && watch.seenAt() >= 0)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        const qint64 longestStall = stalls.stop();

        QElapsedTimer quitting;
        quitting.start();
        device.quit();
        const double quitMs = double(quitting.nsecsElapsed()) / 1e6;
        waitUntil([&] {
            return cluster.admin("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Quillet'").int64(0, 0) == 0;
        });

        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["launch_ms"] = launchMs;
        state.counters["stall_max_ms"] = double(longestStall) / 1e6;
        state.counters["first_copy_saved_ms"] = watch.seenAt() >= 0 ? double(watch.seenAt() - copiedAtMs) : -1.0;
        state.counters["quit_ms"] = quitMs;
        state.counters["sync_s"] = double(syncedAtMs >= 0 ? syncedAtMs : clock.elapsed()) / 1000.0;
        state.counters["finished"] = syncedAtMs >= 0 ? 1 : 0;
        state.counters["server_transactions"] = double(transactionsSoFar(cluster) - transactionsBefore);
        state.counters["deletion_calls"] = double(device.backend->deletionCalls);
        state.counters["deletions_sent"] = double(device.backend->deletionsSent);
    }
}
BENCHMARK(BM_LargeClipboardHistory)->ArgName("where")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
