#include "sync/postgres/PostgresService.h"

#include "platform/files/AppPaths.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>

namespace quillet {

namespace {

// The settings of one section of a libpq service file: "[name]" starts a section, "key=value"
// lines follow, "#" starts a comment line. Answers nullopt when the file or the section is
// missing.
std::optional<QMap<QString, QString>> readSection(const QString &path, const QString &name)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QMap<QString, QString>> section;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // libpq takes the first section of that name and stops at the next one.
            if (inSection)
                break;
            inSection = line == u'[' + name + u']';
            if (inSection)
                section.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0)
            section->insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return section;
}

bool isLocalHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@'))
        return true;
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

PostgresService::Environment PostgresService::Environment::current()
{
    Environment environment;
    environment.serviceFile = qEnvironmentVariable("PGSERVICEFILE");
    // The home folder as libpq takes it.
    environment.homeFolder = AppPaths::userHome();
    environment.systemFolder = qEnvironmentVariable("PGSYSCONFDIR", QStringLiteral(QUILLET_PG_SYSCONFDIR));
    return environment;
}

PostgresService::PostgresService(QMap<QString, QString> settings)
    : m_settings(std::move(settings))
{
}

std::optional<PostgresService> PostgresService::find(const Environment &environment)
{
    const QString name = QString::fromLatin1(kName);
    const QString userFile = !environment.serviceFile.isEmpty() ? environment.serviceFile
                             : environment.homeFolder.isEmpty()
                                 ? QString()
                                 : environment.homeFolder + QStringLiteral("/.pg_service.conf");
    auto section = readSection(userFile, name);
    if (!section && !environment.systemFolder.isEmpty())
        section = readSection(environment.systemFolder + QStringLiteral("/pg_service.conf"), name);
    if (!section)
        return std::nullopt;
    return PostgresService(*section);
}

QList<std::pair<QByteArray, QByteArray>> PostgresService::connectionOptions() const
{
    return {
        {"service", kName},
        {"client_encoding", "UTF8"},
        {"application_name", "Quillet"},
        {"connect_timeout", "10"},
    };
}

bool PostgresService::isLocal(const QMap<QByteArray, QByteArray> &resolved)
{
    // libpq connects to hostaddr when it is given and to host otherwise, each from the entry
    // or else from its variable ($PGHOSTADDR, $PGHOST), as resolved; without either, to the
    // default Unix socket.
    QByteArray hosts = resolved.value("hostaddr");
    if (hosts.isEmpty())
        hosts = resolved.value("host");
    const QStringList list = QString::fromUtf8(hosts).split(u',');
    return std::all_of(list.begin(), list.end(), [](const QString &host) { return isLocalHost(host.trimmed()); });
}

QList<std::pair<QByteArray, QByteArray>> PostgresService::securityOptions(const QMap<QByteArray, QByteArray> &resolved,
                                                                          const QMap<QByteArray, QByteArray> &defaults)
{
    // Text typed by the user goes to a server elsewhere only over a checked, encrypted link,
    // unless the user chose another SSL mode in the entry. An SSL mode equal to libpq's default
    // (or $PGSSLMODE) is no choice of the entry's: "prefer" falls back to plain text. When libpq
    // could not say (out of memory), the link is checked too; over a Unix socket libpq uses no
    // SSL whatever the mode.
    const QByteArray sslMode = resolved.value("sslmode");
    if (!resolved.isEmpty() && (isLocal(resolved) || (!sslMode.isEmpty() && sslMode != defaults.value("sslmode", "prefer"))))
        return {};
    return {{"sslmode", "verify-full"}};
}

} // namespace quillet
