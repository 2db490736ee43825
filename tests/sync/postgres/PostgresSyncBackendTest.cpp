// The PostgreSQL backend against a real server: what only a database shows (its tables made
// once by the first of a role's devices, roles kept apart, texts its text types cannot hold,
// concurrent saves, whose changes wake whom, a server that goes away, rows written by another
// program).
// The behaviour every backend shares is checked by the backend contract suite.
#include "platform/core/Strings.h"
#include "postgres/PostgresTestCluster.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace quillet;
using namespace quillet::test;

namespace {

const QString kZone = QStringLiteral("QuilletData");

SyncRecord tabRecord(const QString &name, const QString &content, const QString &changeTag = {})
{
    SyncRecord record;
    record.id = {kZone, name};
    record.recordType = QStringLiteral("ScratchTab");
    record.changeTag = changeTag;
    record.fields[QStringLiteral("content")] = content;
    return record;
}

class PostgresSyncBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PostgresTestCluster::isAvailable())
            GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    }

    // Saves one record and answers it as the server keeps it now.
    static SyncRecord saveOne(PostgresSyncBackend &backend, const SyncRecord &record)
    {
        const auto result = backend.modifyRecords({record}, {});
        EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
        if (!result.ok() || result.value().savedRecords.size() != 1) {
            ADD_FAILURE() << "the record was not saved";
            return record;
        }
        return result.value().savedRecords.front();
    }

    // Every change of the zone since the token, fetched in pages.
    static SyncZoneChanges fetchAll(PostgresSyncBackend &backend, const SyncChangeToken &since = {}, int limit = 100)
    {
        SyncZoneChanges all;
        all.token = since;
        for (bool more = true; more;) {
            const auto page = backend.fetchZoneChanges(kZone, all.token, limit);
            if (!page.ok()) {
                ADD_FAILURE() << page.error().message.toStdString();
                return all;
            }
            all.modifications.insert(all.modifications.end(), page.value().modifications.begin(),
                                     page.value().modifications.end());
            all.deletions.insert(all.deletions.end(), page.value().deletions.begin(), page.value().deletions.end());
            all.token = page.value().token;
            more = page.value().moreComing;
        }
        return all;
    }

    PostgresTestCluster cluster;
};

TEST_F(PostgresSyncBackendTest, devicesStartingTogetherOnAnEmptyDatabaseAllGetTheTables)
{
    // Several first connections at once make the tables once; the losers of the race meet the
    // catalogue's unique index and must look again rather than fail.
    constexpr int kDevices = 6;
    std::atomic<int> ready = 0;
    std::vector<std::thread> devices;
    std::vector<QString> failures(kDevices);
    for (int i = 0; i < kDevices; ++i) {
        devices.emplace_back([&, i] {
            PostgresSyncBackend backend;
            ++ready;
            while (ready < kDevices)
                std::this_thread::yield();
            const SyncStatus saved = backend.saveZone(kZone);
            if (!saved.ok())
                failures[i] = saved.error().message;
        });
    }
    for (std::thread &device : devices)
        device.join();
    for (int i = 0; i < kDevices; ++i)
        EXPECT_EQ(failures[i], QString()) << "device " << i;

    PostgresSyncBackend later;
    ASSERT_TRUE(later.saveZone(kZone).ok());
    EXPECT_EQ(saveOne(later, tabRecord(QStringLiteral("A"), QStringLiteral("x"))).id.recordName, QStringLiteral("A"));
}

TEST_F(PostgresSyncBackendTest, eachRoleIsAnAccountOfItsOwn)
{
    PostgresSyncBackend owner;
    ASSERT_TRUE(owner.saveZone(kZone).ok());
    saveOne(owner, tabRecord(QStringLiteral("A"), QStringLiteral("the owner's text")));
    const SyncChangeToken ownerToken = fetchAll(owner).token;

    // Another role makes a schema of its own.
    const QString other = cluster.makeRole();
    cluster.useRole(other);
    PostgresSyncBackend second;
    PostgresSyncAccount account(second);
    const auto identity = account.identity();
    ASSERT_TRUE(identity.ok()) << identity.error().message.toStdString();
    EXPECT_EQ(identity.value(), other);

    EXPECT_EQ(second.fetchZoneChanges(kZone, {}, 10).error().kind, SyncError::Kind::ZoneNotFound);
    ASSERT_TRUE(second.saveZone(kZone).ok());
    EXPECT_TRUE(fetchAll(second).modifications.empty());
    EXPECT_EQ(second.fetchZoneChanges(kZone, ownerToken, 10).error().kind, SyncError::Kind::ChangeTokenExpired);
    // The same record name is another record for another account.
    saveOne(second, tabRecord(QStringLiteral("A"), QStringLiteral("the other's text")));
    const auto ownerView = fetchAll(owner).modifications;
    ASSERT_EQ(ownerView.size(), 1u);
    EXPECT_EQ(*ownerView.front().string(QStringLiteral("content")), QStringLiteral("the owner's text"));
}

TEST_F(PostgresSyncBackendTest, theAccountFollowsTheServiceEntry)
{
    PostgresSyncBackend backend;
    PostgresSyncAccount account(backend);
    std::atomic<int> changes = 0;
    account.setChangeHandler([&] { ++changes; });
    ASSERT_EQ(account.identity().value(), cluster.owner());

    // Another role in the entry, noticed when the connection is made again.
    const QString other = cluster.makeRole();
    cluster.useRole(other);
    cluster.admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1::text",
                  {cluster.owner().toUtf8()});
    EXPECT_FALSE(backend.saveZone(kZone).ok()); // the broken connection
    EXPECT_EQ(account.identity().value(), other);
    EXPECT_EQ(changes, 1);

    // No entry at all: signed out, and every call says so.
    cluster.removeService();
    cluster.admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1::text", {other.toUtf8()});
    backend.saveZone(kZone);
    const auto signedOut = account.identity();
    ASSERT_TRUE(signedOut.ok());
    EXPECT_EQ(signedOut.value(), QString());
    EXPECT_EQ(backend.saveZone(kZone).error().kind, SyncError::Kind::NotAuthenticated);
    EXPECT_EQ(changes, 2);
}

TEST_F(PostgresSyncBackendTest, textsThatTextColumnsCannotHoldArriveWhole)
{
    // PostgreSQL's text types refuse the NUL character, which a tab may hold all the same.
    const QString withNul = QStringLiteral("a").append(QChar(0)).append(QStringLiteral("b"));
    const QString texts[] = {withNul, QString(1, QChar(0)), QString(100 * 1024, u'\u00e4') + withNul};
    PostgresSyncBackend sender;
    PostgresSyncBackend receiver;
    ASSERT_TRUE(sender.saveZone(kZone).ok());
    for (std::size_t i = 0; i < std::size(texts); ++i)
        saveOne(sender, tabRecord(QString::number(i), texts[i]));
    const auto received = fetchAll(receiver).modifications;
    ASSERT_EQ(received.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(*received[i].string(QStringLiteral("content")), texts[i]) << i;
}

TEST_F(PostgresSyncBackendTest, concurrentSavesOfOneVersionLetExactlyOneWin)
{
    PostgresSyncBackend first;
    ASSERT_TRUE(first.saveZone(kZone).ok());
    const SyncRecord base = saveOne(first, tabRecord(QStringLiteral("A"), QStringLiteral("base")));

    constexpr int kDevices = 6;
    std::atomic<int> ready = 0;
    std::vector<std::thread> devices;
    std::vector<int> outcome(kDevices, -1); // 1 saved, 0 told of the server's change
    for (int i = 0; i < kDevices; ++i) {
        devices.emplace_back([&, i] {
            PostgresSyncBackend backend;
            backend.saveZone(kZone); // connects before the race
            ++ready;
            while (ready < kDevices)
                std::this_thread::yield();
            const auto result =
                backend.modifyRecords({tabRecord(QStringLiteral("A"), QString::number(i), base.changeTag)}, {});
            if (result.ok() && result.value().savedRecords.size() == 1)
                outcome[i] = 1;
            else if (result.ok() && result.value().failedSaves.size() == 1
                     && result.value().failedSaves.front().error.kind == SyncError::Kind::ServerRecordChanged)
                outcome[i] = 0;
        });
    }
    for (std::thread &device : devices)
        device.join();
    EXPECT_EQ(std::count(outcome.begin(), outcome.end(), 1), 1);
    EXPECT_EQ(std::count(outcome.begin(), outcome.end(), 0), kDevices - 1);
    const auto changes = fetchAll(first).modifications;
    ASSERT_EQ(changes.size(), 1u);
    const int winner = int(std::find(outcome.begin(), outcome.end(), 1) - outcome.begin());
    EXPECT_EQ(*changes.front().string(QStringLiteral("content")), QString::number(winner));
}

TEST_F(PostgresSyncBackendTest, aChangeElsewhereWakesTheListenerAndItsOwnDoesNot)
{
    PostgresSyncBackend listener;
    PostgresSyncBackend other;
    ASSERT_TRUE(listener.saveZone(kZone).ok());
    int wakes = 0;
    listener.setRemoteChangeHandler([&] { ++wakes; });

    saveOne(listener, tabRecord(QStringLiteral("mine"), QStringLiteral("x")));
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(wakes, 0);

    saveOne(other, tabRecord(QStringLiteral("theirs"), QStringLiteral("y")));
    EXPECT_TRUE(waitUntil([&] { return wakes >= 1; }));

    // Another account's changes are none of this one's business.
    cluster.useRole(cluster.makeRole());
    PostgresSyncBackend stranger;
    ASSERT_TRUE(stranger.saveZone(kZone).ok());
    const int before = wakes;
    saveOne(stranger, tabRecord(QStringLiteral("foreign"), QStringLiteral("z")));
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(wakes, before);
}

TEST_F(PostgresSyncBackendTest, aChangeElsewhereDuringACallStillWakesTheListener)
{
    PostgresSyncBackend listener;
    ASSERT_TRUE(listener.saveZone(kZone).ok());
    int wakes = 0;
    listener.setRemoteChangeHandler([&] { ++wakes; });

    // The listener's next call waits for a lock; meanwhile another device saves, and the
    // notification reaches the listener's connection together with its call's answer.
    cluster.admin("BEGIN");
    cluster.admin("SELECT 1 FROM accounts FOR UPDATE");
    std::thread other([&] {
        QThread::msleep(300);
        PostgresSyncBackend device;
        device.modifyRecords({tabRecord(QStringLiteral("theirs"), QStringLiteral("y"))}, {});
        QThread::msleep(100);
        cluster.admin("ROLLBACK");
    });
    EXPECT_TRUE(listener.saveZone(QStringLiteral("Another")).ok());
    other.join();
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_GE(wakes, 1);
}

TEST_F(PostgresSyncBackendTest, noCallWaitsLongerThanAllowedForAServerThatDoesNotAnswer)
{
    using namespace std::chrono_literals;
    // A server that accepts connections and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    struct Case
    {
        const char *label;
        bool silentServer; // else a statement waits for a lock held elsewhere
        bool stopMidway;
        SyncError::Kind expected;
    };
    const Case cases[] = {
        {"connecting to a silent server runs out of time", true, false, SyncError::Kind::NetworkUnavailable},
        {"connecting to a silent server is given up", true, true, SyncError::Kind::OperationCancelled},
        {"a statement that gets no answer runs out of time", false, false, SyncError::Kind::NetworkFailure},
        {"a statement that gets no answer is given up", false, true, SyncError::Kind::OperationCancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto finder = [&]() -> std::optional<PostgresService> {
            PostgresService::Environment environment = PostgresService::Environment::current();
            if (!c.silentServer)
                return PostgresService::find(environment);
            const QString path = qEnvironmentVariable("PGSERVICEFILE") + QStringLiteral(".silent");
            writeFile(path, QStringLiteral("[quillet]\nhost=127.0.0.1\nport=%1\ndbname=x\nuser=x\n")
                                .arg(silent.serverPort())
                                .toUtf8());
            environment.serviceFile = path;
            qputenv("PGSERVICEFILE", path.toUtf8());
            auto service = PostgresService::find(environment);
            return service;
        };
        const QByteArray serviceFile = qgetenv("PGSERVICEFILE");
        // Stopping is meant for quitting, long before anything would run out of time.
        PostgresSyncBackend backend(finder, c.stopMidway ? 60s : 500ms, c.stopMidway ? 60s : 500ms);
        if (!c.silentServer) {
            ASSERT_TRUE(backend.saveZone(kZone).ok());
            cluster.admin("BEGIN");
            cluster.admin("LOCK TABLE accounts IN ACCESS EXCLUSIVE MODE");
        }
        std::thread quitting;
        if (c.stopMidway)
            quitting = std::thread([&] {
                QThread::msleep(300);
                backend.stopWaiting();
            });
        QElapsedTimer clock;
        clock.start();
        const SyncStatus result = backend.saveZone(QStringLiteral("Another"));
        const qint64 waited = clock.elapsed();
        if (quitting.joinable())
            quitting.join();
        if (!c.silentServer)
            cluster.admin("ROLLBACK");
        qputenv("PGSERVICEFILE", serviceFile);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.expected) << result.error().message.toStdString();
        EXPECT_TRUE(result.error().isTransient());
        EXPECT_LT(waited, 5000);
        if (c.stopMidway) {
            // Everything after the stop ends at once.
            clock.restart();
            EXPECT_EQ(backend.saveZone(kZone).error().kind, SyncError::Kind::OperationCancelled);
            EXPECT_LT(clock.elapsed(), 100);
        } else if (!c.silentServer) {
            // The connection given up on is replaced by a new one.
            EXPECT_TRUE(backend.saveZone(QStringLiteral("Another")).ok());
        }
    }
}

TEST_F(PostgresSyncBackendTest, aServerThatGoesAwayGivesTransientErrorsAndIsFoundAgain)
{
    PostgresSyncBackend backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    int wakes = 0;
    backend.setRemoteChangeHandler([&] { ++wakes; });

    PostgresTestCluster::stopServer();
    // The broken link wakes the engine, whose fetch then fails and is retried later.
    EXPECT_TRUE(waitUntil([&] { return wakes >= 1; }));
    const auto whileDown = backend.modifyRecords({tabRecord(QStringLiteral("A"), QStringLiteral("x"))}, {});
    ASSERT_FALSE(whileDown.ok());
    EXPECT_TRUE(whileDown.error().isTransient()) << whileDown.error().code();
    EXPECT_FALSE(whileDown.error().message.isEmpty());

    PostgresTestCluster::startServer();
    const int before = wakes;
    const SyncRecord saved = saveOne(backend, tabRecord(QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_FALSE(saved.changeTag.isEmpty());
    // Listening again, and told to fetch what may have changed while it was away.
    EXPECT_GT(wakes, before);
    const int afterReconnect = wakes;
    PostgresSyncBackend other;
    saveOne(other, tabRecord(QStringLiteral("B"), QStringLiteral("y")));
    EXPECT_TRUE(waitUntil([&] { return wakes > afterReconnect; }));
}

// The settings' sync line shows a failure as one sentence saying what is wrong and what to do;
// what the server said, which may quote a statement, goes to the log.
TEST_F(PostgresSyncBackendTest, aFailureReachesTheUserAsASentenceAndTheLogAsTheServerSaidIt)
{
    ASSERT_TRUE(PostgresSyncBackend().saveZone(kZone).ok());
    // The names are made of letters and digits by the cluster.
    const QString owner = cluster.owner();
    const QString schema = PostgresTestCluster::schemaOf(owner);
    const auto run = [&](const QString &sql) { cluster.admin(sql.toUtf8().constData()); };
    const auto forOwner = [&](const char *setting) {
        return [&, setting] { run(QStringLiteral("ALTER ROLE %1 SET %2").arg(owner, QLatin1String(setting))); };
    };
    const auto save = [](PostgresSyncBackend &backend) {
        const auto result = backend.modifyRecords({tabRecord(QStringLiteral("A"), QStringLiteral("x"))}, {});
        return result.ok() ? SyncError() : result.error();
    };
    const auto fetch = [](PostgresSyncBackend &backend) {
        const auto result = backend.fetchDatabaseChanges({});
        return result.ok() ? SyncError() : result.error();
    };
    const auto holdZones = [&] {
        run(QStringLiteral("BEGIN"));
        run(QStringLiteral("LOCK TABLE zones IN EXCLUSIVE MODE"));
    };
    struct Case
    {
        const char *label;
        const char *sentence;
        const char *serverSaid;
        std::function<void()> before;    // before the device connects
        std::function<void()> meanwhile; // once it is connected
        std::function<SyncError(PostgresSyncBackend &)> call;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"the schema renamed while connected", "sync.error.tables_missing", "relation \"accounts\" does not exist", {},
         [&] { run(QStringLiteral("ALTER SCHEMA %1 RENAME TO %1_away").arg(schema)); }, fetch,
         [&] { run(QStringLiteral("ALTER SCHEMA %1_away RENAME TO %1").arg(schema)); }},
        {"a lock held past the role's lock time-out", "sync.error.locked", "lock timeout", forOwner("lock_timeout = '300ms'"),
         holdZones, save,
         [&] {
             run(QStringLiteral("ROLLBACK"));
             forOwner("lock_timeout TO DEFAULT")();
         }},
        {"a statement time-out set on the server", "sync.error.cancelled", "statement timeout",
         forOwner("statement_timeout = '300ms'"), holdZones, save,
         [&] {
             run(QStringLiteral("ROLLBACK"));
             forOwner("statement_timeout TO DEFAULT")();
         }},
        {"a read-only server", "sync.error.read_only", "read-only transaction", forOwner("default_transaction_read_only = on"),
         {}, fetch, forOwner("default_transaction_read_only TO DEFAULT")},
        {"the server stopped", "sync.error.cannot_connect", "", [] { PostgresTestCluster::stopServer(); }, {}, fetch,
         [] { PostgresTestCluster::startServer(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.before)
            c.before();
        PostgresSyncBackend backend;
        if (c.meanwhile) {
            ASSERT_TRUE(backend.role().ok());
            c.meanwhile();
        }
        const SyncError error = c.call(backend);
        c.after();
        EXPECT_EQ(error.message.toStdString(), Strings::text(c.sentence).toStdString()) << error.detail.toStdString();
        EXPECT_FALSE(error.detail.isEmpty());
        EXPECT_TRUE(error.detail.contains(QLatin1String(c.serverSaid))) << error.detail.toStdString();
    }
    // Every case was undone: the device works as before.
    EXPECT_TRUE(PostgresSyncBackend().modifyRecords({tabRecord(QStringLiteral("B"), QStringLiteral("y"))}, {}).ok());
}

TEST_F(PostgresSyncBackendTest, noServerAtTheStartIsATransientErrorUntilItComes)
{
    PostgresTestCluster::stopServer();
    PostgresSyncBackend backend;
    PostgresSyncAccount account(backend);
    const auto identity = account.identity();
    ASSERT_FALSE(identity.ok());
    EXPECT_EQ(identity.error().kind, SyncError::Kind::NetworkUnavailable);
    EXPECT_TRUE(identity.error().isTransient());
    EXPECT_EQ(backend.saveZone(kZone).error().kind, SyncError::Kind::NetworkUnavailable);

    PostgresTestCluster::startServer();
    EXPECT_EQ(account.identity().value(), cluster.owner());
    EXPECT_TRUE(backend.saveZone(kZone).ok());
}

TEST_F(PostgresSyncBackendTest, rowsWrittenByAnotherProgramAreReadWithoutHarm)
{
    PostgresSyncBackend backend;
    ASSERT_TRUE(backend.saveZone(kZone).ok());
    struct Hostile
    {
        const char *name;
        const char *fields; // SQL that yields the bytea
        std::map<QString, SyncFieldValue> expected;
    };
    const Hostile rows[] = {
        {"not JSON", "'\\xff00'::bytea", {}},
        {"a JSON array", "convert_to('[1,2]', 'UTF8')", {}},
        {"values of the wrong shape",
         "convert_to('{\"content\": 5, \"name\": {\"string\": 7}, \"n\": {\"int64\": \"12x\"},"
         " \"d\": {\"date\": \"yesterday\"}, \"two\": {\"string\": \"a\", \"int64\": \"1\"}, \"ok\": {\"string\": \"kept\"}}', 'UTF8')",
         {{QStringLiteral("ok"), QStringLiteral("kept")}}},
        {"a type nobody knows", "convert_to('{\"x\": {\"blob\": \"AAAA\"}}', 'UTF8')", {}},
        {"larger than any record may be",
         "convert_to('{\"content\": {\"string\": \"' || repeat('x', 70000000) || '\"}}', 'UTF8')", {}},
    };
    // One row far ahead of the zone's change counter, as if it came from another server.
    cluster.admin("INSERT INTO records (owner, zone, name, type, fields, tag, seq)"
                  " VALUES ($1::text, $2::text, 'far ahead', 'ScratchTab', ''::bytea, 'tag', 1000000000)",
                  {cluster.owner().toUtf8(), kZone.toUtf8()});
    for (const Hostile &row : rows) {
        const QByteArray sql = QByteArray("WITH stamp AS (UPDATE zones SET last_seq = last_seq + 1"
                                          " WHERE owner = $1::text AND zone = $2::text RETURNING last_seq)"
                                          " INSERT INTO records (owner, zone, name, type, fields, tag, seq)"
                                          " SELECT $1::text, $2::text, $3::text, 'ScratchTab', ")
                               + row.fields + ", 'tag', last_seq FROM stamp";
        cluster.admin(sql.constData(), {cluster.owner().toUtf8(), kZone.toUtf8(), QByteArray(row.name)});
    }
    const SyncRecord good = saveOne(backend, tabRecord(QStringLiteral("after them"), QStringLiteral("fine")));

    const auto changes = fetchAll(backend);
    ASSERT_EQ(changes.modifications.size(), std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(changes.modifications[i].id.recordName, QString::fromLatin1(rows[i].name));
        EXPECT_EQ(changes.modifications[i].fields, rows[i].expected);
    }
    // A record after them still arrives whole, and a save over one of them is refused as usual.
    EXPECT_EQ(changes.modifications.back().fields, good.fields);
    const auto conflict = backend.modifyRecords({tabRecord(QStringLiteral("not JSON"), QStringLiteral("mine"))}, {});
    ASSERT_TRUE(conflict.ok());
    ASSERT_EQ(conflict.value().failedSaves.size(), 1u);
    EXPECT_EQ(conflict.value().failedSaves.front().error.kind, SyncError::Kind::ServerRecordChanged);
    EXPECT_TRUE(conflict.value().failedSaves.front().error.serverRecord->fields.empty());

    // The row far ahead never carried the token past the saves that came after it.
    const SyncRecord later = saveOne(backend, tabRecord(QStringLiteral("later"), QStringLiteral("still seen")));
    const auto since = fetchAll(backend, changes.token).modifications;
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since.front().fields, later.fields);
}

// A clipboard history trimmed to its limit deletes thousands of records at once: they take a
// few statements, not one each, and each deletion is still answered on its own.
TEST_F(PostgresSyncBackendTest, thousandsOfDeletionsTakeAFewStatementsAndEachIsAnsweredOnItsOwn)
{
    constexpr int kRecords = 5000;
    {
        PostgresSyncBackend first;
        ASSERT_TRUE(first.saveZone(kZone).ok());
    }
    // Saved by devices earlier: "r1" ... with the tags "t1" ...
    cluster.admin("INSERT INTO records (owner, zone, name, type, fields, tag, seq)"
                  " SELECT $1::text, $2::text, 'r' || n, 'ClipboardEntry', ''::bytea, 't' || n, n"
                  " FROM generate_series(1, $3::int) n",
                  {cluster.owner().toUtf8(), kZone.toUtf8(), QByteArray::number(kRecords + 1)});
    cluster.admin("UPDATE zones SET last_seq = $3::int WHERE owner = $1::text AND zone = $2::text",
                  {cluster.owner().toUtf8(), kZone.toUtf8(), QByteArray::number(kRecords + 1)});
    PostgresSyncBackend backend;
    const SyncRecord edited = saveOne(backend, tabRecord(QStringLiteral("edited elsewhere"), QStringLiteral("v1")));
    const SyncChangeToken before = fetchAll(backend).token;

    std::vector<SyncRecordDeletion> deletions;
    for (int n = 1; n <= kRecords; ++n)
        deletions.push_back({{kZone, QStringLiteral("r%1").arg(n)}, QStringLiteral("t%1").arg(n)});
    // Changed since this device saw it; never on the server; whatever version the server holds.
    deletions.push_back({edited.id, QStringLiteral("a tag of long ago")});
    deletions.push_back({{kZone, QStringLiteral("never there")}, QStringLiteral("some tag")});
    deletions.push_back({{kZone, QStringLiteral("r%1").arg(kRecords + 1)}, QString()});

    // What the server counts for this database, read from another one: a connection hands it
    // its counts when it ends.
    QString failure;
    auto observer = PostgresConnection::open({{"dbname", "postgres"}}, {}, &failure);
    ASSERT_TRUE(observer) << failure.toStdString();
    const auto transactions = [&] {
        observer->exec("SELECT pg_stat_clear_snapshot()");
        return observer->exec("SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = $1::text",
                              {cluster.database().toUtf8()})
            .int64(0, 0);
    };
    const auto devicesConnected = [&] {
        return observer->exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Quillet'"
                              " AND datname = $1::text",
                              {cluster.database().toUtf8()})
            .int64(0, 0);
    };
    const qint64 baseline = transactions();
    std::optional<SyncResult<SyncModifyResult>> result;
    {
        PostgresSyncBackend device;
        result = device.modifyRecords({}, deletions);
    }
    ASSERT_TRUE(waitUntil([&] { return devicesConnected() == 1; }));
    // Connecting takes about ten statements.
    EXPECT_LT(transactions() - baseline, 30) << "statements for " << kRecords << " deletions";

    ASSERT_TRUE(result->ok()) << result->error().message.toStdString();
    const SyncModifyResult &answer = result->value();
    ASSERT_EQ(answer.failedDeletions.size(), 1u);
    EXPECT_EQ(answer.failedDeletions.front().id, edited.id);
    EXPECT_EQ(answer.failedDeletions.front().error.kind, SyncError::Kind::ServerRecordChanged);
    EXPECT_EQ(answer.failedDeletions.front().error.serverRecord->changeTag, edited.changeTag);
    EXPECT_EQ(answer.deletedRecordIDs.size(), std::size_t(kRecords) + 2);
    const SyncZoneChanges since = fetchAll(backend, before, 1000);
    EXPECT_TRUE(since.modifications.empty());
    EXPECT_EQ(since.deletions.size(), std::size_t(kRecords) + 1) << "each deletion is a change of its own";
}

} // namespace
