// Devices with their own tab stores syncing through a real PostgreSQL server that is stopped
// and started, and whose schema an administrator renames: no edit is ever dropped.
#include "postgres/PostgresTestCluster.h"
#include "platform/core/Strings.h"
#include "support/FaultySyncBackend.h"
#include "support/SyncTestDevices.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"

namespace quillet::test {

namespace {

class PostgresDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PostgresTestCluster::isAvailable())
            GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    }

    // A device's connection as the role the service names, whose sends the test can count.
    SyncTestConnection connect(FaultySyncBackend **faulty = nullptr)
    {
        auto backend = std::make_unique<PostgresSyncBackend>();
        auto account = std::make_unique<PostgresSyncAccount>(*backend);
        auto wrapped = std::make_unique<FaultySyncBackend>(std::move(backend));
        if (faulty)
            *faulty = wrapped.get();
        return {std::move(account), std::move(wrapped)};
    }

    static const TabData *tabWithID(StoreDevice &device, const QString &recordName)
    {
        return device.tabs().tab(*CloudSyncEngine::uuidFromRecordName(recordName));
    }

    static bool hasPendingSave(StoreDevice &device, const QString &recordName)
    {
        const SyncEngine *engine = device.sync().syncEngine();
        if (!engine)
            return false;
        const std::vector<SyncPendingRecordChange> pending = engine->state().pendingRecordChanges();
        return std::any_of(pending.begin(), pending.end(), [&](const SyncPendingRecordChange &change) {
            return change.kind == SyncPendingRecordChange::Kind::Save && change.id.recordName == recordName;
        });
    }

    PostgresTestCluster cluster;
};

// Devices a and b share a tab. With the server stopped, a edits it and quits before it could
// send, and b closes it. The server comes back and takes b's deletion; then a starts again, its
// unsent save read back from disk, and first fetches that deletion: the edit must win.
TEST_F(PostgresDevicesTest, anEditMadeOfflineWinsOverADeletionThatReachedTheServerFirst)
{
    StoreDevice a(connect());
    StoreDevice b(connect());
    a.sync().start();
    b.sync().start();
    const QString shared = a.addScratchTab(QStringLiteral("Notes\nshared line"));
    ASSERT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(b, shared) && a.sync().recordMetadata().contains(shared) && b.sync().recordMetadata().contains(shared);
    }));
    const QUuid id = *CloudSyncEngine::uuidFromRecordName(shared);
    const QString edit = QStringLiteral("Notes\nshared line, and a line typed on a while the server was down");

    PostgresTestCluster::stopServer();
    a.scheduler.advance(Seconds(10));
    a.tabs().updateContent(id, edit);
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return a.sync().syncEngine()->isWaitingToRetry() && hasPendingSave(a, shared);
    }));
    a.tabs().saveSession();
    a.shutDown();
    b.tabs().closeTab(id);
    PostgresTestCluster::startServer();
    ASSERT_TRUE(settleUntil({&b}, [&] {
        return !cluster.recordTexts(cluster.owner()).contains(shared) && b.sync().deletionJournal().isEmpty();
    })) << "b's deletion reaches the server first";

    a.launch(connect());
    a.sync().start();
    EXPECT_TRUE(settleUntil({&a, &b}, [&] {
        return tabWithID(a, shared) && tabWithID(b, shared) && tabWithID(b, shared)->content == edit
               && cluster.recordTexts(cluster.owner()).value(shared) == edit;
    }));
    ASSERT_NE(tabWithID(a, shared), nullptr) << "a keeps its edit";
    EXPECT_EQ(tabWithID(a, shared)->content, edit);
}

// The administrator renames the role's schema while Quillet runs, and restores it later. An edit
// made meanwhile is refused by the server; it waits, also across a restart of Quillet, the sync
// line says why in a sentence, and it goes once the schema is back.
TEST_F(PostgresDevicesTest, anEditTheServerRefusesWaitsAcrossARestartAndGoesOnceTheSchemaIsBack)
{
    // Set up as the README tells administrators: the role may not make schemas of its own.
    const QString role = cluster.makeRole(false);
    const QString schema = PostgresTestCluster::schemaOf(role);
    cluster.admin(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(schema, role).toUtf8().constData());
    cluster.useRole(role);
    FaultySyncBackend *faulty = nullptr;
    StoreDevice a(connect(&faulty));
    a.sync().start();
    const QString notes = a.addScratchTab(QStringLiteral("Notes\nfirst line"));
    ASSERT_TRUE(settleUntil({&a}, [&] { return cluster.recordTexts(role).contains(notes); }));
    const QString edit = QStringLiteral("Notes\nfirst line\ntyped while the schema was away");

    cluster.admin(QStringLiteral("ALTER SCHEMA %1 RENAME TO %1_away").arg(schema).toUtf8().constData());
    const int sends = faulty->sendCalls();
    a.tabs().updateContent(*CloudSyncEngine::uuidFromRecordName(notes), edit);
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return faulty->sendCalls() > sends && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes)) << "the refused save stays queued";
    EXPECT_EQ(a.sync().status().lastError().toStdString(), Strings::text("sync.error.tables_missing").toStdString());
    // Tried again after a wait, and refused again.
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return faulty->sendCalls() > sends + 1 && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes));

    a.shutDown();
    a.launch(connect());
    a.sync().start();
    // Without its schema the role cannot even sign in now; the save still waits.
    ASSERT_TRUE(waitUntil([&] {
        a.tick();
        return !a.sync().status().lastError().isEmpty() && a.sync().syncEngine()->isWaitingToRetry();
    }));
    EXPECT_TRUE(hasPendingSave(a, notes));
    EXPECT_NE(cluster.recordTexts(role).value(notes), edit);

    cluster.admin(QStringLiteral("ALTER SCHEMA %1_away RENAME TO %1").arg(schema).toUtf8().constData());
    EXPECT_TRUE(settleUntil({&a}, [&] { return cluster.recordTexts(role).value(notes) == edit && !hasPendingSave(a, notes); }));
    EXPECT_TRUE(a.sync().status().lastError().isEmpty());
}

} // namespace

} // namespace quillet::test
