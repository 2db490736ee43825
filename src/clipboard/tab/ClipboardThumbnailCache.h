#pragma once

#include "platform/scheduling/SerialQueue.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace quillet {

// Decoded pictures of the clipboard's image entries, made on a queue of their own so that a
// grid of a hundred screenshots opens and scrolls without waiting for PNG decoding. Each
// picture is decoded once per size limit, scaled down to fit it, and kept while it is among the
// most recently used ones. Lives on the main thread; asks come from painting.
class ClipboardThumbnailCache final : public QObject
{
    Q_OBJECT

public:
    explicit ClipboardThumbnailCache(QObject *parent = nullptr);
    ~ClipboardThumbnailCache() override;

    // The picture of the file scaled down to fit the bound, when it is decoded. Otherwise the
    // decoding is started (once) and imageReady follows; a file that cannot be read gives a
    // null image, so it is not asked for again.
    std::optional<QImage> image(const QString &path, QSize bound);
    // Forgets every picture, for files that changed under the same name.
    void clear();

Q_SIGNALS:
    void imageReady(const QString &path);

private:
    static QString key(const QString &path, QSize bound);
    void deliver(const QString &key, const QString &path, const QImage &image);

    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
    // Set when the cache goes, so decodings still queued are skipped instead of waited for.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    SerialQueue m_queue;
};

} // namespace quillet
