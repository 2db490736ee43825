#include "preview/web/PreviewRequestInterceptor.h"

#include "platform/core/Log.h"
#include "preview/web/PreviewSchemeHandler.h"

namespace quillet {

bool PreviewRequestInterceptor::isAllowed(const QUrl &url, const QUrl &page)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data"))
        return true;
    // Each preview has a host of its own: one document cannot reach the folder of another.
    return scheme == QLatin1String(PreviewSchemeHandler::kScheme) && page.scheme() == scheme
        && url.host() == page.host();
}

void PreviewRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // A page's own load has no page yet: it is its own first party.
    const QUrl page = info.firstPartyUrl().isEmpty() ? info.requestUrl() : info.firstPartyUrl();
    if (isAllowed(info.requestUrl(), page))
        return;
    qCInfo(lcDiagnostics, "[Preview] refused to load a %s URL", qUtf8Printable(info.requestUrl().scheme()));
    info.block(true);
}

} // namespace quillet
