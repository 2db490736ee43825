#include "preview/web/MarkdownWebPreviewView.h"

#include "preview/web/PreviewRequestInterceptor.h"
#include "preview/web/PreviewSchemeHandler.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quillet {

namespace {

PreviewSchemeHandler *g_handler = nullptr;

} // namespace

QWebEngineProfile *MarkdownWebPreviewView::profile()
{
    static QWebEngineProfile *shared = [] {
        // The web engine takes new schemes only until its first object is made, which is this
        // profile.
        PreviewSchemeHandler::registerScheme();
        // No storage name: nothing of a preview is written to disk.
        auto *profile = new QWebEngineProfile(QCoreApplication::instance());
        g_handler = new PreviewSchemeHandler(profile);
        profile->installUrlSchemeHandler(PreviewSchemeHandler::kScheme, g_handler);
        profile->setUrlRequestInterceptor(new PreviewRequestInterceptor(profile));
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        return profile;
    }();
    return shared;
}

PreviewSchemeHandler *MarkdownWebPreviewView::schemeHandler()
{
    profile();
    return g_handler;
}

MarkdownWebPreviewView::MarkdownWebPreviewView(PreviewWebPage::LinkOpener openLink, QWidget *parent)
    : MarkdownPreviewView(parent)
{
    static quint64 nextHost = 0;
    m_host = QStringLiteral("p%1").arg(++nextHost);
    if (!openLink)
        openLink = [](const QUrl &url) { QDesktopServices::openUrl(url); };

    QWebEngineProfile *shared = profile();
    m_webView = new QWebEngineView(this);
    m_page = new PreviewWebPage(shared, std::move(openLink), m_webView);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // A jump to an anchor of the page never asks the page whether to navigate; stop it in the
    // view's own script world, which the page's scripts (off anyway) cannot reach.
    QWebEngineScript stayInPage;
    stayInPage.setName(QStringLiteral("stay-in-page"));
    stayInPage.setWorldId(QWebEngineScript::ApplicationWorld);
    stayInPage.setInjectionPoint(QWebEngineScript::DocumentCreation);
    stayInPage.setRunsOnSubFrames(true);
    stayInPage.setSourceCode(QStringLiteral(
        "document.addEventListener('click', (event) => {"
        "  const link = event.target instanceof Element ? event.target.closest('a[href]') : null;"
        "  if (link && new URL(link.href, location.href).href.split('#')[0] === location.href.split('#')[0])"
        "    event.preventDefault();"
        "}, true);"));
    m_page->scripts().insert(stayInPage);
    m_webView->setPage(m_page);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &QWebEnginePage::loadFinished, this, &MarkdownWebPreviewView::restoreScroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
}

MarkdownWebPreviewView::~MarkdownWebPreviewView()
{
    if (g_handler)
        g_handler->removeHost(m_host);
}

void MarkdownWebPreviewView::showPage(const QString &html, const std::optional<QUrl> &baseURL, const EditorTheme &theme)
{
    // The page brings its own colours; this only keeps a load from flashing white.
    m_page->setBackgroundColor(theme.background);
    if (m_loaded && html == m_lastHTML && baseURL == m_lastBaseURL)
        return;
    m_lastHTML = html;
    m_lastBaseURL = baseURL;
    if (!m_loaded) {
        m_loaded = true;
        load(html, baseURL);
        return;
    }
    // The reader's place is read in the view's own script world: the page runs no script.
    QPointer<MarkdownWebPreviewView> self(this);
    m_page->runJavaScript(QStringLiteral("window.scrollY"), QWebEngineScript::ApplicationWorld,
                          [self, html, baseURL](const QVariant &answer) {
                              if (!self || self->m_lastHTML != html)
                                  return;
                              bool isNumber = false;
                              const double y = answer.toDouble(&isNumber);
                              self->m_pendingScrollY = isNumber ? std::optional<double>(y) : std::nullopt;
                              self->load(html, baseURL);
                          });
}

void MarkdownWebPreviewView::load(const QString &html, const std::optional<QUrl> &baseURL)
{
    m_pageURL = schemeHandler()->setPage(m_host, html, baseURL);
    m_page->expectPage(m_pageURL);
    m_page->load(m_pageURL);
}

void MarkdownWebPreviewView::restoreScroll(bool ok)
{
    if (ok && m_pendingScrollY && *m_pendingScrollY > 0) {
        const QString script = QStringLiteral("window.scrollTo(0, %1)").arg(*m_pendingScrollY, 0, 'g', 17);
        m_pendingScrollY.reset();
        QPointer<MarkdownWebPreviewView> self(this);
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, ok](const QVariant &) {
            if (self)
                Q_EMIT self->pageShown(ok);
        });
        return;
    }
    Q_EMIT pageShown(ok);
}

} // namespace quillet
