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
// lives in memory only.
class RecentDocuments
{
public:
    static constexpr int kMaximumCount = 10;
    // The list's file in the data folder.
    static constexpr const char *kFileName = "recent-files.json";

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
    void save() const;

    QString m_filePath;
    QList<QUrl> m_urls;
};

} // namespace quillet
