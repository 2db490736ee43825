#include "sync/postgres/PostgresSyncBackend.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "sync/postgres/PostgresConnection.h"
#include "sync/postgres/PostgresFailure.h"
#include "sync/postgres/PostgresFields.h"
#include "sync/postgres/PostgresSchema.h"

#include <QScopeGuard>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <utility>

namespace quillet {

namespace {

// The compare-and-set save. The zone's row is updated first: its counter gives the change its
// place, and its lock makes later saves of the zone wait until this one commits. An empty tag
// creates the record (also over a tombstone); a tag replaces only the live record with that
// tag. No row back means the save did not happen; kWhyNotSaved then tells why.
const char *const kSave =
    "WITH stamp AS ("
    "  UPDATE zones SET last_seq = last_seq + 1"
    "  WHERE owner = current_user AND zone = $1::text AND NOT deleted"
    "  RETURNING last_seq),"
    " changed AS ("
    "  UPDATE records r SET type = $3::text, fields = $4::bytea, tag = gen_random_uuid()::text,"
    "   seq = stamp.last_seq"
    "  FROM stamp"
    "  WHERE $5::text <> '' AND r.owner = current_user AND r.zone = $1::text AND r.name = $2::text"
    "   AND NOT r.deleted AND r.tag = $5::text"
    "  RETURNING r.tag),"
    " created AS ("
    "  INSERT INTO records AS r (owner, zone, name, type, fields, tag, seq)"
    "  SELECT current_user, $1::text, $2::text, $3::text, $4::bytea, gen_random_uuid()::text, stamp.last_seq"
    "  FROM stamp WHERE $5::text = ''"
    "  ON CONFLICT (owner, zone, name) DO UPDATE SET type = EXCLUDED.type, fields = EXCLUDED.fields,"
    "   tag = EXCLUDED.tag, seq = EXCLUDED.seq, deleted = false"
    "  WHERE r.deleted"
    "  RETURNING r.tag)"
    " SELECT tag FROM changed UNION ALL SELECT tag FROM created";

const char *const kWhyNotSaved =
    "SELECT z.zone IS NULL OR z.deleted, r.name IS NOT NULL AND NOT r.deleted, r.type,"
    "  CASE WHEN octet_length(r.fields) <= $3::bigint THEN r.fields END, r.tag"
    " FROM (SELECT 1) one"
    " LEFT JOIN zones z ON z.owner = current_user AND z.zone = $1::text"
    " LEFT JOIN records r ON r.owner = current_user AND r.zone = $1::text AND r.name = $2::text";

// Deletions, many in one statement: each leaves a tombstone with the record's type; deleting what
// is not there changes nothing and succeeds. With a tag, only the live record of that tag goes
// (checked again on the newest version of a row that a save changed meanwhile). The zone's
// counter moves once for all, and each deletion takes a place of its own below it. The names
// that come back are the records deleted; kWhyNotDeleted tells the others apart.
const char *const kDelete =
    "WITH wanted AS (SELECT DISTINCT ON (name) name, tag FROM unnest($2::text[], $3::text[]) AS w(name, tag)),"
    " doomed AS ("
    "  SELECT r.name, row_number() OVER (ORDER BY r.name) AS n FROM records r JOIN wanted w ON w.name = r.name"
    "  WHERE r.owner = current_user AND r.zone = $1::text AND NOT r.deleted AND (w.tag = '' OR r.tag = w.tag)),"
    " stamp AS ("
    "  UPDATE zones SET last_seq = last_seq + (SELECT count(*) FROM doomed)"
    "  WHERE owner = current_user AND zone = $1::text AND NOT deleted AND EXISTS (SELECT FROM doomed)"
    "  RETURNING last_seq - (SELECT count(*) FROM doomed) AS base)"
    " UPDATE records r SET deleted = true, fields = ''::bytea, tag = gen_random_uuid()::text, seq = stamp.base + d.n"
    " FROM stamp, doomed d, wanted w"
    " WHERE r.owner = current_user AND r.zone = $1::text AND r.name = d.name AND w.name = d.name AND NOT r.deleted"
    "  AND (w.tag = '' OR r.tag = w.tag)"
    " RETURNING r.name";

// Why deletions with a tag did not happen: the zone is gone, or the record is live with
// another tag (a conflict, with the server's record), or it is gone already.
const char *const kWhyNotDeleted =
    "SELECT w.name, z.zone IS NULL OR z.deleted, r.name IS NOT NULL AND NOT r.deleted, r.type,"
    "  CASE WHEN octet_length(r.fields) <= $3::bigint THEN r.fields END, r.tag"
    " FROM unnest($2::text[]) AS w(name)"
    " LEFT JOIN zones z ON z.owner = current_user AND z.zone = $1::text"
    " LEFT JOIN records r ON r.owner = current_user AND r.zone = $1::text AND r.name = w.name";

// Made again after a deletion, a zone gets a new incarnation, so tokens of its former self fail.
const char *const kSaveZone =
    "WITH stamp AS ("
    "  UPDATE accounts SET last_seq = last_seq + 1"
    "  WHERE owner = current_user AND NOT EXISTS ("
    "   SELECT 1 FROM zones WHERE owner = current_user AND zone = $1::text AND NOT deleted)"
    "  RETURNING last_seq)"
    " INSERT INTO zones AS z (owner, zone, seq)"
    " SELECT current_user, $1::text, stamp.last_seq FROM stamp"
    " ON CONFLICT (owner, zone) DO UPDATE SET deleted = false, seq = EXCLUDED.seq, incarnation = gen_random_uuid()"
    " WHERE z.deleted";

// One statement, so the zone's incarnation and its changes come from one snapshot. Changes past
// the zone's counter were not made by a save (another program wrote the row): they wait until
// the counter gets there, so that they cannot carry a token past later saves.
const char *const kFetchZone =
    "SELECT z.incarnation::text, z.deleted, r.name, r.type,"
    "  CASE WHEN octet_length(r.fields) <= $4::bigint THEN r.fields END, r.tag, r.seq, r.deleted"
    " FROM zones z"
    " LEFT JOIN LATERAL ("
    "  SELECT * FROM records r"
    "  WHERE r.owner = z.owner AND r.zone = z.zone AND r.seq > $2::bigint AND r.seq <= z.last_seq"
    "  ORDER BY r.seq LIMIT $3::int) r ON z.incarnation::text = $5::text OR $5::text = ''"
    " WHERE z.owner = current_user AND z.zone = $1::text"
    " ORDER BY r.seq";

const char *const kFetchDatabase =
    "SELECT a.incarnation::text, z.zone, z.deleted, z.seq"
    " FROM accounts a"
    " LEFT JOIN zones z ON z.owner = a.owner AND z.seq > $1::bigint"
    "  AND (a.incarnation::text = $2::text OR $2::text = '')"
    " WHERE a.owner = current_user"
    " ORDER BY z.seq";

// The conflict of a save or deletion, with the server's record as kWhyNotSaved or kWhyNotDeleted
// read it: its type, fields and tag from the column given on.
SyncError recordChanged(const PostgresResult &why, int row, int column, const SyncRecordID &id)
{
    SyncError error = PostgresFailure::of(SyncError::Kind::ServerRecordChanged,
                                QStringLiteral("The record was changed on the server."));
    SyncRecord server;
    server.id = id;
    server.recordType = why.text(row, column);
    if (!why.isNull(row, column + 1))
        server.fields = PostgresFields::decode(why.bytes(row, column + 1));
    server.changeTag = why.text(row, column + 2);
    error.serverRecord = server;
    return error;
}

// A text array as PostgreSQL reads it: every element quoted, so that no name is taken for
// syntax.
QByteArray textArray(const QList<QByteArray> &elements)
{
    QByteArray array = "{";
    for (const QByteArray &element : elements) {
        if (array.size() > 1)
            array += ',';
        array += '"';
        for (const char c : element) {
            if (c == '"' || c == '\\')
                array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    return array;
}

SyncRecord recordFromRow(const PostgresResult &rows, int row, const QString &zoneName, int nameColumn)
{
    SyncRecord record;
    record.id = {zoneName, rows.text(row, nameColumn)};
    record.recordType = rows.text(row, nameColumn + 1);
    if (rows.isNull(row, nameColumn + 2))
        qCWarning(lcCloudSync, "Record %s is larger than %lld bytes; its fields are left out",
                  qPrintable(record.id.recordName), static_cast<long long>(PostgresSyncBackend::kMaxRecordBytes));
    else
        record.fields = PostgresFields::decode(rows.bytes(row, nameColumn + 2));
    record.changeTag = rows.text(row, nameColumn + 3);
    return record;
}

// Tokens are "<incarnation>:<sequence>": of the role's account row for the database, of the
// zone for a zone. Answers nullopt for bytes that are not such a token.
std::optional<std::pair<QByteArray, qint64>> readToken(const SyncChangeToken &token)
{
    if (token.isEmpty())
        return std::pair(QByteArray(), qint64(0));
    const qsizetype colon = token.lastIndexOf(':');
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 sequence = token.mid(colon + 1).toLongLong(&ok);
    if (!ok || sequence < 0)
        return std::nullopt;
    return std::pair(token.left(colon), sequence);
}

SyncChangeToken makeToken(const QByteArray &incarnation, qint64 sequence)
{
    return incarnation + ':' + QByteArray::number(sequence);
}

SyncError tokenExpired()
{
    return PostgresFailure::of(SyncError::Kind::ChangeTokenExpired, QStringLiteral("The server does not know this change token."));
}

SyncError zoneNotFound(const QString &zoneName)
{
    return PostgresFailure::of(SyncError::Kind::ZoneNotFound, QStringLiteral("The zone \"%1\" does not exist.").arg(zoneName));
}

// Errors that a schema changed under the connection gives: insufficient privilege, an undefined
// table, schema, function or object.
bool isSchemaChangeState(const QByteArray &state)
{
    return state == "42501" || state == "42P01" || state == "3F000" || state == "42883" || state == "42704";
}

} // namespace

PostgresSyncBackend::PostgresSyncBackend(ServiceFinder findService, std::chrono::milliseconds connectTimeout,
                                         std::chrono::milliseconds statementTimeout)
    : m_findService(std::move(findService)), m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_waiting.connectTimeout = connectTimeout;
    m_waiting.statementTimeout = statementTimeout;
    m_waiting.stopFd = m_stopFd;
}

void PostgresSyncBackend::stopWaiting()
{
    // Never read back: once stopped, every wait ends at once.
    m_stopped = true;
    const quint64 one = 1;
    if (m_stopFd >= 0 && ::write(m_stopFd, &one, sizeof one) != sizeof one)
        qCWarning(lcCloudSync, "Cannot stop the waits for the sync database");
}

PostgresSyncBackend::~PostgresSyncBackend()
{
    disconnect();
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    // The notifier belongs to the worker thread; the engine clears the handler there before it
    // lets the backend go, which also ends the notifier.
    if (m_notifier && m_notifier->thread() != QThread::currentThread())
        m_notifier.release()->deleteLater();
}

PostgresSyncBackend::ServiceFinder PostgresSyncBackend::defaultServiceFinder()
{
    return [] { return PostgresService::find(PostgresService::Environment::current()); };
}

PostgresConnection *PostgresSyncBackend::connection(SyncError *error)
{
    if (m_connection && m_connection->isUsable()) {
        if (!std::exchange(m_recheckDue, false))
            return m_connection.get();
        if (const QString refusal = PostgresSchema::recheck(*m_connection, m_schema); !refusal.isEmpty()) {
            *error = refused(refusal);
            return nullptr;
        }
        if (m_connection->isUsable())
            return m_connection.get();
    }
    disconnect();
    if (m_stopped) {
        *error = PostgresFailure::ofConnection(QString(), true);
        return nullptr;
    }

    const std::optional<PostgresService> service = m_findService();
    if (!service) {
        if (!m_role.isEmpty()) {
            m_role.clear();
            notifyRoleChange();
        }
        *error = PostgresFailure::of(SyncError::Kind::NotAuthenticated, Strings::text("sync.error.no_service"));
        return nullptr;
    }
    QString reason;
    std::unique_ptr<PostgresConnection> connection =
        PostgresConnection::open(service->connectionOptions(), m_waiting, &reason, &PostgresService::securityOptions);
    if (!connection) {
        *error = PostgresFailure::ofConnection(reason, m_stopped);
        return nullptr;
    }
    PostgresSchema::Prepared prepared;
    if (std::optional<SyncError> schemaFailure = PostgresSchema::ensure(*connection, &prepared)) {
        // Tried again later, as the account is: the administrator may mend a refused schema,
        // and a move out of the shared schema that a lock held up goes through then.
        schemaFailure->kind = connection->isUsable() ? SyncError::Kind::ServiceUnavailable : SyncError::Kind::NetworkFailure;
        *error = *schemaFailure;
        return nullptr;
    }
    const PostgresResult listening = connection->exec(PostgresSchema::kListen);
    const PostgresResult role = connection->exec("SELECT current_user::text");
    if (!listening.ok() || !role.ok() || role.rowCount() != 1) {
        *error = PostgresFailure::ofStatement(listening.ok() ? role : listening, !connection->isUsable());
        error->kind = SyncError::Kind::NetworkFailure;
        return nullptr;
    }
    m_connection = std::move(connection);
    m_channel = prepared.channel;
    m_schema = prepared.schema;
    m_incarnation.clear();
    m_recheckDue = false;
    const QString previousRole = m_role;
    m_role = role.text(0, 0);
    qCInfo(lcCloudSync, "Connected to the sync database as role %s", qPrintable(m_role));
    watchSocket();
    if (previousRole != m_role && !previousRole.isEmpty())
        notifyRoleChange();
    // Changes made while there was no connection sent no notification that reached us.
    if (m_connectedBefore)
        notifyRemoteChange();
    m_connectedBefore = true;
    return m_connection.get();
}

void PostgresSyncBackend::disconnect()
{
    m_notifier.reset();
    m_connection.reset();
}

SyncError PostgresSyncBackend::refused(const QString &refusal)
{
    // Nothing more is read or written there: every call connects again and is refused the same
    // way until the schema is the role's alone again.
    qCWarning(lcCloudSync, "Sync stops: %s", qPrintable(refusal));
    disconnect();
    return PostgresFailure::of(SyncError::Kind::ServiceUnavailable, refusal);
}

SyncError PostgresSyncBackend::failure(const PostgresResult &result)
{
    // Refused rights, or a table or schema that is not where it was: the schema may have been
    // given to someone else since the connection looked at it.
    if (m_connection && m_connection->isUsable() && isSchemaChangeState(result.sqlState())) {
        if (const QString refusal = PostgresSchema::recheck(*m_connection, m_schema); !refusal.isEmpty())
            return refused(refusal);
    }
    const bool broken = !m_connection->isUsable() || result.sqlState().startsWith("08");
    const SyncError error = PostgresFailure::ofStatement(result, broken);
    if (broken || result.ending() == PostgresResult::Ending::Stopped)
        disconnect();
    return error;
}

SyncResult<QString> PostgresSyncBackend::role()
{
    SyncError error;
    if (connection(&error))
        return m_role;
    if (error.kind == SyncError::Kind::NotAuthenticated && !m_findService())
        return QString();
    return error;
}

SyncStatus PostgresSyncBackend::saveZone(const QString &zoneName)
{
    const auto afterCall = qScopeGuard([this] { takeNotificationsLeftByCall(); });
    SyncError error;
    PostgresConnection *link = connection(&error);
    if (!link)
        return error;
    const PostgresResult result = link->exec(kSaveZone, {zoneName.toUtf8()});
    if (!result.ok())
        return failure(result);
    return SyncDone{};
}

SyncResult<std::optional<SyncRecord>> PostgresSyncBackend::save(PostgresConnection &link, const SyncRecord &record,
                                                                 SyncError *recordError)
{
    const QByteArray zone = record.id.zoneName.toUtf8();
    const QByteArray name = record.id.recordName.toUtf8();
    const PostgresResult saved = link.exec(kSave, {zone, name, record.recordType.toUtf8(),
                                                   PostgresConnection::Parameter::bytes(PostgresFields::encode(record.fields)),
                                                   record.changeTag.toUtf8()});
    if (!saved.ok())
        return failure(saved);
    if (saved.rowCount() == 1) {
        SyncRecord stored = record;
        stored.changeTag = saved.text(0, 0);
        return std::optional(stored);
    }

    const PostgresResult why = link.exec(kWhyNotSaved, {zone, name, QByteArray::number(kMaxRecordBytes)});
    if (!why.ok() || why.rowCount() != 1)
        return failure(why);
    if (why.boolean(0, 0)) {
        *recordError = zoneNotFound(record.id.zoneName);
    } else if (why.boolean(0, 1)) {
        *recordError = recordChanged(why, 0, 2, record.id);
    } else {
        *recordError = PostgresFailure::of(SyncError::Kind::UnknownItem, QStringLiteral("The record is not on the server."));
    }
    return std::optional<SyncRecord>();
}

SyncResult<SyncModifyResult> PostgresSyncBackend::modifyRecords(const std::vector<SyncRecord> &saves,
                                                                const std::vector<SyncRecordDeletion> &deletions)
{
    const auto afterCall = qScopeGuard([this] { takeNotificationsLeftByCall(); });
    SyncError error;
    PostgresConnection *link = connection(&error);
    if (!link)
        return error;
    SyncModifyResult result;
    for (const SyncRecord &record : saves) {
        SyncError recordError;
        const SyncResult<std::optional<SyncRecord>> saved = save(*link, record, &recordError);
        if (!saved.ok())
            return saved.error();
        if (saved.value())
            result.savedRecords.push_back(*saved.value());
        else
            result.failedSaves.push_back({record, recordError});
    }
    if (!deletions.empty()) {
        const SyncResult<SyncDone> deleted = remove(*link, deletions, &result);
        if (!deleted.ok())
            return deleted.error();
    }
    return result;
}

SyncStatus PostgresSyncBackend::remove(PostgresConnection &link, const std::vector<SyncRecordDeletion> &deletions,
                                       SyncModifyResult *result)
{
    // A trimmed clipboard history deletes thousands of records: one statement per zone, and
    // one more for those that did not go.
    std::map<QString, std::vector<const SyncRecordDeletion *>> byZone;
    for (const SyncRecordDeletion &deletion : deletions)
        byZone[deletion.id.zoneName].push_back(&deletion);
    for (const auto &[zoneName, zoneDeletions] : byZone) {
        QList<QByteArray> names;
        QList<QByteArray> tags;
        for (const SyncRecordDeletion *deletion : zoneDeletions) {
            names.append(deletion->id.recordName.toUtf8());
            tags.append(deletion->changeTag.toUtf8());
        }
        const QByteArray zone = zoneName.toUtf8();
        const PostgresResult deleted = link.exec(kDelete, {zone, textArray(names), textArray(tags)});
        if (!deleted.ok())
            return failure(deleted);
        QSet<QString> gone;
        for (int row = 0; row < deleted.rowCount(); ++row)
            gone.insert(deleted.text(row, 0));
        QList<QByteArray> unsure;
        for (const SyncRecordDeletion *deletion : zoneDeletions) {
            if (!gone.contains(deletion->id.recordName) && !deletion->changeTag.isEmpty())
                unsure.append(deletion->id.recordName.toUtf8());
        }
        QSet<QString> changed;
        if (!unsure.isEmpty()) {
            const PostgresResult why =
                link.exec(kWhyNotDeleted, {zone, textArray(unsure), QByteArray::number(kMaxRecordBytes)});
            if (!why.ok())
                return failure(why);
            for (int row = 0; row < why.rowCount(); ++row) {
                if (why.boolean(row, 1) || !why.boolean(row, 2))
                    continue;
                const SyncRecordID id{zoneName, why.text(row, 0)};
                changed.insert(id.recordName);
                result->failedDeletions.push_back({id, recordChanged(why, row, 3, id)});
            }
        }
        for (const SyncRecordDeletion *deletion : zoneDeletions) {
            if (!changed.contains(deletion->id.recordName))
                result->deletedRecordIDs.push_back(deletion->id);
        }
    }
    return SyncDone{};
}

PostgresConnection *PostgresSyncBackend::connectionForFetch(const SyncChangeToken &since,
                                                            std::pair<QByteArray, qint64> *place, SyncError *error)
{
    const auto position = readToken(since);
    if (!position) {
        *error = tokenExpired();
        return nullptr;
    }
    *place = *position;
    return connection(error);
}

SyncResult<SyncDatabaseChanges> PostgresSyncBackend::fetchDatabaseChanges(const SyncChangeToken &since)
{
    const auto afterCall = qScopeGuard([this] { takeNotificationsLeftByCall(); });
    std::pair<QByteArray, qint64> place;
    SyncError error;
    PostgresConnection *link = connectionForFetch(since, &place, &error);
    if (!link)
        return error;
    const PostgresResult rows =
        link->exec(kFetchDatabase, {QByteArray::number(place.second), place.first});
    if (!rows.ok())
        return failure(rows);
    if (rows.rowCount() == 0)
        return PostgresFailure::of(SyncError::Kind::InternalError, Strings::text("sync.error.account_missing"));
    const QByteArray incarnation = rows.bytes(0, 0);
    if (m_incarnation.isEmpty()) {
        m_incarnation = incarnation;
    } else if (incarnation != m_incarnation) {
        // The next call connects again: it looks whether this schema is the role's alone and
        // listens on its channel.
        qCInfo(lcCloudSync, "Another schema took the name %s since the connection was made", qPrintable(m_schema));
        disconnect();
    }
    if (!since.isEmpty() && incarnation != place.first)
        return tokenExpired();

    SyncDatabaseChanges changes;
    qint64 last = place.second;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.isNull(row, 1))
            continue;
        const QString zone = rows.text(row, 1);
        (rows.boolean(row, 2) ? changes.deletedZones : changes.modifiedZones).push_back(zone);
        last = rows.int64(row, 3);
    }
    changes.token = makeToken(incarnation, last);
    return changes;
}

SyncResult<SyncZoneChanges> PostgresSyncBackend::fetchZoneChanges(const QString &zoneName,
                                                                  const SyncChangeToken &since, int limit)
{
    const auto afterCall = qScopeGuard([this] { takeNotificationsLeftByCall(); });
    std::pair<QByteArray, qint64> place;
    SyncError error;
    PostgresConnection *link = connectionForFetch(since, &place, &error);
    if (!link)
        return error;
    limit = std::max(limit, 1);
    // One row more than asked for tells whether more are coming.
    const PostgresResult rows =
        link->exec(kFetchZone, {zoneName.toUtf8(), QByteArray::number(place.second), QByteArray::number(limit + 1),
                                QByteArray::number(kMaxRecordBytes), place.first});
    if (!rows.ok())
        return failure(rows);
    if (rows.rowCount() == 0 || rows.boolean(0, 1))
        return zoneNotFound(zoneName);
    const QByteArray incarnation = rows.bytes(0, 0);
    if (!since.isEmpty() && incarnation != place.first)
        return tokenExpired();

    SyncZoneChanges changes;
    qint64 last = place.second;
    const int count = std::min(rows.rowCount(), limit);
    for (int row = 0; row < count; ++row) {
        if (rows.isNull(row, 2))
            continue;
        last = rows.int64(row, 6);
        if (rows.boolean(row, 7))
            changes.deletions.push_back({{zoneName, rows.text(row, 2)}, rows.text(row, 3)});
        else
            changes.modifications.push_back(recordFromRow(rows, row, zoneName, 2));
    }
    changes.moreComing = rows.rowCount() > limit;
    changes.token = makeToken(incarnation, last);
    return changes;
}

} // namespace quillet
