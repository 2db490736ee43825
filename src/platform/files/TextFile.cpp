#include "platform/files/TextFile.h"

#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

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

// Why the file was not read, in a sentence that names it.
QString refusalError(const DataFile::Contents &contents, const QString &fileName)
{
    switch (contents.refusal) {
    case DataFile::Refusal::Folder:
        return Strings::format("file_error.folder", fileName);
    case DataFile::Refusal::NotRegular:
        return Strings::format("file_error.not_regular", fileName);
    case DataFile::Refusal::TooLarge:
        return Strings::format("file_error.too_large", fileName, DataFile::sizeText(contents.size, TextFile::kMaximumSize),
                               DataFile::sizeText(TextFile::kMaximumSize, contents.size));
    case DataFile::Refusal::None:
    case DataFile::Refusal::Unreadable:
        break;
    }
    return Strings::format("file_error.read", fileName, QString::fromLocal8Bit(std::strerror(contents.errorNumber)));
}

} // namespace

std::optional<QString> TextFile::read(const QString &path, QString *error, FileFingerprint *fingerprint)
{
    const QString fileName = QFileInfo(path).fileName();
    const DataFile::Contents contents = DataFile::read(path, kMaximumSize);
    if (contents.status == DataFile::Status::Missing)
        return fail(error, Strings::format("file_error.read", fileName, QString::fromLocal8Bit(std::strerror(ENOENT))));
    if (contents.status == DataFile::Status::Refused)
        return fail(error, refusalError(contents, fileName));
    const QByteArray &bytes = contents.bytes;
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
