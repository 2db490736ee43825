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
// when it connects; the entry here only tells whether the user set one up and where it points.
// The password stays in ~/.pgpass, which only libpq reads.
class PostgresService final
{
public:
    static constexpr const char *kName = "quillet";

    // Where libpq looks for service files and the host it falls back to, as seen by this
    // process; tests make their own.
    struct Environment
    {
        QString serviceFile;  // $PGSERVICEFILE, empty when unset
        QString homeFolder;   // the user's home folder, for ~/.pg_service.conf
        QString systemFolder; // $PGSYSCONFDIR, or libpq's built-in folder
        QString hostVariable;        // $PGHOST, empty when unset
        QString hostAddressVariable; // $PGHOSTADDR, empty when unset

        static Environment current();
    };

    // The entry named "quillet" in the user's service file, or else in the system's; nullopt
    // when neither has one, which means the user has not signed in to sync.
    static std::optional<PostgresService> find(const Environment &environment);

    const QMap<QString, QString> &settings() const { return m_settings; }
    // Whether every host of the entry is on this machine: a Unix socket, localhost or a
    // loopback address.
    bool isLocal() const;
    // The keywords and values handed to libpq: the service, UTF-8 text, a connection time-out,
    // and, for a remote server whose entry does not choose an SSL mode itself, verify-full.
    QList<std::pair<QByteArray, QByteArray>> connectionOptions() const;

private:
    PostgresService(QMap<QString, QString> settings, QString hostVariable, QString hostAddressVariable);

    QMap<QString, QString> m_settings;
    QString m_hostVariable;
    QString m_hostAddressVariable;
};

} // namespace quillet
