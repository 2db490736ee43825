/*
 * Decides which clipboard bytes count as an image or a text and brings them to PNG or QString. The
 * functions keep no state and answer nullopt for data they reject. Both text functions drop one
 * closing NUL and then log the reason for a refusal.
 */
#include "platform/pasteboard/ClipboardFormats.h"

#include "platform/core/Log.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>

namespace quillet::clipboardFormats {

bool isSecretHint(const QByteArray &value)
{
    return value.trimmed() == "secret";
}

std::optional<QByteArray> checkedPng(const QByteArray &png)
{
    // QBuffer wants a non-const array, hence the copy, which shares its bytes with the original.
    // The image is probed for format and size only and is not decoded to pixels here.
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    if (reader.canRead() && reader.size().isValid())
        return png;
    return std::nullopt;
}

std::optional<QByteArray> pngFromImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QByteArray> pngFromImageData(const QByteArray &data)
{
    return pngFromImage(QImage::fromData(data));
}

namespace {

// Returning nullopt_t lets a caller log and give up in one return statement.
std::nullopt_t refuse(const char *why)
{
    qCInfo(lcDiagnostics, "[Clipboard] the copied text %s; it is not recorded", why);
    return std::nullopt;
}

} // namespace

std::optional<QString> textFromBytes(QByteArrayView bytes, TextEncoding encoding)
{
    // Just one NUL is forgiven: "abc\0" gives "abc", while "abc\0\0" still holds a NUL and is
    // refused below.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.contains('\0'))
        return refuse("holds binary data");
    // Each byte value maps to a character in Latin-1, so there is no decoding error to look for.
    if (encoding == TextEncoding::Latin1)
        return QString::fromLatin1(bytes);
    // Stateless: a sequence cut off at the end is an error rather than input still to come.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return refuse("is not UTF-8");
    return text;
}

std::optional<QString> textFromDecoded(const QString &text)
{
    QStringView view(text);
    if (view.endsWith(QChar(0)))
        view.chop(1);
    if (view.contains(QChar(0)))
        return refuse("holds binary data");
    // A U+FFFD that the owner really copied looks the same as a failed decoding and is refused
    // too.
    if (view.contains(QChar(QChar::ReplacementCharacter)))
        return refuse("is not UTF-8");
    return view.toString();
}

} // namespace quillet::clipboardFormats
