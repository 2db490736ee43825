/*
 * Keeps a short list of URLs without duplicates, newest first, and mirrors it to a JSON array of
 * encoded URL strings. The constructor loads the file once; from then on memory is the authority
 * and each change rewrites the whole file. m_leftAsIs links the two directions: a load that was
 * refused keeps later saves from replacing what is there.
 */
#include "platform/files/RecentDocuments.h"

#include "platform/core/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillet {

RecentDocuments::RecentDocuments(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

void RecentDocuments::noteNewRecentDocumentURL(const QUrl &url)
{
    if (!url.isValid())
        return;
    // Removing first keeps each URL unique: noting C in A, B, C gives C, A, B.
    m_urls.removeAll(url);
    m_urls.prepend(url);
    while (m_urls.size() > kMaximumCount)
        m_urls.removeLast();
    save();
}

// Saves an empty array over the old list, so the cleared entries do not come back at the next
// start.
void RecentDocuments::clearRecentDocuments()
{
    m_urls.clear();
    save();
}

void RecentDocuments::load()
{
    if (m_filePath.isEmpty())
        return;
    const DataFile::Contents file = DataFile::read(m_filePath, kMaximumFileSize);
    if (file.status == DataFile::Status::Refused) {
        qCWarning(lcDiagnostics, "[RecentFiles] cannot read %s, nor save over it: %s", qUtf8Printable(m_filePath),
                  qUtf8Printable(file.reason(kMaximumFileSize)));
        m_leftAsIs = true;
        return;
    }
    // Only local files were ever noted; anything else in the file was not written by us.
    const QJsonArray paths = QJsonDocument::fromJson(file.bytes).array();
    // Bytes that are no JSON array give no entries, so the list simply starts empty. File order is
    // kept, and of duplicates the first, most recent one wins.
    for (const QJsonValue &path : paths) {
        const QUrl url(path.toString(), QUrl::StrictMode);
        if (url.isLocalFile() && !m_urls.contains(url) && m_urls.size() < kMaximumCount)
            m_urls.append(url);
    }
}

void RecentDocuments::save()
{
    // After a refused load, saving resumes only once nothing is left at the path; the flag is then
    // cleared, so later saves replace the file written here.
    if (m_filePath.isEmpty() || (m_leftAsIs && !DataFile::isMissing(m_filePath)))
        return;
    m_leftAsIs = false;
    QJsonArray urls;
    for (const QUrl &url : m_urls)
        urls.append(url.toString(QUrl::FullyEncoded));
    QString error;
    // A list that cannot be written only costs the menu its entries at the next start.
    if (!AtomicFile::write(m_filePath, QJsonDocument(urls).toJson(QJsonDocument::Compact), AtomicFile::Mode::Private,
                           &error))
        qCWarning(lcDiagnostics) << "recent files not saved:" << error;
}

RecentDocuments &RecentDocuments::shared()
{
    // Built on the first call, which is when the file is read; every later call returns the same
    // list.
    static RecentDocuments documents(AppPaths::standard().applicationSupportDirectory() + u'/'
                                     + QString::fromLatin1(kFileName));
    return documents;
}

} // namespace quillet
