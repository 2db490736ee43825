/*
 * Answers the web engine's requests for preview pages and the files beside them. setPage stores a
 * page under its host and returns the URL to load; requestStarted then looks up the host of a
 * request, replies to the root path with the stored HTML, and sends other paths through resolve to
 * a file on disk. Both share m_pages, so a host that was never set or was removed is denied.
 */
#include "preview/web/PreviewSchemeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace quillet {

void PreviewSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local: web content of any other origin may not load it; no CORS, no fetch from pages.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl PreviewSchemeHandler::setPage(const QString &host, const QString &html, const std::optional<QUrl> &baseFolder)
{
    Page &page = m_pages[host];
    page.html = html.toUtf8();
    // No base, or one that is not a local file, leaves the folder empty, and resolve then finds
    // nothing.
    page.folder = baseFolder && baseFolder->isLocalFile() ? baseFolder->toLocalFile() : QString();
    // The first page of a host gets r=1, the next r=2.
    ++page.revision;
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    // A new query for every page, so that nothing cached stands in for it.
    url.setQuery(QStringLiteral("r=%1").arg(page.revision));
    return url;
}

void PreviewSchemeHandler::removeHost(const QString &host)
{
    m_pages.remove(host);
}

std::optional<QString> PreviewSchemeHandler::resolve(const QString &folder, const QString &urlPath)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    // Links out of the folder (through "..", or a symbolic link) lead nowhere.
    const QFileInfo file(QDir(root).filePath(QDir::cleanPath(QStringLiteral("./") + urlPath)));
    const QString canonical = file.canonicalFilePath();
    // The slash after the root matters: with root /a/doc, the path /a/doc-old/x shares the prefix
    // but is refused.
    if (canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')) || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const auto it = m_pages.constFind(url.host());
    if (it == m_pages.cend() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Decoded, so that %20 in a link finds a file with a space in its name.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/")) {
        // The job owns the buffer, which therefore lives as long as the job does.
        auto *buffer = new QBuffer(job);
        buffer->setData(it->html);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    const std::optional<QString> file = resolve(it->folder, path);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *device = new QFile(*file, job);
    if (!device->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    static const QMimeDatabase mimeTypes;
    job->reply(mimeTypes.mimeTypeForFile(*file, QMimeDatabase::MatchExtension).name().toUtf8(), device);
}

} // namespace quillet
