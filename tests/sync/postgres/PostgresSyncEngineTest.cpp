// The sync engine over PostgreSQL when the server is not there: changes wait, nothing is lost,
// and everything goes once the server is back.
#include "postgres/PostgresTestCluster.h"
#include "support/TestSupport.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/scheduling/SerialQueue.h"
#include "sync/PostgresSyncAccount.h"
#include "sync/PostgresSyncBackend.h"
#include "sync/SyncEngine.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace quillet;
using namespace quillet::test;

namespace {

const QString kZone = QStringLiteral("QuilletData");

// Sends a text record for each pending save, from the texts it holds at send time.
class TextDelegate final : public SyncEngineDelegate
{
public:
    void handleEvent(const SyncEvent &, SyncEngine &) override {}
    std::vector<SyncRecord> nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves, SyncEngine &) override
    {
        std::vector<SyncRecord> records;
        for (const SyncRecordID &id : pendingSaves) {
            SyncRecord record;
            record.id = id;
            record.recordType = QStringLiteral("ScratchTab");
            record.fields[QStringLiteral("content")] = texts.value(id.recordName);
            records.push_back(record);
        }
        return records;
    }

    QHash<QString, QString> texts;
};

class PostgresSyncEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PostgresTestCluster::isAvailable())
            GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    }

    void makeEngine()
    {
        engine = std::make_unique<SyncEngine>(SyncEngine::Configuration{
            backend, account, worker, Scheduler::main(), delegate, std::nullopt, true, Seconds(0.05), Seconds(0.2)});
        QObject::connect(engine.get(), &SyncEngine::syncFailed, engine.get(), [this](const SyncError &error) {
            failures.append(error);
        });
    }

    void queueSave(const QString &name, const QString &text)
    {
        delegate.texts.insert(name, text);
        engine->addPendingRecordChanges({{SyncPendingRecordChange::Kind::Save, {kZone, name}}});
    }

    // The names and texts of the live records on the server, read as its superuser.
    QHash<QString, QString> serverTexts() { return cluster.recordTexts(cluster.owner()); }

    bool pendingIsEmpty() const { return engine->state().pendingRecordChanges().empty(); }

    PostgresTestCluster cluster;
    PostgresSyncBackend backend;
    PostgresSyncAccount account{backend};
    TextDelegate delegate;
    QList<SyncError> failures;
    // Made after the backend and ended before it, so no call runs on a backend that is gone.
    SerialQueue worker{QStringLiteral("Test.CloudSync")};
    std::unique_ptr<SyncEngine> engine;
};

TEST_F(PostgresSyncEngineTest, aServerStoppedInTheMiddleOfASendLosesNothing)
{
    makeEngine();
    engine->addPendingZoneSave(kZone);
    engine->start();
    queueSave(QStringLiteral("first"), QStringLiteral("sent before"));
    ASSERT_TRUE(waitUntil([&] { return serverTexts().contains(QStringLiteral("first")) && pendingIsEmpty(); }));

    // Hold the zone so that the next save waits inside the server, then take the server away.
    cluster.admin("BEGIN");
    cluster.admin("LOCK TABLE zones IN EXCLUSIVE MODE");
    queueSave(QStringLiteral("second"), QStringLiteral("sent during the stop"));
    ASSERT_TRUE(waitUntil([&] {
        return cluster.admin("SELECT 1 FROM pg_stat_activity WHERE application_name = 'Quillet' AND wait_event_type = 'Lock'")
                   .rowCount()
               == 1;
    }));
    PostgresTestCluster::stopServer();
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.front().isTransient()) << failures.front().message.toStdString();
    queueSave(QStringLiteral("third"), QStringLiteral("made while the server is down"));
    processEventsFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(pendingIsEmpty());

    PostgresTestCluster::startServer();
    EXPECT_TRUE(waitUntil([&] { return serverTexts().size() == 3 && pendingIsEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(serverTexts(), (QHash<QString, QString>{{QStringLiteral("first"), QStringLiteral("sent before")},
                                                      {QStringLiteral("second"), QStringLiteral("sent during the stop")},
                                                      {QStringLiteral("third"), QStringLiteral("made while the server is down")}}));
}

TEST_F(PostgresSyncEngineTest, aServerThatRefusesAtTheStartIsJoinedOnceItIsUp)
{
    PostgresTestCluster::stopServer();
    makeEngine();
    engine->addPendingZoneSave(kZone);
    engine->start();
    queueSave(QStringLiteral("early"), QStringLiteral("typed before the server was up"));
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.front().kind, SyncError::Kind::NetworkUnavailable);
    EXPECT_FALSE(engine->isSignedIn());

    PostgresTestCluster::startServer();
    EXPECT_TRUE(waitUntil([&] { return engine->isSignedIn(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntil([&] { return serverTexts().contains(QStringLiteral("early")) && pendingIsEmpty(); }));
}

TEST_F(PostgresSyncEngineTest, aSchemaThatAnotherRoleOwnsIsRefusedWithAMessageForTheUserUntilItIsMended)
{
    const QString other = cluster.makeRole();
    cluster.admin(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2")
                      .arg(PostgresTestCluster::schemaOf(cluster.owner()), other)
                      .toUtf8()
                      .constData());
    makeEngine();
    engine->addPendingZoneSave(kZone);
    engine->start();
    queueSave(QStringLiteral("kept"), QStringLiteral("stays on this device"));
    // What the settings window shows as the reason sync does not work.
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.front().message.contains(QStringLiteral("belongs to role %1").arg(other)))
        << qPrintable(failures.front().message);
    EXPECT_FALSE(engine->isSignedIn());
    EXPECT_FALSE(pendingIsEmpty());

    // Once the administrator gives the empty schema to the role, sync goes on by itself.
    cluster.admin(QStringLiteral("ALTER SCHEMA %1 OWNER TO %2")
                      .arg(PostgresTestCluster::schemaOf(cluster.owner()), cluster.owner())
                      .toUtf8()
                      .constData());
    EXPECT_TRUE(waitUntil([&] { return serverTexts().contains(QStringLiteral("kept")) && pendingIsEmpty(); },
                          std::chrono::seconds(30)));
}

} // namespace
