/*
 * Stores a path as compact JSON together with the device and inode that stat reports for it, and
 * later checks the path against them. Both directions call identityOf, so resolving compares the
 * numbers in the same text form in which they were stored. Resolving looks only at the stored path
 * and does not search for a file that moved elsewhere.
 */
#include "platform/files/FileBookmark.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace quillet {

namespace {

const QString kPath = QStringLiteral("path");
const QString kDevice = QStringLiteral("device");
const QString kInode = QStringLiteral("inode");

struct FileIdentity
{
    QString device;
    QString inode;
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info {};
    // stat follows symbolic links, so the identity is the target's: pointing a link at another
    // file makes its bookmark stale.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Kept as text: both can use all 64 bits, more than a JSON number holds exactly.
    return FileIdentity{QString::number(static_cast<quint64>(info.st_dev)),
                        QString::number(static_cast<quint64>(info.st_ino))};
}

} // namespace

std::optional<QByteArray> FileBookmark::create(const QString &absolutePath)
{
    if (!QDir::isAbsolutePath(absolutePath))
        return std::nullopt;
    // Cleaned as text only, without resolving links: "/a/./b//c.txt" is stored as "/a/b/c.txt".
    const QString path = QDir::cleanPath(absolutePath);
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    const QJsonObject object{{kPath, path}, {kDevice, identity->device}, {kInode, identity->inode}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<FileBookmark::Resolution> FileBookmark::resolve(const QByteArray &bookmark)
{
    // Data that does not parse gives an empty object, whose empty path is refused below.
    const QJsonObject object = QJsonDocument::fromJson(bookmark).object();
    const QString path = object.value(kPath).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    // A missing device or inode reads as empty text, which equals no number, so such a bookmark
    // resolves as stale instead of failing.
    const bool stale = identity->device != object.value(kDevice).toString()
                       || identity->inode != object.value(kInode).toString();
    return Resolution{path, stale};
}

} // namespace quillet
