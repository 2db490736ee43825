#include "platform/SystemPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

namespace quillet {

namespace {

const QString kPngType = QStringLiteral("image/png");
// KeePassXC, KWallet and others mark copied passwords with it so that clipboard managers skip them.
const QString kPasswordHintType = QStringLiteral("x-kde-passwordManagerHint");

} // namespace

Pasteboard &Pasteboard::general()
{
    static SystemPasteboard *pasteboard = new SystemPasteboard(qApp);
    return *pasteboard;
}

SystemPasteboard::SystemPasteboard(QObject *parent)
    : Pasteboard(parent)
{
    const QString platform = QGuiApplication::platformName();
    m_notifies = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    if (m_notifies) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++m_count;
            Q_EMIT changed();
        });
    } else {
        m_lastFingerprint = fingerprint();
    }
}

qint64 SystemPasteboard::changeCount()
{
    if (!m_notifies) {
        const size_t now = fingerprint();
        if (now != m_lastFingerprint) {
            m_lastFingerprint = now;
            ++m_count;
        }
    }
    return m_count;
}

const QMimeData *SystemPasteboard::mimeData() const
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

size_t SystemPasteboard::fingerprint() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return 0;
    return qHashMulti(0, data->formats(), data->text());
}

bool SystemPasteboard::holdsSecret() const
{
    const QMimeData *data = mimeData();
    return data && data->hasFormat(kPasswordHintType) && data->data(kPasswordHintType).trimmed() == "secret";
}

std::optional<QByteArray> SystemPasteboard::pngData() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return std::nullopt;
    // PNG as the owner offers it is kept as it is, once it is known to be a PNG image.
    if (data->hasFormat(kPngType)) {
        QByteArray png = data->data(kPngType);
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        if (reader.canRead() && reader.size().isValid())
            return png;
    }
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QString> SystemPasteboard::text() const
{
    const QMimeData *data = mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void SystemPasteboard::writeText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SystemPasteboard::writePng(const QByteArray &png)
{
    auto *data = new QMimeData;
    data->setData(kPngType, png);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace quillet
