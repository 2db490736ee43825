#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace quillet {

// The files the user opened lately, most recent first, for an "Open recent" menu. Noting a
// file again moves it to the front; the list keeps the ten most recent.
//
// With a file, the list outlives the process: it is read when created and written (readable
// only by the user, since paths tell what someone works on) after each change. Without one it
// lives in memory only, and so it does while what is at the file's path cannot be read (no
// permission, a folder, a device, a file far larger than the list): that is left as it is.
class RecentDocuments
{
public:
    static constexpr int kMaximumCount = 10;
    // The list's file in the data folder.
    static constexpr const char *kFileName = "recent-files.json";
    // Far more than ten paths take.
    static constexpr qint64 kMaximumFileSize = 1'000'000;

    RecentDocuments() = default;
    explicit RecentDocuments(QString filePath);
    RecentDocuments(const RecentDocuments &) = delete;
    RecentDocuments &operator=(const RecentDocuments &) = delete;

    void noteNewRecentDocumentURL(const QUrl &url);
    const QList<QUrl> &recentDocumentURLs() const { return m_urls; }
    void clearRecentDocuments();

    static RecentDocuments &shared();

private:
    void load();
    void save();

    QString m_filePath;
    bool m_leftAsIs = false;
    QList<QUrl> m_urls;
};

} // namespace quillet
