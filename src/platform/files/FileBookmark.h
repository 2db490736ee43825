#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

// Persistent data from which a file tab finds its file again at the next launch. It holds the
// file's absolute path and the device and inode the path named when the bookmark was made, so
// a file that was replaced since (by another program's save, say) is told apart: the bookmark
// then still resolves to the path, but is stale and should be made again.
class FileBookmark
{
public:
    struct Resolution
    {
        QString path;
        bool isStale = false;
    };

    // Nothing when the path is not absolute or names nothing on disk.
    static std::optional<QByteArray> create(const QString &absolutePath);
    // Nothing when the data is no bookmark or its path names nothing on disk any more.
    static std::optional<Resolution> resolve(const QByteArray &bookmark);
};

} // namespace quillet
