#include "preview/web/PreviewWebPage.h"

#include "platform/core/Log.h"

#include <QWebEngineNewWindowRequest>

namespace quillet {

PreviewWebPage::PreviewWebPage(QWebEngineProfile *profile, LinkOpener openLink, QObject *parent)
    : QWebEnginePage(profile, parent), m_openLink(std::move(openLink))
{
    // A link with a target (target="_blank") never asks this page to navigate; it asks for a
    // window, which the preview does not open, so it follows the same rule as any link here.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            followLink(request.requestedUrl());
    });
}

bool PreviewWebPage::opensOutside(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

bool PreviewWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeTyped && isMainFrame && url == m_expectedPage)
        return true;
    if (type == NavigationTypeLinkClicked && isMainFrame)
        followLink(url);
    return false;
}

void PreviewWebPage::followLink(const QUrl &url)
{
    if (opensOutside(url)) {
        if (m_openLink)
            m_openLink(url);
    } else {
        qCInfo(lcDiagnostics, "[Preview] refused a link to a %s URL", qUtf8Printable(url.scheme()));
    }
}

QWebEnginePage *PreviewWebPage::createWindow(WebWindowType)
{
    // The preview opens no window; links meant for one were followed (or refused) on request.
    return nullptr;
}

} // namespace quillet
