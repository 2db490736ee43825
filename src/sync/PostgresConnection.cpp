/*
 * Wraps libpq's C calls so that connections and results free themselves and failures come back as
 * text. A connection is opened from keyword and value pairs, then runs statements through exec,
 * which hands each libpq result to a PostgresResult together with its failure text. That text
 * alone decides ok(), so exec must never leave it empty for a failed statement. The column readers
 * expect the binary format that exec requests.
 */
#include "sync/PostgresConnection.h"

#include "platform/Log.h"

#include <libpq-fe.h>

#include <QtEndian>

#include <vector>

namespace quillet {

namespace {

// libpq writes the server's notices ("already exists, skipping", a shutdown's FATAL) to
// stderr by default; they belong in the sync log's debug lines.
void logNotice(void *, const char *message)
{
    qCDebug(lcCloudSync, "PostgreSQL: %s", QByteArray(message).trimmed().constData());
}

} // namespace

void PostgresResult::Free::operator()(pg_result *result) const
{
    // Also runs for a null result, which PQclear ignores.
    PQclear(result);
}

PostgresResult::PostgresResult(pg_result *result, QString failure)
    : m_result(result, Free()), m_failure(std::move(failure))
{
}

QByteArray PostgresResult::sqlState() const
{
    if (!m_result)
        return {};
    return QByteArray(PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE));
}

int PostgresResult::rowCount() const
{
    // A default-constructed result is ok() yet holds no pg_result, hence both checks.
    return m_result && ok() ? PQntuples(m_result.get()) : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

// SQL NULL has length 0 and reads as empty bytes here; isNull tells the two apart.
QByteArray PostgresResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QString PostgresResult::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 PostgresResult::int64(int row, int column) const
{
    // Binary int8 is eight bytes in network order; a column of another width is a fault of
    // the statement, read as 0 rather than past the value.
    if (PQgetlength(m_result.get(), row, column) != 8)
        return 0;
    return qFromBigEndian<qint64>(PQgetvalue(m_result.get(), row, column));
}

bool PostgresResult::boolean(int row, int column) const
{
    // A binary bool is one byte. NULL has length 0, so it reads as false.
    return PQgetlength(m_result.get(), row, column) == 1 && *PQgetvalue(m_result.get(), row, column) != 0;
}

PostgresConnection::PostgresConnection(pg_conn *connection) : m_connection(connection) {}

PostgresConnection::~PostgresConnection()
{
    PQfinish(m_connection);
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const QList<std::pair<QByteArray, QByteArray>> &options,
                                                             QString *failure)
{
    std::vector<const char *> keywords;
    std::vector<const char *> values;
    for (const auto &[keyword, value] : options) {
        // These pointers borrow from options, which outlives the connect call.
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    // libpq stops at the first null keyword, so the arrays need no count.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn *connection = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection) {
        *failure = QStringLiteral("out of memory");
        return nullptr;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        *failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        // libpq hands out a connection object even when connecting failed; it must be freed, after
        // its message has been copied.
        PQfinish(connection);
        return nullptr;
    }
    PQsetNoticeProcessor(connection, logNotice, nullptr);
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(connection));
}

PostgresResult PostgresConnection::exec(const char *sql, std::initializer_list<Parameter> parameters)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Parameter &parameter : parameters) {
        // A null pointer is how libpq is told SQL NULL; an empty value still has a non-null
        // pointer and stays an empty string.
        values.push_back(parameter.value ? parameter.value->constData() : nullptr);
        lengths.push_back(parameter.value ? int(parameter.value->size()) : 0);
        formats.push_back(parameter.binary ? 1 : 0);
    }
    // The null type array lets the server infer parameter types; the final 1 asks for binary rows.
    pg_result *result = PQexecParams(m_connection, sql, int(values.size()), nullptr, values.data(), lengths.data(),
                                     formats.data(), 1);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PostgresResult(result, {});
    QString failure = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection)).trimmed();
    if (failure.isEmpty())
        failure = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
    if (failure.isEmpty())
        failure = QStringLiteral("the statement failed");
    // The failed result is kept so that sqlState() can still read its code.
    return PostgresResult(result, failure);
}

// Reports the state libpq last noticed without probing the server, so a dropped link shows up
// after a failed read or statement.
bool PostgresConnection::isUsable() const
{
    return PQstatus(m_connection) == CONNECTION_OK;
}

int PostgresConnection::socket() const
{
    return PQsocket(m_connection);
}

int PostgresConnection::backendPid() const
{
    return PQbackendPID(m_connection);
}

bool PostgresConnection::takeNotifications(QList<Notification> *notifications)
{
    if (!PQconsumeInput(m_connection))
        return false;
    // Also drains notifications that arrived while exec was reading an answer. Each one is copied,
    // then freed.
    while (PGnotify *notify = PQnotifies(m_connection)) {
        notifications->append({QByteArray(notify->relname), QByteArray(notify->extra), notify->be_pid});
        PQfreemem(notify);
    }
    return isUsable();
}

} // namespace quillet
