#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace quillet {

// Lets a Markdown preview load only what the preview scheme serves (and inline data): a
// remote image or style sheet in a document would tell its server that it was read.
class PreviewRequestInterceptor final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Whether the page may load the URL.
    static bool isAllowed(const QUrl &url, const QUrl &page);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace quillet
