#pragma once

#include "preview/MarkdownPreviewView.h"
#include "preview/web/PreviewWebPage.h"

#include <QPointer>

#include <memory>
#include <optional>

class QWebEngineProfile;
class QWebEngineView;

namespace quillet {

class PreviewSchemeHandler;

// A tab's Markdown preview in a web view. The web engine starts with the first of these, so
// a session without a preview never pays for it. The page runs no script of its own; keeping
// the reader's place across reloads runs in a world of the view's own.
class MarkdownWebPreviewView final : public MarkdownPreviewView
{
    Q_OBJECT

public:
    explicit MarkdownWebPreviewView(PreviewWebPage::LinkOpener openLink = {}, QWidget *parent = nullptr);
    ~MarkdownWebPreviewView() override;

    void showPage(const QString &html, const std::optional<QUrl> &baseURL, const EditorTheme &theme) override;

    QWebEngineView *webView() const { return m_webView; }
    // The URL that serves the page shown last.
    QUrl pageURL() const { return m_pageURL; }

    // The profile every preview shares: off the record, with the preview scheme and the
    // request filter in place. Made on first use.
    static QWebEngineProfile *profile();
    static PreviewSchemeHandler *schemeHandler();

Q_SIGNALS:
    // A page finished loading and, when there was one, the previous scroll position is back.
    void pageShown(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load(const QString &html, const std::optional<QUrl> &baseURL);
    void restoreScroll(bool ok);

    QString m_host;
    // The web view's own window, embedded in this view (see the constructor). Goes first, before
    // the container that embeds it.
    std::unique_ptr<QWidget> m_webWindow;
    QWidget *m_container = nullptr;
    QWebEngineView *m_webView = nullptr;
    PreviewWebPage *m_page = nullptr;
    QString m_lastHTML;
    std::optional<QUrl> m_lastBaseURL;
    QUrl m_pageURL;
    std::optional<double> m_pendingScrollY;
    bool m_loaded = false;
};

} // namespace quillet
