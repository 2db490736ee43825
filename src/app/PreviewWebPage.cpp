/*
 * Keeps the preview on its one expected page: acceptNavigationRequest lets that page load, hands
 * clicked web and mail links to the opener given at construction, and refuses other navigation.
 */
#include "app/PreviewWebPage.h"

#include "platform/Log.h"

namespace quillet {

PreviewWebPage::PreviewWebPage(QWebEngineProfile *profile, LinkOpener openLink, QObject *parent)
    : QWebEnginePage(profile, parent), m_openLink(std::move(openLink))
{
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
    if (type == NavigationTypeLinkClicked && isMainFrame) {
        if (opensOutside(url)) {
            if (m_openLink)
                m_openLink(url);
        } else {
            qCInfo(lcDiagnostics, "[Preview] refused a link to a %s URL", qUtf8Printable(url.scheme()));
        }
    }
    // Handed-over links end here as well, so the preview doesn't also navigate to them.
    return false;
}

QWebEnginePage *PreviewWebPage::createWindow(WebWindowType)
{
    // Links meant for a new window arrive here too; the preview opens none.
    return nullptr;
}

} // namespace quillet
