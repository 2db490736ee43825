#include "preview/web/MarkdownWebPreviewView.h"

#include "preview/web/PreviewRequestInterceptor.h"
#include "preview/web/PreviewSchemeHandler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QDesktopServices>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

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
    // The web view composes its page through OpenGL, and Qt gives the window that gets the first
    // such view a native window of another kind: the editor window vanished for a moment, came
    // back blank, and its taskbar entry moved to the end. The web view lives in a window of its
    // own instead, embedded in this view, and the editor window stays as it is.
    m_webWindow = std::make_unique<QWidget>();
    m_webView = new QWebEngineView(m_webWindow.get());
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

    auto *webLayout = new QVBoxLayout(m_webWindow.get());
    webLayout->setContentsMargins(0, 0, 0, 0);
    webLayout->addWidget(m_webView);
    // The web view's own such widget comes with its first page, after the window is made, and Qt
    // would make that window anew, out of the container. One made now, never shown, has the
    // window made for such widgets from the start.
    (new QQuickWidget(m_webWindow.get()))->hide();
    m_webWindow->winId();
    m_container = QWidget::createWindowContainer(m_webWindow->windowHandle(), this);
    // The container sizes the embedded window, not the widgets in it.
    m_container->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

bool MarkdownWebPreviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        m_webWindow->resize(m_container->size());
    return MarkdownPreviewView::eventFilter(watched, event);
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
