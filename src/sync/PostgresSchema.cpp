#include "sync/PostgresSchema.h"

#include "sync/PostgresConnection.h"

namespace quillet {

namespace {

// Made in one transaction under an advisory lock, so two devices starting together do not both
// create the same tables; CREATE POLICY has no IF NOT EXISTS, hence the check of the last object
// made. Everything here works with PostgreSQL 13 and later (gen_random_uuid is built in from 13).
const char *const kDefinitions[] = {
    "CREATE SCHEMA IF NOT EXISTS quillet",
    "CREATE TABLE IF NOT EXISTS quillet.accounts ("
    " owner name PRIMARY KEY DEFAULT current_user,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(),"
    " last_seq bigint NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS quillet.zones ("
    " owner name NOT NULL DEFAULT current_user,"
    " zone text NOT NULL,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(),"
    " deleted boolean NOT NULL DEFAULT false,"
    " seq bigint NOT NULL,"
    " last_seq bigint NOT NULL DEFAULT 0,"
    " PRIMARY KEY (owner, zone))",
    "CREATE TABLE IF NOT EXISTS quillet.records ("
    " owner name NOT NULL DEFAULT current_user,"
    " zone text NOT NULL,"
    " name text NOT NULL,"
    " type text NOT NULL,"
    " fields bytea NOT NULL,"
    " tag text NOT NULL,"
    " seq bigint NOT NULL,"
    " deleted boolean NOT NULL DEFAULT false,"
    " PRIMARY KEY (owner, zone, name),"
    " FOREIGN KEY (owner, zone) REFERENCES quillet.zones (owner, zone) ON DELETE CASCADE)",
    "CREATE INDEX IF NOT EXISTS records_in_change_order ON quillet.records (owner, zone, seq)",
    "CREATE INDEX IF NOT EXISTS zones_in_change_order ON quillet.zones (owner, seq)",
    "CREATE OR REPLACE FUNCTION quillet.notify_change() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN PERFORM pg_notify('quillet_changes', NEW.owner); RETURN NULL; END$$",
    "CREATE TRIGGER records_changed AFTER INSERT OR UPDATE ON quillet.records"
    " FOR EACH ROW EXECUTE FUNCTION quillet.notify_change()",
    // Made or deleted; the counter that every save moves does not concern listeners.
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

const char *const kComplete = "SELECT EXISTS (SELECT 1 FROM pg_policies"
                              " WHERE schemaname = 'quillet' AND tablename = 'records' AND policyname = 'own_rows')";

QString create(PostgresConnection &connection)
{
    for (const char *statement : kDefinitions) {
        const PostgresResult result = connection.exec(statement);
        if (!result.ok())
            return result.failure();
    }
    return {};
}

} // namespace

QString PostgresSchema::ensure(PostgresConnection &connection)
{
    // Quick path for every connection after the first: no lock, no DDL (which a role without
    // the right to create in the database could not run anyway).
    PostgresResult complete = connection.exec(kComplete);
    if (!complete.ok())
        return complete.failure();
    if (!complete.boolean(0, 0)) {
        PostgresResult begin = connection.exec("BEGIN");
        if (!begin.ok())
            return begin.failure();
        // Any fixed number shared by every Quillet: it only orders the creators.
        PostgresResult locked = connection.exec("SELECT pg_advisory_xact_lock(7165027731)");
        complete = locked.ok() ? connection.exec(kComplete) : locked;
        QString failure = complete.ok() ? (complete.boolean(0, 0) ? QString() : create(connection)) : complete.failure();
        PostgresResult end = connection.exec(failure.isEmpty() ? "COMMIT" : "ROLLBACK");
        if (failure.isEmpty() && !end.ok())
            failure = end.failure();
        if (!failure.isEmpty())
            return failure;
    }
    const PostgresResult account =
        connection.exec("INSERT INTO quillet.accounts (owner) VALUES (current_user) ON CONFLICT DO NOTHING");
    return account.ok() ? QString() : account.failure();
}

} // namespace quillet
