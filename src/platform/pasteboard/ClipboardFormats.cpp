#include "platform/pasteboard/ClipboardFormats.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace quillet::clipboardFormats {

bool isSecretHint(const QByteArray &value)
{
    return value.trimmed() == "secret";
}

std::optional<QByteArray> checkedPng(const QByteArray &png)
{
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

} // namespace quillet::clipboardFormats
