/*
 * Serves the clipboard history from Qt's own clipboard. On X11 and Wayland a signal moves the
 * change count; on other platforms changeCount() compares a hash of the present content with the
 * last one. Reads go to the live clipboard at each call, so nothing is stored here but the count
 * and that hash.
 */
#include "platform/pasteboard/SystemPasteboard.h"

#include "platform/pasteboard/ClipboardFormats.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace quillet {

using namespace clipboardFormats;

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
        // Takes the content found at start as the baseline, so that it does not count as a change
        // at the first changeCount().
        m_lastFingerprint = fingerprint();
    }
}

qint64 SystemPasteboard::changeCount()
{
    if (!m_notifies) {
        // However many copies were made between two calls, the count moves by one at most, and
        // changed() is not emitted on this path.
        const size_t now = fingerprint();
        if (now != m_lastFingerprint) {
            m_lastFingerprint = now;
            ++m_count;
        }
    }
    return m_count;
}

bool SystemPasteboard::seesEveryCopy() const
{
    // A Wayland compositor tells the selection only to the client with the keyboard focus.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
    return data && data->hasFormat(kPasswordHintType) && isSecretHint(data->data(kPasswordHintType));
}

std::optional<QByteArray> SystemPasteboard::pngData() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return std::nullopt;
    // PNG as the owner offers it is kept as it is, once it is known to be a PNG image.
    if (data->hasFormat(kPngType)) {
        // Data that fails the check is not the end: the image as Qt decodes it is tried next.
        if (std::optional<QByteArray> png = checkedPng(data->data(kPngType)))
            return png;
    }
    if (!data->hasImage())
        return std::nullopt;
    return pngFromImage(qvariant_cast<QImage>(data->imageData()));
}

std::optional<QString> SystemPasteboard::text() const
{
    const QMimeData *data = mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    // Qt's X11 clipboard gives the text of UTF8_STRING only decoded; elsewhere (Wayland) the
    // bytes come as the owner offered them.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return textFromDecoded(data->text());
    // The type that names its charset is tried first; both are read as UTF-8.
    for (const QString &type : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (data->hasFormat(type))
            return textFromBytes(data->data(type), TextEncoding::Utf8);
    }
    return textFromDecoded(data->text());
}

void SystemPasteboard::writeText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of data. The count is left alone here: it moves through
    // QClipboard::changed or the next fingerprint comparison.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SystemPasteboard::writePng(const QByteArray &png)
{
    auto *data = new QMimeData;
    data->setData(kPngType, png);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace quillet
