#include "platform/files/TextFile.h"

#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

std::nullopt_t fail(QString *error, const QString &message)
{
    setError(error, message);
    return std::nullopt;
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Why a file of that many bytes is refused. The size and the limit are given in megabytes, or in
// bytes where the megabytes would read alike: a file a byte over the limit is not "16.0 MB" when
// the limit is.
QString tooLargeError(const QString &fileName, qint64 bytes)
{
    QString size = sizeText(bytes);
    QString limit = sizeText(TextFile::kMaximumSize);
    if (size == limit) {
        size = Strings::format("file_error.bytes", QLocale().toString(bytes));
        limit = Strings::format("file_error.bytes", QLocale().toString(TextFile::kMaximumSize));
    }
    return Strings::format("file_error.too_large", fileName, size, limit);
}

QString readError(const QString &fileName)
{
    return Strings::format("file_error.read", fileName, QString::fromLocal8Bit(std::strerror(errno)));
}

// Why the file that a stat call (answering statResult) described may not be read, or nothing.
std::optional<QString> refusal(int statResult, const struct stat &info, const QString &fileName)
{
    if (statResult != 0)
        return readError(fileName);
    if (S_ISDIR(info.st_mode))
        return Strings::format("file_error.folder", fileName);
    // A pipe, a socket or a device may never end (a FIFO without a writer, /dev/zero) or may
    // block the reader forever.
    if (!S_ISREG(info.st_mode))
        return Strings::format("file_error.not_regular", fileName);
    if (info.st_size > TextFile::kMaximumSize)
        return tooLargeError(fileName, info.st_size);
    return std::nullopt;
}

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

} // namespace

std::optional<QString> TextFile::read(const QString &path, QString *error, FileFingerprint *fingerprint)
{
    const QString fileName = QFileInfo(path).fileName();
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (const auto refused = refusal(::stat(nativePath.constData(), &info), info, fileName))
        return fail(error, *refused);
    // The path may have been swapped for a FIFO since the stat: a non-blocking open never waits
    // for a writer, and the descriptor is checked again before anything is read.
    const FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return fail(error, readError(fileName));
    if (const auto refused = refusal(::fstat(file.get(), &info), info, fileName))
        return fail(error, *refused);

    // Reading on past the limit tells a file that grew while it was read.
    QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(info.st_size, kMaximumSize) + 1), Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > kMaximumSize)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaximumSize + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + length, static_cast<size_t>(bytes.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(error, readError(fileName));
        if (got == 0)
            break;
        length += got;
    }
    if (length > kMaximumSize)
        return fail(error, tooLargeError(fileName, length));
    bytes.truncate(length);
    // NUL is valid UTF-8, yet no text file holds it: a file that does is binary (an archive, an
    // image, UTF-16 text), and saving it back as UTF-8 would corrupt it.
    if (bytes.contains('\0'))
        return fail(error, Strings::format("file_error.not_utf8", fileName));

    // Stateless: a sequence cut off at the end of the file counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(error, Strings::format("file_error.not_utf8", fileName));
    if (fingerprint)
        *fingerprint = FileFingerprint::of(bytes);
    return text;
}

bool TextFile::write(const QString &path, const QString &text, QString *error)
{
    return writeBytes(path, text.toUtf8(), error);
}

bool TextFile::writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (AtomicFile::write(path, bytes, AtomicFile::Mode::KeepExisting, &reason))
        return true;
    setError(error, Strings::format("file_error.write", QFileInfo(path).fileName(), reason));
    return false;
}

} // namespace quillet
