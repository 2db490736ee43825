#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace quillet {

// The libpq service entry that names the user's sync database: its settings as the service
// file gives them, and the connection options Quillet adds. libpq reads the service file again
// when it connects; the entry here only tells whether the user set one up. Where the server is
// and which SSL mode applies are taken from what libpq itself resolved for the connection being
// started (securityOptions). The password stays in ~/.pgpass, which only libpq reads.
class PostgresService final
{
public:
    static constexpr const char *kName = "quillet";

    // Where libpq looks for service files and the host it falls back to, as seen by this
    // process; tests make their own.
    struct Environment
    {
        QString serviceFile;  // $PGSERVICEFILE, empty when unset
        QString homeFolder;   // for ~/.pg_service.conf: $HOME as libpq reads it, else the user database's
        QString systemFolder; // $PGSYSCONFDIR, or libpq's built-in folder

        static Environment current();
    };

    // The entry named "quillet" in the user's service file, or else in the system's; nullopt
    // when neither has one, which means the user has not signed in to sync.
    static std::optional<PostgresService> find(const Environment &environment);

    const QMap<QString, QString> &settings() const { return m_settings; }
    // The keywords and values handed to libpq: the service, UTF-8 text and a connection time-out.
    QList<std::pair<QByteArray, QByteArray>> connectionOptions() const;

    // Whether every host that libpq resolved is on this machine: a Unix socket, localhost or a
    // loopback address. `resolved` holds libpq's settings of a connection by keyword (PQconninfo).
    static bool isLocal(const QMap<QByteArray, QByteArray> &resolved);
    // What a connection that libpq resolved so must be started again with: verify-full for a
    // server elsewhere whose SSL mode is still libpq's default (`defaults`, PQconndefaults), that
    // is one the service entry did not choose; nothing otherwise.
    static QList<std::pair<QByteArray, QByteArray>> securityOptions(const QMap<QByteArray, QByteArray> &resolved,
                                                                    const QMap<QByteArray, QByteArray> &defaults);

private:
    explicit PostgresService(QMap<QString, QString> settings);

    QMap<QString, QString> m_settings;
};

} // namespace quillet
