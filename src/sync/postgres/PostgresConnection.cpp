#include "sync/postgres/PostgresConnection.h"

#include "platform/core/Log.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QtEndian>

#include <poll.h>

#include <cerrno>

#include <vector>

namespace quillet {

namespace {

// libpq writes the server's notices ("already exists, skipping", a shutdown's FATAL) to
// stderr by default; they belong in the sync log's debug lines.
void logNotice(void *, const char *message)
{
    qCDebug(lcCloudSync, "PostgreSQL: %s", QByteArray(message).trimmed().constData());
}

// Waits until the socket is ready for the events, the deadline passes or the stop descriptor
// becomes readable.
PostgresConnection::Ready waitForSocket(int socket, short events, const QElapsedTimer &clock, std::chrono::milliseconds timeout,
                    int stopFd)
{
    using Ready = PostgresConnection::Ready;
    for (;;) {
        const qint64 left = timeout.count() - clock.elapsed();
        if (left <= 0)
            return Ready::TimedOut;
        pollfd fds[2] = {{socket, events, 0}, {stopFd, POLLIN, 0}};
        const int count = ::poll(fds, stopFd >= 0 ? 2 : 1, int(std::min<qint64>(left, 60000)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Ready::Broken;
        if (stopFd >= 0 && (fds[1].revents & POLLIN))
            return Ready::Stopped;
        if (fds[0].revents != 0)
            return Ready::Yes;
    }
}

PostgresConnection::Settings settingsOf(PQconninfoOption *options)
{
    PostgresConnection::Settings settings;
    for (const PQconninfoOption *option = options; option && option->keyword; ++option) {
        if (option->val)
            settings.insert(option->keyword, option->val);
    }
    PQconninfoFree(options);
    return settings;
}

pg_conn *startConnection(const PostgresConnection::Options &options)
{
    std::vector<const char *> keywords;
    std::vector<const char *> values;
    for (const auto &[keyword, value] : options) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectStartParams(keywords.data(), values.data(), 0);
}

QString endingText(PostgresConnection::Ready ready)
{
    return ready == PostgresConnection::Ready::Stopped ? QStringLiteral("the wait for the server was given up")
                                   : QStringLiteral("the server did not answer in time");
}

} // namespace

void PostgresResult::Free::operator()(pg_result *result) const
{
    PQclear(result);
}

PostgresResult::PostgresResult(pg_result *result, QString failure, Ending ending)
    : m_result(result, Free()), m_failure(std::move(failure)), m_ending(ending)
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
    return m_result && ok() ? PQntuples(m_result.get()) : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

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
    return PQgetlength(m_result.get(), row, column) == 1 && *PQgetvalue(m_result.get(), row, column) != 0;
}

PostgresConnection::PostgresConnection(pg_conn *connection, const Waiting &waiting)
    : m_connection(connection), m_waiting(waiting)
{
}

PostgresConnection::~PostgresConnection()
{
    PQfinish(m_connection);
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const Options &options, const Waiting &waiting,
                                                             QString *failure, const Review &review)
{
    QElapsedTimer clock;
    clock.start();
    pg_conn *connection = startConnection(options);
    // libpq resolves the service file, its variables and its defaults only as it starts a
    // connection. At that point it may have opened the socket but has sent nothing on it, so a
    // connection that needs other options is dropped and started again with them.
    if (connection && review) {
        if (const Options more = review(settingsOf(PQconninfo(connection)), settingsOf(PQconndefaults()));
            !more.isEmpty()) {
            PQfinish(connection);
            connection = startConnection(options + more);
        }
    }
    if (!connection) {
        *failure = QStringLiteral("out of memory");
        return nullptr;
    }
    // libpq's own connect_timeout holds only for its blocking connect; this loop keeps the
    // same limit and can be stopped.
    using Ready = PostgresConnection::Ready;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(connection) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        const Ready ready = waitForSocket(PQsocket(connection), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                          clock, waiting.connectTimeout, waiting.stopFd);
        if (ready == Ready::TimedOut || ready == Ready::Stopped) {
            *failure = endingText(ready);
            PQfinish(connection);
            return nullptr;
        }
        polling = PQconnectPoll(connection);
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        *failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        PQfinish(connection);
        return nullptr;
    }
    PQsetNoticeProcessor(connection, logNotice, nullptr);
    // Sending never blocks either: a large value to a server that stopped reading waits in
    // the loop of exec, where time runs out.
    PQsetnonblocking(connection, 1);
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(connection, waiting));
}

PostgresResult PostgresConnection::exec(const char *sql, std::initializer_list<Parameter> parameters)
{
    if (m_dropped)
        return PostgresResult(nullptr, QStringLiteral("the connection was closed"));
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Parameter &parameter : parameters) {
        values.push_back(parameter.value ? parameter.value->constData() : nullptr);
        lengths.push_back(parameter.value ? int(parameter.value->size()) : 0);
        formats.push_back(parameter.binary ? 1 : 0);
    }
    QElapsedTimer clock;
    clock.start();
    if (!PQsendQueryParams(m_connection, sql, int(values.size()), nullptr, values.data(), lengths.data(),
                           formats.data(), 1))
        return PostgresResult(nullptr, QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    // One statement gives one result, then the end; the first failure is the one to report.
    // Each is read only once it has fully arrived, so no read blocks past the deadline.
    pg_result *result = nullptr;
    for (;;) {
        const Ready ready = waitUntilReadable(clock);
        if (ready != Ready::Yes) {
            // The statement may still run on the server; this connection cannot say when it
            // ends, so it is given up and a new one is made next time.
            PQclear(result);
            drop();
            return PostgresResult(nullptr, endingText(ready),
                                  ready == Ready::Stopped ? PostgresResult::Ending::Stopped
                                                          : PostgresResult::Ending::TimedOut);
        }
        pg_result *next = PQgetResult(m_connection);
        if (!next)
            break;
        if (!result || PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK) {
            PQclear(result);
            result = next;
        } else {
            PQclear(next);
        }
    }
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PostgresResult(result, {});
    QString failure = QString::fromUtf8(result ? PQresultErrorMessage(result) : "").trimmed();
    if (failure.isEmpty())
        failure = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
    if (failure.isEmpty())
        failure = QStringLiteral("the statement failed");
    return PostgresResult(result, failure);
}

PostgresConnection::Ready PostgresConnection::waitUntilReadable(const QElapsedTimer &clock)
{
    for (;;) {
        const int flushed = PQflush(m_connection);
        // A broken connection: PQgetResult reports it.
        if (flushed < 0 || (flushed == 0 && !PQisBusy(m_connection)))
            return Ready::Yes;
        const Ready ready = waitForSocket(PQsocket(m_connection), POLLIN | (flushed == 1 ? POLLOUT : 0), clock,
                                          m_waiting.statementTimeout, m_waiting.stopFd);
        if (ready != Ready::Yes)
            return ready;
        if (!PQconsumeInput(m_connection))
            return Ready::Yes;
    }
}

void PostgresConnection::drop()
{
    m_dropped = true;
}

bool PostgresConnection::isUsable() const
{
    return !m_dropped && PQstatus(m_connection) == CONNECTION_OK;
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
    if (m_dropped || !PQconsumeInput(m_connection))
        return false;
    while (PGnotify *notify = PQnotifies(m_connection)) {
        notifications->append({QByteArray(notify->relname), QByteArray(notify->extra), notify->be_pid});
        PQfreemem(notify);
    }
    return isUsable();
}

} // namespace quillet
