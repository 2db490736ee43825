#include "platform/files/AtomicFile.h"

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

// Answers 0 once every byte is written, else the errno of the write that failed.
int writeAll(int descriptor, QByteArrayView data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A regular file takes no bytes only where it has no room for them.
        if (written == 0)
            return ENOSPC;
        next += written;
        left -= written;
    }
    return 0;
}

} // namespace

bool AtomicFile::write(const QString &path, const QByteArray &data, Mode mode, QString *error)
{
    return write(path, [&data](const Sink &sink) { return sink(QByteArrayView(data)); }, mode, error);
}

bool AtomicFile::write(const QString &path, const std::function<bool(const Sink &)> &produce, Mode mode,
                       QString *error)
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
    // Written on the descriptor, past QSaveFile's buffer: QSaveFile ignores a failure to write
    // out its buffer at commit(), renaming an empty file over the target on a full disk, and
    // when a write stops partway it reports "Unknown error" instead of the system's reason.
    int number = 0;
    const bool produced = produce([&](QByteArrayView piece) {
        number = writeAll(file.handle(), piece);
        return number == 0;
    });
    if (number != 0)
        return fail(systemError(number));
    if (!produced)
        return fail(QStringLiteral("The content could not be written whole."));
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
