#include "platform/RecentDocuments.h"

namespace quillet {

void RecentDocuments::noteNewRecentDocumentURL(const QUrl &url)
{
    if (!url.isValid())
        return;
    m_urls.removeAll(url);
    m_urls.prepend(url);
    while (m_urls.size() > kMaximumCount)
        m_urls.removeLast();
}

RecentDocuments &RecentDocuments::shared()
{
    static RecentDocuments documents;
    return documents;
}

} // namespace quillet
