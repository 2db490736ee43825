#pragma once

#include <QList>
#include <QUrl>

namespace quillet {

// The files the user opened lately, most recent first, for an "Open recent" menu. Noting a
// file again moves it to the front; the list keeps the ten most recent.
class RecentDocuments
{
public:
    static constexpr int kMaximumCount = 10;

    RecentDocuments() = default;
    RecentDocuments(const RecentDocuments &) = delete;
    RecentDocuments &operator=(const RecentDocuments &) = delete;

    void noteNewRecentDocumentURL(const QUrl &url);
    const QList<QUrl> &recentDocumentURLs() const { return m_urls; }
    void clearRecentDocuments() { m_urls.clear(); }

    static RecentDocuments &shared();

private:
    QList<QUrl> m_urls;
};

} // namespace quillet
