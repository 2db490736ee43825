// The sync engine over PostgreSQL when the server is not there: changes wait, nothing is lost,
// and everything goes once the server is back.
#include "postgres/PostgresTestCluster.h"
#include "support/TestSupport.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/scheduling/SerialQueue.h"
#include "sync/postgres/PostgresSyncAccount.h"
#include "sync/postgres/PostgresSyncBackend.h"
#include "sync/SyncEngine.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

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

// The schema is looked at again when another device's change is heard of, or when a statement
// fails as one on a schema changed underneath does: given to another role, it stops sync with
// the reason for the user, and nothing is read or written there until it is the role's alone.
TEST_F(PostgresSyncEngineTest, aSchemaGivenToAnotherRoleWhileSyncingStopsSyncWithTheReasonUntilItIsMended)
{
    const QString schema = PostgresTestCluster::schemaOf(cluster.owner());
    const QString other = cluster.makeRole();
    struct Case
    {
        const char *name;
        std::vector<const char *> give, takeBack;
        const char *reason;
        // Noticed at another device's change; else at this device's next save.
        bool byAnotherDevice;
    };
    const Case cases[] = {
        {"its records opened to another role",
         {"GRANT USAGE ON SCHEMA %1 TO %2", "GRANT SELECT ON %1.records TO %2"},
         {"REVOKE SELECT ON %1.records FROM %2", "REVOKE USAGE ON SCHEMA %1 FROM %2"}, "is open to %2", true},
        {"its records given to another role", {"ALTER TABLE %1.records OWNER TO %2"},
         {"ALTER TABLE %1.records OWNER TO %3"}, "table records belongs to role %2", false},
    };
    const auto run = [&](const std::vector<const char *> &statements) {
        for (const char *statement : statements)
            cluster.admin(QString::fromLatin1(statement)
                              .replace(QLatin1String("%1"), schema)
                              .replace(QLatin1String("%2"), other)
                              .replace(QLatin1String("%3"), cluster.owner())
                              .toUtf8()
                              .constData());
    };
    makeEngine();
    engine->addPendingZoneSave(kZone);
    engine->start();
    queueSave(QStringLiteral("first"), QStringLiteral("synced"));
    ASSERT_TRUE(waitUntil([&] { return serverTexts().contains(QStringLiteral("first")) && pendingIsEmpty(); }));
    // Another device of the role, as far as the server can tell.
    QString failure;
    auto otherDevice = PostgresConnection::open(
        {{"dbname", cluster.database().toUtf8()}, {"user", cluster.owner().toUtf8()}}, {}, &failure);
    ASSERT_TRUE(otherDevice) << failure.toStdString();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        run(c.give);
        const QString name = QString::fromLatin1(c.name);
        if (c.byAnotherDevice) {
            const PostgresResult touched =
                otherDevice->exec(QStringLiteral("UPDATE %1.records SET tag = tag").arg(schema).toUtf8().constData());
            ASSERT_TRUE(touched.ok()) << touched.failure().toStdString();
        } else {
            queueSave(QStringLiteral("typed ") + name, QStringLiteral("typed"));
        }
        const QString reason = QString::fromLatin1(c.reason).replace(QLatin1String("%2"), other);
        // What the settings window shows as the reason sync does not work.
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(failures.begin(), failures.end(),
                               [&](const SyncError &error) { return error.message.contains(reason); });
        })) << (failures.isEmpty() ? std::string("no failure") : failures.back().message.toStdString());

        queueSave(QStringLiteral("during ") + name, QStringLiteral("typed while refused"));
        processEventsFor(std::chrono::milliseconds(1500));
        EXPECT_FALSE(serverTexts().contains(QStringLiteral("during ") + name));
        EXPECT_FALSE(pendingIsEmpty());

        run(c.takeBack);
        EXPECT_TRUE(waitUntil([&] { return serverTexts().contains(QStringLiteral("during ") + name) && pendingIsEmpty(); },
                              std::chrono::seconds(60)));
    }
}

} // namespace
