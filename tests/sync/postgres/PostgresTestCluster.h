#pragma once

#include "sync/postgres/PostgresConnection.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>

namespace quillet::test {

// The throw-away cluster that scripts/pg-test-cluster.sh started around this test program
// (PGHOST and friends point at it), and a database of its own for each test: made with an owner
// role, reached through a service file "quillet" in a temporary folder (PGSERVICEFILE), as
// Quillet reaches the user's.
class PostgresTestCluster final
{
public:
    PostgresTestCluster();
    ~PostgresTestCluster();

    // False when the program runs without the script; the tests then skip with this reason.
    static bool isAvailable();
    static constexpr const char *kUnavailable = "needs the cluster of scripts/pg-test-cluster.sh (run through CTest)";

    QString database() const { return m_database; }
    QString owner() const { return m_owner; }
    // Another login role that may connect to the database and, as an administrator sets up a
    // person, make its sync schema there (or, without mayCreateSchema, not create anything).
    QString makeRole(bool mayCreateSchema = true);
    // The schema in which the role's records are kept.
    static QString schemaOf(const QString &role) { return QStringLiteral("quillet_") + role; }
    // Points the service "quillet" at the database as the role (the owner by default), or
    // removes it.
    void useRole(const QString &role);
    void removeService();

    // Runs a statement as the cluster's superuser in the test's database, with the owner's sync
    // schema first in the search path.
    PostgresResult admin(const char *sql, std::initializer_list<PostgresConnection::Parameter> parameters = {});
    // The names and texts ("content" of a tab, "text" of a clipboard entry) of the live records in
    // the role's schema, read as the superuser; nothing while the schema has no records table.
    QHash<QString, QString> recordTexts(const QString &role);

    // Stops the server (every connection breaks) and starts it again.
    static void stopServer();
    static void startServer();

private:
    void connectAdmin();

    QTemporaryDir m_folder;
    QString m_database;
    QString m_owner;
    std::unique_ptr<PostgresConnection> m_admin;
};

} // namespace quillet::test
