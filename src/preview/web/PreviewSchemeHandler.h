#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace quillet {

// Serves the Markdown previews from memory: each preview has a host of its own under the
// "quillet-preview" scheme, whose root is the rendered page and whose other paths are the
// files of the document's folder, read-only. Nothing outside that folder is served, and a
// preview without a folder serves its page alone.
class PreviewSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    static constexpr const char *kScheme = "quillet-preview";

    // Must run before the web engine's first object is made.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The page and folder of a preview's host; the URL loads the page afresh.
    QUrl setPage(const QString &host, const QString &html, const std::optional<QUrl> &baseFolder);
    void removeHost(const QString &host);

    // The file a path of the host stands for, when it lies inside the folder and is a
    // regular file.
    static std::optional<QString> resolve(const QString &folder, const QString &urlPath);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Page
    {
        QByteArray html;
        QString folder;
        quint64 revision = 0;
    };
    QHash<QString, Page> m_pages;
};

} // namespace quillet
