#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class QElapsedTimer;
struct pg_conn;
struct pg_result;

namespace quillet {

// The answer to one statement: its rows in libpq's binary form (integers in network order,
// text and bytea as their bytes), or why it failed.
class PostgresResult final
{
public:
    // Refused: never sent, Quillet itself refused to go on, and failure() is a sentence for the
    // user.
    enum class Ending { Answered, TimedOut, Stopped, Refused };

    PostgresResult() = default;
    explicit PostgresResult(pg_result *result, QString failure, Ending ending = Ending::Answered);

    bool ok() const { return m_failure.isEmpty(); }
    // Whether the server answered, or the wait for it ended first.
    Ending ending() const { return m_ending; }
    // The server's error text, or libpq's when the statement never reached the server.
    const QString &failure() const { return m_failure; }
    // The SQLSTATE code of a failed statement ("40001", "08006"), empty when there is none.
    QByteArray sqlState() const;

    int rowCount() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    qint64 int64(int row, int column) const;
    bool boolean(int row, int column) const;

private:
    struct Free
    {
        void operator()(pg_result *result) const;
    };
    std::shared_ptr<pg_result> m_result;
    QString m_failure;
    Ending m_ending = Ending::Answered;
};

// One libpq connection, used by one thread only: every call blocks until the server answers,
// the time allowed has passed, or the waiting is given up from another thread (see Waiting).
// Statements take their values as parameters and never as text spliced into the SQL.
class PostgresConnection final
{
public:
    // How long a call may wait for the server, and a file descriptor that, once readable, ends
    // every wait at once (the application is quitting). A server on a network that died
    // without a word would otherwise hold the caller until TCP gives up, many minutes later.
    struct Waiting
    {
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds statementTimeout{60000};
        int stopFd = -1;
    };

    // A statement's value: text by default, bytes for a bytea column, or SQL NULL.
    struct Parameter
    {
        Parameter(const QByteArray &text) : value(text) {}
        Parameter(std::nullopt_t) {}
        static Parameter bytes(const QByteArray &data)
        {
            Parameter parameter(data);
            parameter.binary = true;
            return parameter;
        }

        std::optional<QByteArray> value;
        bool binary = false;
    };
    // How a wait for the server ended.
    enum class Ready { Yes, TimedOut, Stopped, Broken };
    struct Notification
    {
        QByteArray channel;
        QByteArray payload;
        int senderPid = 0;
    };

    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    using Options = QList<std::pair<QByteArray, QByteArray>>;
    // libpq's settings by keyword, without the unset ones.
    using Settings = QMap<QByteArray, QByteArray>;
    // Shown what libpq resolved for a connection just started (its service file, environment
    // and defaults applied: PQconninfo) and libpq's defaults (PQconndefaults), answers the
    // options to start it again with, or none to go on.
    using Review = std::function<Options(const Settings &resolved, const Settings &defaults)>;

    // Connects with the given keywords and values; on failure answers nullptr and libpq's
    // reason in failure. A review sees the connection before anything is sent on it.
    static std::unique_ptr<PostgresConnection> open(const Options &options, const Waiting &waiting, QString *failure,
                                                    const Review &review = {});

    // Runs one statement; the rows come back in binary form. A statement that ran out of time
    // or was given up leaves the connection unusable.
    PostgresResult exec(const char *sql, std::initializer_list<Parameter> parameters = {});

    // Whether the link to the server still stands; false after the server went away.
    bool isUsable() const;
    // The socket to watch for notifications.
    int socket() const;
    // The server process serving this connection, to tell our own notifications apart.
    int backendPid() const;
    // Reads what the server has sent and answers the notifications received so far. Answers
    // false when the connection broke while reading.
    bool takeNotifications(QList<Notification> *notifications);

private:
    PostgresConnection(pg_conn *connection, const Waiting &waiting);
    // Sends what is left of the statement and reads until an answer can be taken whole.
    Ready waitUntilReadable(const QElapsedTimer &clock);
    // Drops the link: later calls fail at once and isUsable() answers false.
    void drop();

    pg_conn *m_connection;
    Waiting m_waiting;
    bool m_dropped = false;
};

} // namespace quillet
