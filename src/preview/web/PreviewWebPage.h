#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

#include <functional>

namespace quillet {

// The page of a Markdown preview: it goes nowhere by itself. A clicked web or mail link opens
// in the user's default application; every other navigation is refused.
class PreviewWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    using LinkOpener = std::function<void(const QUrl &)>;

    PreviewWebPage(QWebEngineProfile *profile, LinkOpener openLink, QObject *parent = nullptr);

    // The page that the view itself loads next; only that is let through.
    void expectPage(const QUrl &url) { m_expectedPage = url; }

    static bool opensOutside(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    // A link the user clicked, whether meant for the page or for a new window.
    void followLink(const QUrl &url);

    LinkOpener m_openLink;
    QUrl m_expectedPage;
};

} // namespace quillet
