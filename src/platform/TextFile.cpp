#include "platform/TextFile.h"

#include "platform/AtomicFile.h"
#include "platform/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace quillet {

namespace {

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace

std::optional<QString> TextFile::read(const QString &path, QString *error)
{
    const QString fileName = QFileInfo(path).fileName();
    if (QFileInfo(path).isDir()) {
        setError(error, Strings::format("file_error.folder", fileName));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, Strings::format("file_error.read", fileName, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, Strings::format("file_error.read", fileName, file.errorString()));
        return std::nullopt;
    }
    // Stateless: a sequence cut off at the end of the file counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        setError(error, Strings::format("file_error.not_utf8", fileName));
        return std::nullopt;
    }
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
