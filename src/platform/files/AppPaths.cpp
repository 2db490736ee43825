/*
 * Puts folder paths together from three base folders and creates the private ones on request. The
 * shared instance is built at its first use, but an override pointer is looked at first on every
 * call. The two private folders are checked again each time their path is asked for, while the
 * autostart path is only composed.
 */
#include "platform/files/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

const AppPaths *g_standardOverride = nullptr;
const QString kAppFolder = QStringLiteral("Quillet");

QString homeFromUserDatabase()
{
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

} // namespace

AppPaths::AppPaths(QString dataHome, QString configHome, QString home)
    : m_dataHome(std::move(dataHome))
    , m_configHome(std::move(configHome))
    , m_home(std::move(home))
{
}

const AppPaths &AppPaths::standard()
{
    // The override is borrowed, not owned: it must outlive every use of the reference returned
    // here.
    if (g_standardOverride)
        return *g_standardOverride;
    // Built once, so later changes to the environment do not reach it.
    static const AppPaths paths(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                userHome());
    return paths;
}

void AppPaths::setStandard(const AppPaths *paths)
{
    g_standardOverride = paths;
}

QString AppPaths::applicationSupportDirectory() const
{
    const QString path = QDir(m_dataHome).filePath(kAppFolder);
    ensurePrivateDirectory(path);
    return path;
}

QString AppPaths::configDirectory() const
{
    const QString path = QDir(m_configHome).filePath(kAppFolder);
    ensurePrivateDirectory(path);
    return path;
}

QString AppPaths::autostartDirectory() const
{
    return QDir(m_configHome).filePath(QStringLiteral("autostart"));
}

bool AppPaths::ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // The folder's state decides, not mkpath's answer: an existing folder passes, a plain file at
    // the path does not.
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Only the permission bits count: 0755 differs and is narrowed to 0700, also on a folder that
    // existed before.
    if ((info.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return true;
}

QString AppPaths::userHome()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? homeFromUserDatabase() : home;
}

} // namespace quillet
