#include "sync/postgres/PostgresSharedSchema.h"

#include "platform/core/Log.h"
#include "sync/postgres/PostgresConnection.h"

namespace quillet {

namespace {

// What of the shared schema this role may read at all; what in it would run code as this role
// when it reads or deletes there (views, rules, deletion triggers, policies other than the one
// earlier versions made, columns of types that are not built in: reading and deleting run
// nothing else, as defaults, checks and index expressions run on writes only); and why rows in
// this role's name there may have been written by someone else. Trusted are this role, the
// database's owner and the superusers; any other role that may write the tables must be held
// to its own rows by row security, which a role that bypasses it is not.
const char *const kInspectShared =
    "WITH old AS (SELECT c.oid, c.relname, c.relkind, c.relowner, c.relacl, c.relrowsecurity"
    "  FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    "  WHERE n.nspname = 'quillet' AND c.relname IN ('accounts', 'zones', 'records')),"
    " trusted AS (SELECT oid FROM pg_catalog.pg_roles WHERE rolsuper OR rolname = current_user"
    "  OR oid = (SELECT datdba FROM pg_catalog.pg_database WHERE datname = current_database())),"
    " problems AS ("
    "  SELECT format('%I is not a plain table', relname) AS problem FROM old WHERE relkind <> 'r'"
    "  UNION ALL"
    "  SELECT format('%I has rules', relname) FROM old WHERE EXISTS (SELECT FROM pg_rewrite r WHERE r.ev_class = old.oid)"
    "  UNION ALL"
    "  SELECT format('%I has the deletion trigger %I', old.relname, g.tgname) FROM old"
    "  JOIN pg_trigger g ON g.tgrelid = old.oid WHERE NOT g.tgisinternal AND g.tgtype & 40 <> 0"
    "  UNION ALL"
    "  SELECT format('%I has the policy %I', old.relname, p.polname) FROM old JOIN pg_policy p ON p.polrelid = old.oid"
    "  WHERE pg_get_expr(p.polqual, p.polrelid) IS DISTINCT FROM '(owner = CURRENT_USER)'"
    "   OR coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '(owner = CURRENT_USER)') <> '(owner = CURRENT_USER)'"
    "  UNION ALL"
    "  SELECT format('column %I of %I has the type %s', a.attname, old.relname, format_type(a.atttypid, a.atttypmod))"
    "  FROM old JOIN pg_attribute a ON a.attrelid = old.oid"
    "  WHERE a.attnum > 0 AND NOT a.attisdropped AND a.atttypid >= 16384),"
    " distrust AS ("
    "  SELECT format('the schema belongs to role %I', pg_get_userbyid(nspowner)) AS reason FROM pg_namespace"
    "  WHERE nspname = 'quillet' AND nspowner NOT IN (SELECT oid FROM trusted)"
    "  UNION ALL"
    "  SELECT format('table %I belongs to role %I', relname, pg_get_userbyid(relowner)) FROM old"
    "  WHERE relowner NOT IN (SELECT oid FROM trusted)"
    "  UNION ALL"
    "  SELECT format('%s may write table %I without row security', CASE a.grantee WHEN 0 THEN 'PUBLIC'"
    "    ELSE format('role %I', pg_get_userbyid(a.grantee)) END, old.relname)"
    "  FROM old CROSS JOIN LATERAL aclexplode(old.relacl) a"
    "  WHERE NOT old.relrowsecurity AND a.privilege_type IN ('INSERT', 'UPDATE')"
    "   AND a.grantee NOT IN (SELECT oid FROM trusted)"
    "  UNION ALL"
    "  SELECT format('role %I may write table %I past its row security', r.rolname, old.relname)"
    "  FROM old CROSS JOIN pg_roles r"
    "  WHERE r.rolbypassrls AND r.oid NOT IN (SELECT oid FROM trusted)"
    "   AND has_table_privilege(r.oid, old.oid, 'INSERT, UPDATE'))"
    " SELECT (SELECT count(*) = 3 AND bool_and(has_table_privilege(oid, 'SELECT')"
    "    AND has_table_privilege(oid, 'DELETE')) FROM old)"
    "  AND coalesce((SELECT has_schema_privilege(oid, 'USAGE') FROM pg_namespace WHERE nspname = 'quillet'), false),"
    "  (SELECT string_agg(problem, '; ' ORDER BY problem) FROM problems),"
    "  (SELECT string_agg(DISTINCT reason, '; ') FROM distrust)";

// Whether anything there is in this role's name: without that, nothing needs to be trusted.
const char *const kHasRows =
    "SELECT EXISTS (SELECT FROM ONLY quillet.accounts WHERE owner = current_user)"
    " OR EXISTS (SELECT FROM ONLY quillet.zones WHERE owner = current_user)"
    " OR EXISTS (SELECT FROM ONLY quillet.records WHERE owner = current_user)";

// Only this role's rows, whatever the shared tables' policies say; other roles' rows stay.
//
// A zone comes whole, with its incarnation and counter, where the role's schema does not have
// it yet or has it without records (made by a device whose move was left for later); it counts
// as a change of the role's zones, so that every device looks at it again. Into a zone already
// in use, the records come as new changes of that zone; records it already holds stay as they
// are there, and their rows in the shared schema stay too, so nothing is lost.
const char *const kMoveRows[] = {
    "INSERT INTO accounts (owner, incarnation, last_seq)"
    " SELECT owner, incarnation, last_seq FROM ONLY quillet.accounts WHERE owner = current_user"
    " ON CONFLICT (owner) DO NOTHING",
    "INSERT INTO accounts (owner) VALUES (current_user) ON CONFLICT (owner) DO NOTHING",
    "WITH old AS ("
    "  SELECT o.zone, o.incarnation, o.deleted, o.last_seq, row_number() OVER (ORDER BY o.seq, o.zone) AS n"
    "  FROM ONLY quillet.zones o WHERE o.owner = current_user),"
    " taken AS ("
    "  SELECT old.* FROM old LEFT JOIN zones z ON z.owner = current_user AND z.zone = old.zone"
    "  WHERE z.zone IS NULL OR (NOT old.deleted"
    "   AND NOT EXISTS (SELECT FROM records r WHERE r.owner = current_user AND r.zone = old.zone))),"
    " stamp AS ("
    "  UPDATE accounts SET last_seq = last_seq + (SELECT count(*) FROM old)"
    "  WHERE owner = current_user AND EXISTS (SELECT FROM taken)"
    "  RETURNING last_seq - (SELECT count(*) FROM old) AS base)"
    " INSERT INTO zones AS z (owner, zone, incarnation, deleted, seq, last_seq)"
    " SELECT current_user, taken.zone, taken.incarnation, taken.deleted, stamp.base + taken.n, taken.last_seq"
    " FROM taken, stamp"
    " ON CONFLICT (owner, zone) DO UPDATE SET incarnation = EXCLUDED.incarnation, deleted = EXCLUDED.deleted,"
    "  seq = EXCLUDED.seq, last_seq = EXCLUDED.last_seq",
    "WITH moving AS ("
    "  SELECT o.zone, o.name, o.type, o.fields, o.tag, o.seq, o.deleted,"
    "   row_number() OVER (PARTITION BY o.zone ORDER BY o.seq, o.name) AS n"
    "  FROM ONLY quillet.records o"
    "  WHERE o.owner = current_user"
    "   AND NOT EXISTS (SELECT FROM records r WHERE r.owner = current_user AND r.zone = o.zone AND r.name = o.name)),"
    " counts AS (SELECT zone, count(*) AS moved FROM moving GROUP BY zone),"
    " stamp AS ("
    "  UPDATE zones z SET last_seq = z.last_seq + counts.moved FROM counts"
    "  WHERE z.owner = current_user AND z.zone = counts.zone AND z.incarnation IS DISTINCT FROM ("
    "   SELECT o.incarnation FROM ONLY quillet.zones o WHERE o.owner = current_user AND o.zone = counts.zone)"
    "  RETURNING z.zone, z.last_seq - counts.moved AS base)"
    " INSERT INTO records (owner, zone, name, type, fields, tag, seq, deleted)"
    " SELECT current_user, m.zone, m.name, m.type, m.fields, m.tag, coalesce(s.base + m.n, m.seq), m.deleted"
    " FROM moving m LEFT JOIN stamp s ON s.zone = m.zone"
    " WHERE EXISTS (SELECT FROM zones z WHERE z.owner = current_user AND z.zone = m.zone)"
    " ON CONFLICT (owner, zone, name) DO NOTHING",
    "DELETE FROM ONLY quillet.records o WHERE o.owner = current_user AND EXISTS ("
    " SELECT FROM records r WHERE r.owner = current_user AND r.zone = o.zone AND r.name = o.name AND r.tag = o.tag)",
    "DELETE FROM ONLY quillet.zones o WHERE o.owner = current_user AND NOT EXISTS ("
    " SELECT FROM ONLY quillet.records x WHERE x.owner = current_user AND x.zone = o.zone)",
    "DELETE FROM ONLY quillet.accounts o WHERE o.owner = current_user AND NOT EXISTS ("
    " SELECT FROM ONLY quillet.zones x WHERE x.owner = current_user)",
};

const char *const kLeftBehind = "SELECT count(*) FROM ONLY quillet.records WHERE owner = current_user";

// "lock_not_available": a lock that cannot be had within the (tiny) time allowed.
bool isLockNotAvailable(const PostgresResult &result)
{
    return result.sqlState() == "55P03";
}

PostgresSharedSchema::Outcome deferred(const PostgresResult &failed)
{
    if (isLockNotAvailable(failed))
        qCInfo(lcCloudSync, "The shared schema \"quillet\" of earlier versions is locked by another connection: this"
                            " role's records there are moved at a later connection");
    else
        qCWarning(lcCloudSync, "This role's records in the shared schema \"quillet\" of earlier versions were not moved,"
                               " and are tried again at a later connection: %s",
                  qPrintable(failed.failure()));
    return PostgresSharedSchema::Outcome::Deferred;
}

PostgresSharedSchema::Outcome tryMove(PostgresConnection &connection)
{
    const PostgresResult shared = connection.exec(kInspectShared);
    if (!shared.ok())
        return deferred(shared);
    if (!shared.boolean(0, 0))
        return PostgresSharedSchema::Outcome::Nothing;
    if (!shared.isNull(0, 1)) {
        qCWarning(lcCloudSync, "The shared schema \"quillet\" of earlier versions is not read: another role changed it"
                               " (%s), so reading it could run that role's code as this one. Ask the database"
                               " administrator to look at it; Quillet tries again at a later connection.",
                  qPrintable(shared.text(0, 1)));
        return PostgresSharedSchema::Outcome::Deferred;
    }
    const PostgresResult hasRows = connection.exec(kHasRows);
    if (!hasRows.ok())
        return deferred(hasRows);
    if (!hasRows.boolean(0, 0))
        return PostgresSharedSchema::Outcome::Nothing;
    if (!shared.isNull(0, 2)) {
        qCWarning(lcCloudSync, "This role's records in the shared schema \"quillet\" of earlier versions are not moved:"
                               " %s, so rows there in this role's name may have been written by someone else. Ask the"
                               " database administrator to give the schema and its tables to the database's owner"
                               " after looking at them; Quillet tries again at a later connection.",
                  qPrintable(shared.text(0, 2)));
        return PostgresSharedSchema::Outcome::Deferred;
    }
    for (const char *statement : kMoveRows) {
        const PostgresResult result = connection.exec(statement);
        if (!result.ok())
            return deferred(result);
    }
    const PostgresResult left = connection.exec(kLeftBehind);
    if (!left.ok())
        return deferred(left);
    if (const qint64 count = left.int64(0, 0); count > 0)
        qCWarning(lcCloudSync, "%lld of this role's records stay in the shared schema \"quillet\" of earlier versions:"
                               " its own schema holds other versions of them",
                  static_cast<long long>(count));
    qCInfo(lcCloudSync, "Moved this role's records out of the shared schema of earlier versions");
    return PostgresSharedSchema::Outcome::Moved;
}

} // namespace

PostgresSharedSchema::Outcome PostgresSharedSchema::moveRows(PostgresConnection &connection)
{
    // Whatever fails in the move is undone alone; the transaction around it goes on.
    const PostgresResult savepoint = connection.exec("SAVEPOINT shared_schema_move");
    if (!savepoint.ok())
        return deferred(savepoint);
    // A lock held elsewhere is not waited for, on a table or on a row: the role's own sync
    // would wait with it.
    const PostgresResult noWait = connection.exec("SET LOCAL lock_timeout = '1ms'");
    const Outcome outcome = noWait.ok() ? tryMove(connection) : deferred(noWait);
    const PostgresResult end = connection.exec(outcome == Outcome::Moved ? "RELEASE SAVEPOINT shared_schema_move"
                                                                           : "ROLLBACK TO SAVEPOINT shared_schema_move");
    if (!end.ok())
        return deferred(end);
    return outcome;
}

} // namespace quillet
