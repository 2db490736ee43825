#include "platform/AtomicFile.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quillet {

namespace {

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Makes the rename that replaced the file survive a power loss. The new content is in place
// by now, so a folder that cannot be synced (some file systems refuse it) is no failure.
void syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool AtomicFile::write(const QString &path, const QByteArray &data, Mode mode, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        // Whatever went wrong, the temporary file goes and the old file stays as it was.
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The temporary file already exists at this point; restricting it before any byte is
    // written means the content is never readable by others, not even for a moment.
    if (mode == Mode::Private && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    if (file.write(data) != data.size())
        return fail(file.errorString());
    // QSaveFile keeps small writes in its buffer and ignores a failure to write them out at
    // commit(), renaming an empty file over the target on a full disk: push them out here.
    if (!file.flush())
        return fail(file.errorString());
    // Some file systems report a full disk or an I/O error only when the data reaches the disk.
    if (::fsync(file.handle()) != 0)
        return fail(systemError(errno));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    syncFolderOf(path);
    return true;
}

} // namespace quillet
