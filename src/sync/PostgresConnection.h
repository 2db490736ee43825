#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

struct pg_conn;
struct pg_result;

namespace quillet {

// The answer to one statement: its rows in libpq's binary form (integers in network order,
// text and bytea as their bytes), or why it failed.
class PostgresResult final
{
public:
    PostgresResult() = default;
    explicit PostgresResult(pg_result *result, QString failure);

    bool ok() const { return m_failure.isEmpty(); }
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
};

// One libpq connection, used by one thread only: every call blocks until the server answers.
// Statements take their values as parameters and never as text spliced into the SQL.
class PostgresConnection final
{
public:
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
    struct Notification
    {
        QByteArray channel;
        QByteArray payload;
        int senderPid = 0;
    };

    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Connects with the given keywords and values; on failure answers nullptr and libpq's
    // reason in failure.
    static std::unique_ptr<PostgresConnection> open(const QList<std::pair<QByteArray, QByteArray>> &options,
                                                    QString *failure);

    // Runs one statement; the rows come back in binary form.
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
    explicit PostgresConnection(pg_conn *connection);
    pg_conn *m_connection;
};

} // namespace quillet
