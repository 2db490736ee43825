#include "sync/postgres/PostgresSchema.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "sync/postgres/PostgresConnection.h"
#include "sync/postgres/PostgresFailure.h"
#include "sync/postgres/PostgresSharedSchema.h"

#include <functional>

namespace quillet {

namespace {

// Until the schema is known to be the role's own, names resolve in the system catalogue only:
// a function or operator that another role put in a schema on the usual search path (public,
// or a schema made to look like ours) must never run as this role.
const char *const kCatalogOnly = "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', false)";

// The schema's name, from the connected role's name; a name that would not fit an identifier
// (63 bytes) takes a digest instead, so no two roles get one schema by truncation. Written out
// on the server so that no name of ours is ever spliced into a statement.
#define QUILLET_SCHEMA_NAME                                                                           \
    "CASE WHEN octet_length('quillet_' || current_user) <= 63 THEN 'quillet_' || current_user"       \
    " ELSE 'quillet_' || left(encode(sha256(convert_to(current_user, 'UTF8')), 'hex'), 32) END"

const char *const kNames = "SELECT " QUILLET_SCHEMA_NAME ", quote_ident(" QUILLET_SCHEMA_NAME "),"
                           " quote_ident(current_user), quote_ident(current_database())";

const char *const kCreateSchema = "DO $$BEGIN EXECUTE format('CREATE SCHEMA %I', " QUILLET_SCHEMA_NAME "); END$$";

#undef QUILLET_SCHEMA_NAME

// What is in the schema ($1), and what of it the role does not hold alone: an object another
// role owns, a trigger running another role's function, or a privilege granted to anyone else
// (schemas and tables grant nothing by default; functions are checked by owner only, as they
// run with the rights of whoever calls them). Completeness is told by the triggers, made last.
const char *const kInspect =
    "WITH ns AS (SELECT oid, nspname, nspowner, nspacl FROM pg_namespace WHERE nspname = $1::name),"
    " parts AS ("
    "  SELECT format('schema %I', ns.nspname) AS what, ns.nspowner AS owner, ns.nspacl AS acl FROM ns"
    "  UNION ALL"
    "  SELECT format(CASE c.relkind WHEN 'i' THEN 'index %I' WHEN 'S' THEN 'sequence %I' WHEN 'v' THEN 'view %I'"
    "    ELSE 'table %I' END, c.relname), c.relowner, c.relacl"
    "  FROM pg_class c JOIN ns ON c.relnamespace = ns.oid"
    "  UNION ALL"
    "  SELECT format('function %I', p.proname), p.proowner, NULL FROM pg_proc p JOIN ns ON p.pronamespace = ns.oid"
    "  UNION ALL"
    "  SELECT format('operator %s', o.oprname), o.oprowner, NULL FROM pg_operator o JOIN ns ON o.oprnamespace = ns.oid"
    "  UNION ALL"
    "  SELECT format('type %I', t.typname), t.typowner, NULL FROM pg_type t JOIN ns ON t.typnamespace = ns.oid"
    "  UNION ALL"
    "  SELECT format('the function of trigger %I on %I', g.tgname, c.relname), p.proowner, NULL"
    "  FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN ns ON c.relnamespace = ns.oid"
    "  JOIN pg_proc p ON p.oid = g.tgfoid WHERE NOT g.tgisinternal),"
    " problems AS ("
    "  SELECT format('%s belongs to role %I', what, pg_get_userbyid(owner)) AS problem FROM parts"
    "  WHERE owner <> (SELECT oid FROM pg_roles WHERE rolname = current_user)"
    "  UNION ALL"
    "  SELECT format('%s is open to %s', what, string_agg(DISTINCT CASE a.grantee WHEN 0 THEN 'PUBLIC'"
    "    ELSE quote_ident(pg_get_userbyid(a.grantee)) END, ', '))"
    "  FROM parts CROSS JOIN LATERAL aclexplode(parts.acl) a WHERE a.grantee <> parts.owner GROUP BY what)"
    " SELECT EXISTS (SELECT FROM ns),"
    "  (SELECT count(*) FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN ns ON c.relnamespace = ns.oid"
    "   WHERE g.tgname IN ('records_changed', 'zones_changed')) = 2,"
    "  (SELECT string_agg(problem, '; ' ORDER BY problem) FROM problems),"
    "  EXISTS (SELECT FROM pg_class c JOIN ns ON c.relnamespace = ns.oid WHERE c.relname = 'shared_rows_unmoved')";

// New objects are made in the first schema of the search path: the role's, made or checked
// just before. The trigger function keeps that path, and notifies the role's channel without
// telling anything but that something changed.
const char *const kOwnSchemaFirst =
    "SELECT set_config('search_path', quote_ident($1::text) || ', pg_catalog, pg_temp', true)";

const char *const kDefinitions[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " owner name PRIMARY KEY DEFAULT current_user,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(),"
    " last_seq bigint NOT NULL DEFAULT 0,"
    " channel text NOT NULL DEFAULT 'quillet_' || replace(gen_random_uuid()::text, '-', ''))",
    "CREATE TABLE IF NOT EXISTS zones ("
    " owner name NOT NULL DEFAULT current_user,"
    " zone text NOT NULL,"
    " incarnation uuid NOT NULL DEFAULT gen_random_uuid(),"
    " deleted boolean NOT NULL DEFAULT false,"
    " seq bigint NOT NULL,"
    " last_seq bigint NOT NULL DEFAULT 0,"
    " PRIMARY KEY (owner, zone))",
    "CREATE TABLE IF NOT EXISTS records ("
    " owner name NOT NULL DEFAULT current_user,"
    " zone text NOT NULL,"
    " name text NOT NULL,"
    " type text NOT NULL,"
    " fields bytea NOT NULL,"
    " tag text NOT NULL,"
    " seq bigint NOT NULL,"
    " deleted boolean NOT NULL DEFAULT false,"
    " PRIMARY KEY (owner, zone, name),"
    " FOREIGN KEY (owner, zone) REFERENCES zones (owner, zone) ON DELETE CASCADE)",
    "CREATE INDEX IF NOT EXISTS records_in_change_order ON records (owner, zone, seq)",
    "CREATE INDEX IF NOT EXISTS zones_in_change_order ON zones (owner, seq)",
    "CREATE OR REPLACE FUNCTION notify_change() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS "
    "$$BEGIN PERFORM pg_notify(channel, '') FROM accounts WHERE owner = current_user; RETURN NULL; END$$",
    "REVOKE ALL ON FUNCTION notify_change() FROM PUBLIC",
    "DROP TRIGGER IF EXISTS records_changed ON records",
    "CREATE TRIGGER records_changed AFTER INSERT OR UPDATE ON records"
    " FOR EACH ROW EXECUTE FUNCTION notify_change()",
    // Made or deleted; the counter that every save moves does not concern listeners.
    "DROP TRIGGER IF EXISTS zones_changed ON zones",
    "CREATE TRIGGER zones_changed AFTER INSERT OR UPDATE OF deleted ON zones"
    " FOR EACH ROW EXECUTE FUNCTION notify_change()",
};

// Marks a role's schema whose rows of the shared schema of earlier versions are still to be
// moved there: the move was left for a later connection (see PostgresSharedSchema).
const char *const kMovePending = "CREATE TABLE IF NOT EXISTS shared_rows_unmoved ()";
const char *const kMoveDone = "DROP TABLE IF EXISTS shared_rows_unmoved";

const char *const kOwnSchemaLast =
    "SELECT set_config('search_path', 'pg_catalog, ' || quote_ident($1::text) || ', pg_temp', false)";

// What a connection that makes the schema may meet when another connection of the role makes
// it at the same moment: the catalogue's unique indexes, or a deadlock between the two.
bool madeElsewhereMeanwhile(const QByteArray &state)
{
    return state == "23505" || state == "42P06" || state == "42P07" || state == "42710" || state == "40P01";
}

struct Names
{
    QString schema;
    QString quotedSchema;
    QString quotedRole;
    QString quotedDatabase;
};

PostgresResult fail(const QString &message)
{
    return PostgresResult(nullptr, message, PostgresResult::Ending::Refused);
}

// Moves the role's rows from the shared schema of earlier versions in the transaction that makes
// the role's schema, or marks the move as left for a later connection.
PostgresResult moveSharedRowsFirst(PostgresConnection &connection)
{
    if (PostgresSharedSchema::moveRows(connection) == PostgresSharedSchema::Outcome::Deferred)
        return connection.exec(kMovePending);
    return {};
}

// The move that an earlier connection left for later.
PostgresResult moveSharedRowsLater(PostgresConnection &connection)
{
    if (PostgresSharedSchema::moveRows(connection) == PostgresSharedSchema::Outcome::Deferred)
        return {};
    return connection.exec(kMoveDone);
}

PostgresResult create(PostgresConnection &connection, const Names &names, bool schemaExists)
{
    if (!schemaExists) {
        const PostgresResult made = connection.exec(kCreateSchema);
        if (made.sqlState() == "42501")
            return fail(QStringLiteral("Quillet may not make its schema \"%1\" in the database. Ask the database"
                                       " administrator to run CREATE SCHEMA %2 AUTHORIZATION %3 (or GRANT CREATE ON"
                                       " DATABASE %4 TO %3).")
                            .arg(names.schema, names.quotedSchema, names.quotedRole, names.quotedDatabase));
        if (!made.ok())
            return made;
    }
    const PostgresResult path = connection.exec(kOwnSchemaFirst, {names.schema.toUtf8()});
    if (!path.ok())
        return path;
    for (const char *statement : kDefinitions) {
        const PostgresResult result = connection.exec(statement);
        if (!result.ok())
            return result;
    }
    return moveSharedRowsFirst(connection);
}

PostgresResult inTransaction(PostgresConnection &connection, const std::function<PostgresResult()> &work)
{
    PostgresResult begin = connection.exec("BEGIN");
    if (!begin.ok())
        return begin;
    PostgresResult result = work();
    const PostgresResult end = connection.exec(result.ok() ? "COMMIT" : "ROLLBACK");
    return result.ok() ? end : result;
}

QString notYoursAlone(const QString &schema, const QString &problems)
{
    return QStringLiteral("The schema \"%1\" that keeps your synced tabs is not yours alone (%2), so Quillet does"
                          " not use it. Ask the database administrator to remove it or to give it to you alone.")
        .arg(schema, problems);
}

} // namespace

const char *const PostgresSchema::kListen =
    "DO $$BEGIN EXECUTE format('LISTEN %I', (SELECT channel FROM accounts WHERE owner = current_user)); END$$";

std::optional<SyncError> PostgresSchema::ensure(PostgresConnection &connection, Prepared *prepared)
{
    const auto failed = [&connection](const PostgresResult &result) {
        return PostgresFailure::ofStatement(result, !connection.isUsable());
    };
    const auto refused = [](const QString &sentence) {
        return PostgresFailure::of(SyncError::Kind::ServiceUnavailable, sentence);
    };
    const PostgresResult catalogOnly = connection.exec(kCatalogOnly);
    if (!catalogOnly.ok())
        return failed(catalogOnly);
    const PostgresResult namesRow = connection.exec(kNames);
    if (!namesRow.ok())
        return failed(namesRow);
    const Names names{namesRow.text(0, 0), namesRow.text(0, 1), namesRow.text(0, 2), namesRow.text(0, 3)};

    // Every connection after the first only looks; the first makes what is missing and looks
    // again, as does one that lost a race with another connection of the role.
    constexpr int kTries = 4;
    bool moveTried = false;
    bool movePending = false;
    for (int attempt = 1;; ++attempt) {
        const PostgresResult state = connection.exec(kInspect, {names.schema.toUtf8()});
        if (!state.ok())
            return failed(state);
        if (!state.isNull(0, 2))
            return refused(notYoursAlone(names.schema, state.text(0, 2)));
        if (state.boolean(0, 1)) {
            movePending = state.boolean(0, 3);
            break;
        }
        if (attempt > kTries)
            return refused(QStringLiteral("The schema \"%1\" could not be made.").arg(names.schema));
        const bool exists = state.boolean(0, 0);
        const PostgresResult made = inTransaction(connection, [&] { return create(connection, names, exists); });
        moveTried = true;
        if (!made.ok() && (attempt == kTries || !madeElsewhereMeanwhile(made.sqlState())))
            return failed(made);
    }

    const PostgresResult path = connection.exec(kOwnSchemaLast, {names.schema.toUtf8()});
    if (!path.ok())
        return failed(path);
    const PostgresResult account =
        connection.exec("INSERT INTO accounts (owner) VALUES (current_user) ON CONFLICT DO NOTHING");
    if (!account.ok())
        return failed(account);
    // A move left for later by an earlier connection; one tried just now waits for the next.
    if (movePending && !moveTried) {
        const PostgresResult moved = inTransaction(connection, [&] { return moveSharedRowsLater(connection); });
        if (!moved.ok())
            return failed(moved);
    }
    const PostgresResult channelRow = connection.exec("SELECT channel FROM accounts WHERE owner = current_user");
    if (!channelRow.ok() || channelRow.rowCount() != 1)
        return channelRow.ok() ? refused(Strings::text("sync.error.account_missing")) : failed(channelRow);
    prepared->channel = channelRow.bytes(0, 0);
    prepared->schema = names.schema;
    return std::nullopt;
}

QString PostgresSchema::recheck(PostgresConnection &connection, const QString &schema)
{
    const PostgresResult state = connection.exec(kInspect, {schema.toUtf8()});
    if (!state.ok() || state.isNull(0, 2))
        return {};
    return notYoursAlone(schema, state.text(0, 2));
}

} // namespace quillet
