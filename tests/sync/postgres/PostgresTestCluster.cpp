/*
 * Gives each test a database and owner role of its own in a PostgreSQL cluster that is already
 * running. The constructor creates the pair over a superuser connection and writes a service file
 * naming them, which libpq finds through environment variables; the destructor unsets the
 * variables and drops the database. Superuser statements share one connection, opened at first use
 * and reopened after a server restart, and the record reader goes through it too. The variables
 * belong to the whole process, so two live objects would overwrite each other's settings.
 */
#include "postgres/PostgresTestCluster.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace quillet::test {

namespace {

// Names no user, so libpq takes it from the environment or the system account, which has to be a
// superuser. A failed connection is recorded as a test failure and comes back as null.
std::unique_ptr<PostgresConnection> connectAsSuperuser(const QString &database)
{
    QString failure;
    auto connection = PostgresConnection::open({{"dbname", database.toUtf8()}}, {}, &failure);
    if (!connection)
        ADD_FAILURE() << "cannot reach the test cluster: " << failure.toStdString();
    return connection;
}

void runOnce(PostgresConnection &connection, const QString &sql)
{
    const PostgresResult result = connection.exec(sql.toUtf8().constData());
    if (!result.ok())
        ADD_FAILURE() << sql.toStdString() << ": " << result.failure().toStdString();
}

// Names for roles and databases: identifiers cannot be statement parameters, so they are made
// here from letters and digits only.
QString freshName(const char *prefix)
{
    // Id128 is 32 lower-case hex digits without dashes, of which 12 are kept. The prefix puts a
    // letter first, so the name needs no quotes in SQL; "owner" gives 17 characters, well within
    // the 63 that PostgreSQL keeps.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void runScript(const char *command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(qEnvironmentVariable("QUILLET_TEST_PG_CLUSTER"), {QString::fromLatin1(command)});
    // Also false when the script could not be started, so a wrong path is reported here too.
    if (!process.waitForFinished(90000) || process.exitCode() != 0)
        ADD_FAILURE() << "pg-test-cluster.sh " << command << " failed";
}

} // namespace

bool PostgresTestCluster::isAvailable()
{
    return !qEnvironmentVariableIsEmpty("QUILLET_TEST_PG_CLUSTER") && !qEnvironmentVariableIsEmpty("PGHOST");
}

PostgresTestCluster::PostgresTestCluster() : m_database(freshName("db")), m_owner(freshName("owner"))
{
    // Fixtures hold the cluster as a member, so this runs even for tests that are then skipped;
    // without a server it must not record a failure.
    if (!isAvailable())
        return;
    auto postgres = connectAsSuperuser(QStringLiteral("postgres"));
    if (!postgres)
        return;
    // The role comes first because CREATE DATABASE names it as the owner.
    runOnce(*postgres, QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_owner));
    runOnce(*postgres, QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(m_database, m_owner));
    // Other roles may connect, but only the owner may create the tables.
    runOnce(*postgres, QStringLiteral("REVOKE CREATE ON DATABASE %1 FROM PUBLIC").arg(m_database));
    qputenv("PGSERVICEFILE", (m_folder.path() + QStringLiteral("/pg_service.conf")).toUtf8());
    // No system-wide entry may stand in when a test removes the user's.
    qputenv("PGSYSCONFDIR", m_folder.path().toUtf8());
    useRole(m_owner);
}

PostgresTestCluster::~PostgresTestCluster()
{
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGSYSCONFDIR");
    // Ends this object's own session, and any transaction a test left open in it, before the drop.
    // The drop runs from the postgres database, since none can be dropped from inside itself.
    m_admin.reset();
    // The cluster goes away with the program; dropping the database only keeps it small.
    if (auto postgres = isAvailable() ? connectAsSuperuser(QStringLiteral("postgres")) : nullptr)
        postgres->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database).toUtf8().constData());
}

QString PostgresTestCluster::makeRole(bool mayCreateSchema)
{
    const QString role = freshName("role");
    if (auto postgres = connectAsSuperuser(QStringLiteral("postgres"))) {
        runOnce(*postgres, QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
        if (mayCreateSchema)
            runOnce(*postgres, QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2").arg(m_database, role));
    }
    return role;
}

// Affects only connections opened later, as libpq reads the service file while connecting.
void PostgresTestCluster::useRole(const QString &role)
{
    writeFile(m_folder.path() + QStringLiteral("/pg_service.conf"),
              QStringLiteral("# written by the test\n[other]\nuser=nobody\n\n[quillet]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                  .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT", QStringLiteral("5432")),
                       m_database, role)
                  .toUtf8());
}

void PostgresTestCluster::removeService()
{
    writeFile(m_folder.path() + QStringLiteral("/pg_service.conf"), "[other]\nuser=nobody\n");
}

// The search path belongs to the session, so every new connection sets it again. PostgreSQL
// accepts a schema there that does not exist yet, so this works before the first sync.
void PostgresTestCluster::connectAdmin()
{
    m_admin = connectAsSuperuser(m_database);
    if (m_admin)
        runOnce(*m_admin, QStringLiteral("SET search_path = %1, public").arg(schemaOf(m_owner)));
}

PostgresResult PostgresTestCluster::admin(const char *sql, std::initializer_list<PostgresConnection::Parameter> parameters)
{
    if (!m_admin || !m_admin->isUsable())
        connectAdmin();
    if (!m_admin)
        return {};
    PostgresResult result = m_admin->exec(sql, parameters);
    // Only a lost connection gets a second try; an error on a usable one goes straight to the
    // report below. A transaction opened by an earlier call is gone after the reconnect.
    if (!result.ok() && !m_admin->isUsable()) {
        // The server was stopped and started since: once more on a new connection.
        connectAdmin();
        if (!m_admin)
            return {};
        result = m_admin->exec(sql, parameters);
    }
    if (!result.ok())
        ADD_FAILURE() << sql << ": " << result.failure().toStdString();
    return result;
}

QHash<QString, QString> PostgresTestCluster::recordTexts(const QString &role)
{
    QHash<QString, QString> texts;
    const QString table = schemaOf(role) + QStringLiteral(".records");
    // to_regclass gives null for a missing table instead of an error, so a test can poll before
    // the first sync without recording failures.
    if (!admin("SELECT to_regclass($1::text) IS NOT NULL", {table.toUtf8()}).boolean(0, 0))
        return texts;
    // The fields are JSON stored as bytes: {"content": {"string": "abc"}} yields abc, and "text"
    // is tried when "content" has no string.
    const PostgresResult rows =
        admin(QStringLiteral("SELECT name, coalesce(convert_from(fields, 'UTF8')::jsonb -> 'content' ->> 'string',"
                             " convert_from(fields, 'UTF8')::jsonb -> 'text' ->> 'string') FROM %1 WHERE NOT deleted")
                  .arg(table)
                  .toUtf8()
                  .constData());
    for (int row = 0; row < rows.rowCount(); ++row)
        texts.insert(rows.text(row, 0), rows.text(row, 1));
    return texts;
}

// The server is shared by the whole program, so a test that stops it has to start it again for
// those that follow.
void PostgresTestCluster::stopServer()
{
    runScript("stop");
}

void PostgresTestCluster::startServer()
{
    runScript("start");
}

} // namespace quillet::test
