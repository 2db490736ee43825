#include "platform/files/DataFile.h"

#include "platform/core/Strings.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

DataFile::Contents refused(DataFile::Refusal refusal, qint64 size = 0, int errorNumber = 0)
{
    DataFile::Contents contents;
    contents.status = DataFile::Status::Refused;
    contents.refusal = refusal;
    contents.size = size;
    contents.errorNumber = errorNumber;
    return contents;
}

DataFile::Contents failed(int errorNumber)
{
    if (errorNumber == ENOENT)
        return {};
    return refused(DataFile::Refusal::Unreadable, 0, errorNumber);
}

// Why the file that a stat call described may not be read, if it may not.
std::optional<DataFile::Contents> refusal(const struct stat &info, qint64 maximumSize)
{
    if (S_ISDIR(info.st_mode))
        return refused(DataFile::Refusal::Folder);
    // A pipe, a socket or a device may never end (a FIFO without a writer, /dev/zero) or may
    // block the reader forever.
    if (!S_ISREG(info.st_mode))
        return refused(DataFile::Refusal::NotRegular);
    if (info.st_size > maximumSize)
        return refused(DataFile::Refusal::TooLarge, info.st_size);
    return std::nullopt;
}

} // namespace

DataFile::Contents DataFile::read(const QString &path, qint64 maximumSize)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0)
        return failed(errno);
    if (auto refused = refusal(info, maximumSize))
        return *refused;
    // The path may have been swapped for a FIFO since the stat: a non-blocking open never waits
    // for a writer, and the descriptor is checked again before anything is read.
    const FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return failed(errno);
    if (::fstat(file.get(), &info) != 0)
        return failed(errno);
    if (auto refused = refusal(info, maximumSize))
        return *refused;

    // Reading on past the limit tells a file that grew while it was read.
    Contents contents;
    QByteArray &bytes = contents.bytes;
    bytes.resize(qsizetype(std::min<qint64>(info.st_size, maximumSize) + 1));
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maximumSize)
                break;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maximumSize + 1)));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + length, size_t(bytes.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno);
        if (got == 0)
            break;
        length += got;
    }
    if (length > maximumSize)
        return refused(Refusal::TooLarge, length);
    bytes.truncate(length);
    contents.status = Status::Read;
    contents.size = length;
    return contents;
}

bool DataFile::isMissing(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

QString DataFile::Contents::reason(qint64 maximumSize) const
{
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::Unreadable:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    case Refusal::Folder:
        return Strings::text("data_file.folder");
    case Refusal::NotRegular:
        return Strings::text("data_file.not_regular");
    case Refusal::TooLarge:
        return Strings::format("data_file.too_large", sizeText(size, maximumSize), sizeText(maximumSize, size));
    }
    return {};
}

QString DataFile::sizeText(qint64 bytes, qint64 other)
{
    const auto rounded = [](qint64 size) { return QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat); };
    if (rounded(bytes) == rounded(other))
        return Strings::format("file_error.bytes", QLocale().toString(bytes));
    return rounded(bytes);
}

} // namespace quillet
