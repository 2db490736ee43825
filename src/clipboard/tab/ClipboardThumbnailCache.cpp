/*
 * Answers requests for scaled pictures from a cache, or queues a decoding and returns nothing for
 * now. The worker only decodes; the result is posted back to the main thread, where deliver stores
 * it and announces it, so the cache and the pending set are touched on that thread alone.
 */
#include "clipboard/tab/ClipboardThumbnailCache.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>

namespace quillet {

namespace {

// Bytes of decoded pictures kept, about a hundred card-sized screenshots.
constexpr qsizetype kCacheCostBytes = 96 * 1024 * 1024;

QImage decode(const QString &path, QSize bound)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size can be invalid if the format does not tell it, and the picture is then decoded
    // whole. With a bound of 400 by 400, one of 4000 by 2000 is read as 400 by 200.
    const QSize full = reader.size();
    // Decoding at the size shown is much cheaper than decoding a screenshot whole.
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ClipboardThumbnailCache::ClipboardThumbnailCache(QObject *parent)
    : QObject(parent)
    , m_images(kCacheCostBytes)
    , m_queue(QStringLiteral("Quillet.ClipboardThumbnails"))
{
}

ClipboardThumbnailCache::~ClipboardThumbnailCache()
{
    m_gone->store(true);
}

QString ClipboardThumbnailCache::key(const QString &path, QSize bound)
{
    return QStringLiteral("%1x%2:").arg(bound.width()).arg(bound.height()) + path;
}

std::optional<QImage> ClipboardThumbnailCache::image(const QString &path, QSize bound)
{
    const QString imageKey = key(path, bound);
    if (const QImage *cached = m_images.object(imageKey))
        return *cached;
    if (m_pending.contains(imageKey))
        return std::nullopt;
    m_pending.insert(imageKey);
    QPointer<ClipboardThumbnailCache> self(this);
    // The flag is shared, so the worker can read it after the cache is gone; self is followed only
    // on the main thread.
    m_queue.async([self, gone = m_gone, imageKey, path, bound] {
        if (gone->load())
            return;
        QImage decoded = decode(path, bound);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, imageKey, path, decoded = std::move(decoded)] {
                if (self)
                    self->deliver(imageKey, path, decoded);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void ClipboardThumbnailCache::deliver(const QString &imageKey, const QString &path, const QImage &image)
{
    if (!m_pending.remove(imageKey))
        return; // cleared meanwhile
    // The cost is the size in bytes, at least 1 so that a null image counts too.
    m_images.insert(imageKey, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    Q_EMIT imageReady(path);
}

void ClipboardThumbnailCache::clear()
{
    m_images.clear();
    m_pending.clear();
}

} // namespace quillet
