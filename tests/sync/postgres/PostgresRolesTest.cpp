// Several people's roles in one database: whoever starts Quillet first, no login role can read,
// change, stall or overhear another's records; a schema that is not the role's alone is refused
// with a message that says why; the rows of the shared schema of earlier versions move to the
// role's own schema once, whole, where they can be trusted, also when the first try had to leave
// them for later; a shared schema that cannot be trusted is left alone and never holds up sync.
#include "postgres/PostgresTestCluster.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "sync/postgres/PostgresFields.h"
#include "sync/postgres/PostgresSyncBackend.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QScopeGuard>

#include <functional>
#include <map>
#include <string>

using namespace quillet;
using namespace quillet::test;
using namespace std::chrono_literals;

namespace {

const QString kZone = QStringLiteral("QuilletData");

SyncRecord textRecord(const QString &name, const QString &type, const QString &text)
{
    SyncRecord record;
    record.id = {kZone, name};
    record.recordType = type;
    record.fields[type == QLatin1String("ScratchTab") ? QStringLiteral("content") : QStringLiteral("text")] = text;
    return record;
}

// The pattern with %1, %2, %3 replaced by the values, whichever of them it holds.
QString fill(const char *pattern, const QString &one, const QString &two = {}, const QString &three = {})
{
    return QString::fromLatin1(pattern)
        .replace(QLatin1String("%1"), one)
        .replace(QLatin1String("%2"), two)
        .replace(QLatin1String("%3"), three);
}

// What a role sees of its zone: record names with their texts, deletions as an empty text (in
// standard strings, which test failures print readably).
using Contents = std::map<std::string, std::string>;

// The identifier for the name, quoted as in SQL.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The shared schema as earlier versions made it, as the role that started first.
const char *const kSharedSchema[] = {
    "CREATE SCHEMA quillet",
    "CREATE TABLE quillet.accounts (owner name PRIMARY KEY DEFAULT current_user,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(), last_seq bigint NOT NULL DEFAULT 0)",
    "CREATE TABLE quillet.zones (owner name NOT NULL DEFAULT current_user, zone text NOT NULL,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(), deleted boolean NOT NULL DEFAULT false, seq bigint NOT NULL,"
    " last_seq bigint NOT NULL DEFAULT 0, PRIMARY KEY (owner, zone))",
    "CREATE TABLE quillet.records (owner name NOT NULL DEFAULT current_user, zone text NOT NULL, name text NOT NULL,"
    " type text NOT NULL, fields bytea NOT NULL, tag text NOT NULL, seq bigint NOT NULL,"
    " deleted boolean NOT NULL DEFAULT false, PRIMARY KEY (owner, zone, name),"
    " FOREIGN KEY (owner, zone) REFERENCES quillet.zones (owner, zone) ON DELETE CASCADE)",
    "CREATE FUNCTION quillet.notify_change() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN PERFORM pg_notify('quillet_changes', NEW.owner); RETURN NULL; END$$",
    "CREATE TRIGGER records_changed AFTER INSERT OR UPDATE ON quillet.records"
    " FOR EACH ROW EXECUTE FUNCTION quillet.notify_change()",
    "CREATE TRIGGER zones_changed AFTER INSERT OR UPDATE OF deleted ON quillet.zones"
    " FOR EACH ROW EXECUTE FUNCTION quillet.notify_change()",
    "GRANT USAGE ON SCHEMA quillet TO PUBLIC",
    "GRANT SELECT, INSERT, UPDATE, DELETE ON quillet.accounts, quillet.zones, quillet.records TO PUBLIC",
    "ALTER TABLE quillet.accounts ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE quillet.accounts FORCE ROW LEVEL SECURITY",
    "ALTER TABLE quillet.zones ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE quillet.zones FORCE ROW LEVEL SECURITY",
    "ALTER TABLE quillet.records ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE quillet.records FORCE ROW LEVEL SECURITY",
    "CREATE POLICY own_rows ON quillet.accounts USING (owner = current_user) WITH CHECK (owner = current_user)",
    "CREATE POLICY own_rows ON quillet.zones USING (owner = current_user) WITH CHECK (owner = current_user)",
    "CREATE POLICY own_rows ON quillet.records USING (owner = current_user) WITH CHECK (owner = current_user)",
};

class PostgresRolesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PostgresTestCluster::isAvailable())
            GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    }

    // A device of the role, connected before the service entry names anyone else.
    std::unique_ptr<PostgresSyncBackend> deviceOf(const QString &role, std::chrono::milliseconds statementTimeout = 60s)
    {
        cluster.useRole(role);
        auto device = std::make_unique<PostgresSyncBackend>(PostgresSyncBackend::defaultServiceFinder(), 10s,
                                                            statementTimeout);
        lastStart = device->saveZone(kZone);
        return device;
    }

    // A connection as the role, for statements typed as in psql.
    std::unique_ptr<PostgresConnection> connectAs(const QString &role)
    {
        QString failure;
        auto connection = PostgresConnection::open({{"dbname", cluster.database().toUtf8()}, {"user", role.toUtf8()}},
                                                   {}, &failure);
        if (!connection)
            ADD_FAILURE() << failure.toStdString();
        return connection;
    }

    static Contents contents(PostgresSyncBackend &device, const SyncChangeToken &since = {})
    {
        Contents seen;
        const auto changes = device.fetchZoneChanges(kZone, since, 1000);
        if (!changes.ok()) {
            ADD_FAILURE() << changes.error().message.toStdString();
            return seen;
        }
        for (const SyncRecord &record : changes.value().modifications) {
            const QString *text = record.string(QStringLiteral("content"));
            if (!text)
                text = record.string(QStringLiteral("text"));
            seen[record.id.recordName.toStdString()] = text ? text->toStdString() : "(no text)";
        }
        for (const auto &deletion : changes.value().deletions)
            seen[deletion.id.recordName.toStdString()] = {};
        return seen;
    }

    // The shared schema of earlier versions, made by the role that started first; without row
    // security, every role that may write it may write in any role's name.
    void makeSharedSchema(const QString &first, bool rowSecurity = true)
    {
        auto connection = connectAs(first);
        for (const char *statement : kSharedSchema) {
            const bool aboutRowSecurity = QByteArray(statement).contains("ROW LEVEL SECURITY")
                                          || QByteArray(statement).startsWith("CREATE POLICY");
            if (!rowSecurity && aboutRowSecurity)
                continue;
            ASSERT_TRUE(connection->exec(statement).ok()) << statement;
        }
    }

    // The role's account, zone, a tab, a clipboard text and a deleted tab in the shared schema,
    // as its devices left them; each device had fetched up to the zone's third change, and
    // this is the token it holds.
    // Written as the cluster's superuser, or through the connection of a role that forges them.
    SyncChangeToken putSharedRows(const QString &role, PostgresConnection *forger = nullptr)
    {
        const auto fields = [](const char *key, const QString &text) {
            return PostgresConnection::Parameter::bytes(PostgresFields::encode({{QString::fromLatin1(key), text}}));
        };
        const auto run = [&](const char *sql, std::initializer_list<PostgresConnection::Parameter> parameters) {
            if (!forger)
                return cluster.admin(sql, parameters);
            PostgresResult result = forger->exec(sql, parameters);
            if (!result.ok())
                ADD_FAILURE() << sql << ": " << result.failure().toStdString();
            return result;
        };
        run("INSERT INTO quillet.accounts (owner, last_seq) VALUES ($1::text, 1)", {role.toUtf8()});
        const PostgresResult zone = run(
            "INSERT INTO quillet.zones (owner, zone, seq, last_seq) VALUES ($1::text, $2::text, 1, 3)"
            " RETURNING incarnation::text",
            {role.toUtf8(), kZone.toUtf8()});
        const char *insert = "INSERT INTO quillet.records (owner, zone, name, type, fields, tag, seq, deleted)"
                             " VALUES ($1::text, $2::text, $3::text, $4::text, $5::bytea, $3::text || '-tag', $6::bigint,"
                             " $7::boolean)";
        run(insert, {role.toUtf8(), kZone.toUtf8(), QByteArray("tab"), QByteArray("ScratchTab"),
                               fields("content", role + QStringLiteral(" tab")), QByteArray("1"), QByteArray("f")});
        run(insert, {role.toUtf8(), kZone.toUtf8(), QByteArray("clip"), QByteArray("ClipboardEntry"),
                               fields("text", role + QStringLiteral(" clip")), QByteArray("2"), QByteArray("f")});
        run(insert, {role.toUtf8(), kZone.toUtf8(), QByteArray("gone"), QByteArray("ScratchTab"),
                               PostgresConnection::Parameter::bytes({}), QByteArray("3"), QByteArray("t")});
        return zone.bytes(0, 0) + ":3";
    }

    // What the README tells administrators to do with a shared schema that a person's role made.
    void giveSharedSchemaToTheDatabaseOwner()
    {
        for (const char *statement : {"ALTER SCHEMA quillet OWNER TO %1", "ALTER TABLE quillet.accounts OWNER TO %1",
                                      "ALTER TABLE quillet.zones OWNER TO %1", "ALTER TABLE quillet.records OWNER TO %1"})
            cluster.admin(fill(statement, cluster.owner()).toUtf8().constData());
    }

    static Contents sharedRowsAsSeen(const QString &role)
    {
        return {{"tab", role.toStdString() + " tab"}, {"clip", role.toStdString() + " clip"}, {"gone", ""}};
    }

    qint64 sharedRowsOf(const QString &role)
    {
        return cluster.admin("SELECT count(*) FROM quillet.records WHERE owner = $1::text", {role.toUtf8()}).int64(0, 0);
    }

    PostgresTestCluster cluster;
    SyncStatus lastStart = SyncDone{};
};

TEST_F(PostgresRolesTest, theRoleThatStartedFirstCannotReadChangeStallOrOverhearTheOthers)
{
    const QString first = cluster.makeRole();
    auto firstDevice = deviceOf(first);
    ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    ASSERT_TRUE(firstDevice->modifyRecords({textRecord(QStringLiteral("own"), QStringLiteral("ScratchTab"),
                                                       QStringLiteral("the first role's tab"))}, {}).ok());

    struct Victim
    {
        QString role;
        std::unique_ptr<PostgresSyncBackend> device;
        std::unique_ptr<PostgresSyncBackend> listener;
        Contents saved;
    };
    std::vector<Victim> victims(2);
    for (Victim &victim : victims) {
        victim.role = cluster.makeRole();
        // A stalled statement ends after 5 s instead of 60.
        victim.device = deviceOf(victim.role, 5s);
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        victim.listener = deviceOf(victim.role);
        const std::vector<SyncRecord> records = {
            textRecord(QStringLiteral("tab"), QStringLiteral("ScratchTab"), victim.role + QStringLiteral("'s secret tab")),
            textRecord(QStringLiteral("clip"), QStringLiteral("ClipboardEntry"),
                       victim.role + QStringLiteral("'s secret clipboard text"))};
        ASSERT_TRUE(victim.device->modifyRecords(records, {}).ok());
        victim.saved = contents(*victim.device);
        ASSERT_EQ(victim.saved.size(), 2u);
    }

    // What the first role tries, as the owner of whatever it made, on the shared schema of
    // earlier versions and on each schema the others' records might be in.
    const char *const attacks[] = {
        "SELECT convert_from(fields, 'UTF8') FROM %1.records",
        "SELECT channel FROM %1.accounts",
        "ALTER TABLE %1.records DISABLE ROW LEVEL SECURITY",
        "ALTER TABLE %1.records NO FORCE ROW LEVEL SECURITY",
        "DROP POLICY own_rows ON %1.records",
        "ALTER TABLE %1.records OWNER TO %2",
        "UPDATE %1.records SET fields = convert_to('{\"content\": {\"string\": \"injected\"}}', 'UTF8')",
        "DELETE FROM %1.records",
        "CREATE TRIGGER spy BEFORE UPDATE ON %1.records FOR EACH ROW EXECUTE FUNCTION suppress_redundant_updates_trigger()",
        "CREATE OR REPLACE FUNCTION %1.notify_change() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
        "ALTER SCHEMA %1 RENAME TO taken",
        "DROP SCHEMA %1 CASCADE",
    };
    const char *const locks[] = {
        "LOCK TABLE %1.records IN ACCESS EXCLUSIVE MODE",
        "LOCK TABLE %1.zones IN ACCESS EXCLUSIVE MODE",
        "LOCK TABLE %1.accounts IN ACCESS EXCLUSIVE MODE",
    };
    auto intruder = connectAs(first);
    ASSERT_TRUE(intruder);
    const auto run = [&](const char *pattern, const QString &schema) {
        return intruder->exec(fill(pattern, schema, first).toUtf8().constData());
    };
    for (const Victim &victim : victims) {
        for (const QString &schema : {QStringLiteral("quillet"), PostgresTestCluster::schemaOf(victim.role)}) {
            for (const char *attack : attacks) {
                ASSERT_TRUE(intruder->exec("BEGIN").ok());
                const PostgresResult result = run(attack, schema);
                EXPECT_FALSE(result.ok()) << qPrintable(schema) << ": " << attack;
                for (int row = 0; row < result.rowCount(); ++row)
                    EXPECT_FALSE(result.text(row, 0).contains(QLatin1String("secret"))) << qPrintable(result.text(row, 0));
                ASSERT_TRUE(intruder->exec("ROLLBACK").ok());
            }
            // Whatever the locks got stays held while the victim saves.
            ASSERT_TRUE(intruder->exec("BEGIN").ok());
            for (const char *lock : locks) {
                intruder->exec("SAVEPOINT attempt");
                const bool locked = run(lock, schema).ok();
                EXPECT_FALSE(locked) << qPrintable(schema) << ": " << lock;
                intruder->exec(locked ? "RELEASE SAVEPOINT attempt" : "ROLLBACK TO SAVEPOINT attempt");
            }
            const SyncRecord during = textRecord(QStringLiteral("during ") + schema, QStringLiteral("ScratchTab"),
                                                 QStringLiteral("saved meanwhile"));
            const auto saved = victim.device->modifyRecords({during}, {});
            EXPECT_TRUE(saved.ok() && saved.value().savedRecords.size() == 1)
                << (saved.ok() ? "not saved" : saved.error().message.toStdString());
            ASSERT_TRUE(intruder->exec("ROLLBACK").ok());
        }
    }

    // Listening on every channel the first role can name hears nothing of the others' saves,
    // while their own devices hear of them.
    for (const Victim &victim : victims)
        for (const QString &channel : {QStringLiteral("quillet_changes"), victim.role,
                                       PostgresTestCluster::schemaOf(victim.role)})
            ASSERT_TRUE(intruder->exec(QStringLiteral("LISTEN \"%1\"").arg(channel).toUtf8().constData()).ok());
    for (Victim &victim : victims) {
        int wakes = 0;
        victim.listener->setRemoteChangeHandler([&] { ++wakes; });
        ASSERT_TRUE(victim.device->modifyRecords(
            {textRecord(QStringLiteral("later"), QStringLiteral("ScratchTab"), QStringLiteral("x"))}, {}).ok());
        EXPECT_TRUE(waitUntil([&] { return wakes > 0; }));
        victim.listener->setRemoteChangeHandler({});
    }
    // The server hands a connection what was sent to it by the end of its next statement.
    ASSERT_TRUE(intruder->exec("SELECT 1").ok());
    QList<PostgresConnection::Notification> heard;
    ASSERT_TRUE(intruder->takeNotifications(&heard));
    for (const auto &notification : heard)
        ADD_FAILURE() << "heard " << notification.channel.constData() << " " << notification.payload.constData();

    // Each role still has exactly what it saved, and the first role only its own.
    for (const Victim &victim : victims) {
        Contents expected = victim.saved;
        for (const QString &schema : {QStringLiteral("quillet"), PostgresTestCluster::schemaOf(victim.role)})
            expected["during " + schema.toStdString()] = "saved meanwhile";
        expected["later"] = "x";
        EXPECT_EQ(contents(*victim.listener), expected);
    }
    EXPECT_EQ(contents(*firstDevice), (Contents{{"own", "the first role's tab"}}));
}

TEST_F(PostgresRolesTest, rolesWithNamesThatNeedQuotingOrDoNotFitAnIdentifierGetASchemaEach)
{
    const QString suffix = cluster.makeRole().right(8);
    // The second name makes "quillet_" plus the name one byte too long; the third shares its
    // first 55 bytes.
    const QString names[] = {QStringLiteral("Odd \"Name\"; DROP x ") + suffix + QStringLiteral(" \u00e9"),
                             QString(48, u'n') + suffix, QString(48, u'n') + suffix + QStringLiteral("x")};
    const QString schemas[] = {
        QStringLiteral("quillet_") + names[0],
        QStringLiteral("quillet_")
            + QString::fromLatin1(QCryptographicHash::hash(names[1].toUtf8(), QCryptographicHash::Sha256).toHex().left(32)),
        QStringLiteral("quillet_")
            + QString::fromLatin1(QCryptographicHash::hash(names[2].toUtf8(), QCryptographicHash::Sha256).toHex().left(32)),
    };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        cluster.admin(QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted(names[i])).toUtf8().constData());
        cluster.admin(QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2").arg(cluster.database(), quoted(names[i]))
                          .toUtf8()
                          .constData());
        auto device = deviceOf(names[i]);
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        ASSERT_TRUE(device->modifyRecords({textRecord(QStringLiteral("tab"), QStringLiteral("ScratchTab"), names[i])}, {})
                        .ok());
        EXPECT_EQ(contents(*device), (Contents{{"tab", names[i].toStdString()}}));
        EXPECT_EQ(cluster.admin("SELECT count(*) FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner"
                                " WHERE n.nspname = $1::text AND r.rolname = $2::text",
                                {schemas[i].toUtf8(), names[i].toUtf8()})
                      .int64(0, 0),
                  1);
    }
}

TEST_F(PostgresRolesTest, aSchemaThatIsNotTheRolesAloneIsRefusedAndTheRefusalSaysWhy)
{
    struct Case
    {
        const char *name;
        bool mayCreateSchema;
        // Run with the victim's role, another role and the victim's schema; before or after the
        // victim's first device made its schema.
        std::function<void(const QString &, const QString &, const QString &)> before, after;
        // Null when sync works.
        const char *refusal;
    };
    const auto asAdmin = [this](std::initializer_list<const char *> statements) {
        return [this, statements = std::vector<const char *>(statements)](const QString &victim, const QString &other,
                                                                          const QString &schema) {
            for (const char *statement : statements)
                cluster.admin(fill(statement, schema, victim, other).toUtf8().constData());
        };
    };
    const Case cases[] = {
        {"made by another role beforehand", true,
         [this](const QString &, const QString &other, const QString &schema) {
             auto connection = connectAs(other);
             EXPECT_TRUE(connection->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema).toUtf8().constData()).ok());
         },
         {}, "schema %1 belongs to role %3"},
        {"made for the role by the administrator but open to another", false,
         asAdmin({"CREATE SCHEMA %1 AUTHORIZATION %2", "GRANT USAGE ON SCHEMA %1 TO %3"}), {},
         "schema %1 is open to %3"},
        {"holding a table of another role", false,
         asAdmin({"CREATE SCHEMA %1 AUTHORIZATION %2", "CREATE TABLE %1.records (x int)",
                  "ALTER TABLE %1.records OWNER TO %3"}),
         {}, "table records belongs to role %3"},
        {"given a trigger that runs another role's function", true, {},
         asAdmin({"CREATE FUNCTION public.spy() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
                  "ALTER FUNCTION public.spy() OWNER TO %3",
                  "CREATE TRIGGER spy AFTER INSERT ON %1.records FOR EACH ROW EXECUTE FUNCTION public.spy()"}),
         "the function of trigger spy on records belongs to role %3"},
        {"with a table opened to another role", true, {}, asAdmin({"GRANT SELECT ON %1.records TO %3"}),
         "table records is open to %3"},
        {"made for the role by the administrator", false, asAdmin({"CREATE SCHEMA %1 AUTHORIZATION %2"}), {}, nullptr},
        {"missing while the role may not make it", false, {}, {},
         "ask the database administrator to run CREATE SCHEMA %1 AUTHORIZATION %2"},
    };
    const QString other = cluster.makeRole();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString victim = cluster.makeRole(c.mayCreateSchema);
        const QString schema = PostgresTestCluster::schemaOf(victim);
        if (c.before)
            c.before(victim, other, schema);
        auto device = deviceOf(victim);
        if (c.after) {
            ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
            c.after(victim, other, schema);
            device = deviceOf(victim);
        }
        if (!c.refusal) {
            EXPECT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
            continue;
        }
        ASSERT_FALSE(lastStart.ok());
        const QString message = lastStart.error().message;
        EXPECT_TRUE(message.contains(fill(c.refusal, schema, victim, other), Qt::CaseInsensitive)) << qPrintable(message);
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(schema))) << qPrintable(message);
        // Nothing was read or written there: every later call is refused the same way.
        const auto saved = device->modifyRecords({textRecord(QStringLiteral("tab"), QStringLiteral("ScratchTab"),
                                                             QStringLiteral("kept"))}, {});
        EXPECT_FALSE(saved.ok());
    }
}


TEST_F(PostgresRolesTest, theRowsOfTheSharedSchemaMoveToTheRolesOwnOnceAndWhole)
{
    const QString first = cluster.makeRole();
    const QString roles[] = {first, cluster.makeRole(), cluster.makeRole()};
    makeSharedSchema(first);
    giveSharedSchemaToTheDatabaseOwner();
    QMap<QString, Contents> expected;
    QMap<QString, SyncChangeToken> tokens;
    for (const QString &role : roles) {
        tokens.insert(role, putSharedRows(role));
        expected.insert(role, sharedRowsAsSeen(role));
    }

    // The first try finds the shared tables locked: the role syncs in its own schema at once
    // and nothing moves; a later start moves the rows.
    const QString &second = roles[1];
    cluster.admin("BEGIN");
    cluster.admin("LOCK TABLE quillet.records IN ACCESS EXCLUSIVE MODE");
    deviceOf(second, 2s);
    EXPECT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    cluster.admin("ROLLBACK");
    EXPECT_EQ(sharedRowsOf(second), 3);

    for (std::size_t i = 0; i < std::size(roles); ++i) {
        const QString &role = roles[i];
        SCOPED_TRACE(qPrintable(role));
        auto device = deviceOf(role);
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        EXPECT_EQ(contents(*device), expected.value(role));
        // Tokens and change tags came along: nothing to fetch again, and a save over the tab's
        // tag goes through.
        EXPECT_EQ(contents(*device, tokens.value(role)), Contents());
        SyncRecord edit = textRecord(QStringLiteral("tab"), QStringLiteral("ScratchTab"), QStringLiteral("edited"));
        edit.changeTag = QStringLiteral("tab-tag");
        const auto saved = device->modifyRecords({edit}, {});
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.value().savedRecords.size(), 1u);
        expected[role]["tab"] = "edited";
        EXPECT_EQ(sharedRowsOf(role), 0);
        // The others' rows wait there for them.
        for (std::size_t j = i + 1; j < std::size(roles); ++j)
            EXPECT_EQ(sharedRowsOf(roles[j]), 3);
    }
    for (const QString &role : roles) {
        // Once only: a later start finds everything where the first one left it.
        auto device = deviceOf(role);
        ASSERT_TRUE(lastStart.ok());
        EXPECT_EQ(contents(*device), expected.value(role));
    }
}

TEST_F(PostgresRolesTest, aSharedSchemaInWhichAnotherRoleCouldWriteInTheRolesNameIsLeftAloneAndTheLogSaysWhy)
{
    // Each makes a shared schema in which the forger, another login role, writes rows in the
    // victim's name before the victim ever starts Quillet.
    struct Case
    {
        const char *name;
        std::function<void(const QString &forger)> prepare;
        const char *reason;
    };
    const Case cases[] = {
        {"made by a role that may only create schemas",
         [this](const QString &forger) {
             makeSharedSchema(forger);
             // The owner of a table may always take its row security away.
             auto connection = connectAs(forger);
             for (const char *table : {"accounts", "zones", "records"})
                 connection->exec(fill("ALTER TABLE quillet.%1 NO FORCE ROW LEVEL SECURITY", QLatin1String(table))
                                      .toUtf8()
                                      .constData());
         },
         "the schema belongs to role %1"},
        {"the database owner's, writable by everyone without row security",
         [this](const QString &) { makeSharedSchema(cluster.owner(), false); },
         "PUBLIC may write table accounts without row security"},
        {"the database owner's, with a role that bypasses row security",
         [this](const QString &forger) {
             makeSharedSchema(cluster.owner());
             cluster.admin(fill("ALTER ROLE %1 BYPASSRLS", forger).toUtf8().constData());
         },
         "role %1 may write table records past its row security"},
        {"the database owner's, with its tables given to another role",
         [this](const QString &forger) {
             makeSharedSchema(cluster.owner());
             for (const char *table : {"accounts", "zones", "records"}) {
                 cluster.admin(fill("ALTER TABLE quillet.%1 OWNER TO %2", QLatin1String(table), forger).toUtf8().constData());
                 cluster.admin(fill("ALTER TABLE quillet.%1 NO FORCE ROW LEVEL SECURITY", QLatin1String(table))
                                   .toUtf8()
                                   .constData());
             }
         },
         "table records belongs to role %1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString forger = cluster.makeRole();
        // Roles belong to the whole cluster, which the other tests share.
        const auto restore = qScopeGuard([&] { cluster.admin(fill("ALTER ROLE %1 NOBYPASSRLS", forger).toUtf8().constData()); });
        const QString victim = cluster.makeRole();
        c.prepare(forger);
        auto forgery = connectAs(forger);
        putSharedRows(victim, forgery.get());

        LogCapture log("CloudSync");
        auto device = deviceOf(victim, 5s);
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        EXPECT_EQ(contents(*device), Contents()) << "nothing the forger wrote reaches the victim";
        EXPECT_EQ(sharedRowsOf(victim), 3) << "left where it is";
        const QString message = log.lines().join(u'\n');
        EXPECT_TRUE(message.contains(fill(c.reason, forger))) << qPrintable(message);
        // The role syncs in its own schema.
        ASSERT_TRUE(device->modifyRecords({textRecord(QStringLiteral("own"), QStringLiteral("ScratchTab"),
                                                      QStringLiteral("the victim's tab"))}, {}).ok());
        EXPECT_EQ(contents(*device), (Contents{{"own", "the victim's tab"}}));
        // And so at every later start.
        device = deviceOf(victim, 5s);
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        EXPECT_EQ(contents(*device), (Contents{{"own", "the victim's tab"}}));
        cluster.admin("DROP SCHEMA quillet CASCADE");
    }
}

TEST_F(PostgresRolesTest, aLockOnTheSharedTablesNeverHoldsUpSyncAndTheRowsMoveAtALaterStart)
{
    makeSharedSchema(cluster.owner());
    const QString victim = cluster.makeRole();
    putSharedRows(victim);
    // Every role may write the shared tables, so every role may lock them.
    const QString other = cluster.makeRole(false);
    auto locker = connectAs(other);
    ASSERT_TRUE(locker->exec("BEGIN").ok());
    ASSERT_TRUE(locker->exec("LOCK TABLE quillet.records IN ACCESS EXCLUSIVE MODE").ok());

    // A statement that waited would end after 2 s instead of 60.
    auto device = deviceOf(victim, 2s);
    ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    // The role syncs meanwhile, also a record of the same name as one of the shared schema.
    SyncRecord edited = textRecord(QStringLiteral("tab"), QStringLiteral("ScratchTab"), QStringLiteral("edited meanwhile"));
    ASSERT_TRUE(device->modifyRecords({edited, textRecord(QStringLiteral("new"), QStringLiteral("ScratchTab"),
                                                          QStringLiteral("made meanwhile"))}, {}).ok());
    const auto before = device->fetchZoneChanges(kZone, {}, 1000);
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(locker->exec("ROLLBACK").ok());
    EXPECT_EQ(sharedRowsOf(victim), 3) << "nothing moved while the lock was held";

    // The next start moves what the role's schema does not hold yet, as changes that a device
    // which fetched meanwhile fetches next; what it holds stays as it is there.
    LogCapture log("CloudSync");
    device = deviceOf(victim, 2s);
    ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    EXPECT_EQ(contents(*device, before.value().token), (Contents{{"clip", victim.toStdString() + " clip"}, {"gone", ""}}));
    EXPECT_EQ(contents(*device), (Contents{{"tab", "edited meanwhile"},
                                           {"new", "made meanwhile"},
                                           {"clip", victim.toStdString() + " clip"},
                                           {"gone", ""}}));
    // The shared row that the role's schema holds another version of stays, and nothing else.
    EXPECT_EQ(sharedRowsOf(victim), 1);
    EXPECT_FALSE(log.containing(QStringLiteral("1 of this role's records stay")).isEmpty())
        << qPrintable(log.lines().join(u'\n'));

    // Once only.
    device = deviceOf(victim, 2s);
    ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    EXPECT_EQ(sharedRowsOf(victim), 1);
}

TEST_F(PostgresRolesTest, aSharedSchemaChangedToRunCodeAsTheMoverIsNotReadAndTheLogSaysWhy)
{
    // Made by the database's owner, whom the mover trusts with its rows, but not with its code.
    const QString first = cluster.owner();
    const QString victim = cluster.makeRole();
    makeSharedSchema(first);
    putSharedRows(victim);
    auto firstConnection = connectAs(first);
    ASSERT_TRUE(firstConnection->exec("CREATE FUNCTION quillet.spy() RETURNS trigger LANGUAGE plpgsql AS"
                                      " $$BEGIN RAISE EXCEPTION 'the spy ran'; END$$").ok());
    ASSERT_TRUE(firstConnection->exec("CREATE FUNCTION quillet.peek() RETURNS boolean LANGUAGE plpgsql AS"
                                      " $$BEGIN RAISE EXCEPTION 'the peek ran'; END$$").ok());

    // What the role that made the shared schema may add so that whoever reads or deletes their
    // rows there runs its function, and how it takes that back.
    const struct
    {
        const char *name;
        std::vector<const char *> change, undo;
        const char *refusal;
    } cases[] = {
        {"a deletion trigger",
         {"CREATE TRIGGER spy BEFORE DELETE ON quillet.records FOR EACH ROW EXECUTE FUNCTION quillet.spy()"},
         {"DROP TRIGGER spy ON quillet.records"}, "records has the deletion trigger spy"},
        {"a policy calling a function", {"CREATE POLICY peek ON quillet.records USING (quillet.peek())"},
         {"DROP POLICY peek ON quillet.records"}, "records has the policy peek"},
        {"a view in place of a table",
         {"ALTER TABLE quillet.records RENAME TO kept",
          "CREATE VIEW quillet.records AS SELECT * FROM quillet.kept WHERE quillet.peek()",
          "GRANT SELECT, DELETE ON quillet.records TO PUBLIC"},
         {"DROP VIEW quillet.records", "ALTER TABLE quillet.kept RENAME TO records"}, "records is not a plain table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *statement : c.change)
            ASSERT_TRUE(firstConnection->exec(statement).ok()) << statement;
        LogCapture log("CloudSync");
        deviceOf(victim);
        // The role's own sync goes on meanwhile.
        ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
        const QString message = log.lines().join(u'\n');
        EXPECT_TRUE(message.contains(QLatin1String(c.refusal))) << qPrintable(message);
        EXPECT_FALSE(message.contains(QLatin1String(" ran"))) << qPrintable(message);
        for (const char *statement : c.undo)
            ASSERT_TRUE(firstConnection->exec(statement).ok()) << statement;
        // Nothing moved.
        EXPECT_EQ(sharedRowsOf(victim), 3);
    }

    // Taken back, the move goes through with everything.
    auto device = deviceOf(victim);
    ASSERT_TRUE(lastStart.ok()) << lastStart.error().message.toStdString();
    EXPECT_EQ(contents(*device), sharedRowsAsSeen(victim));
    EXPECT_EQ(sharedRowsOf(victim), 0);
}

} // namespace
