#include "preview/MarkdownPreviewManager.h"

#include "platform/core/Log.h"
#include "preview/MarkdownRenderer.h"

#include <QFileInfo>

namespace quillet {

MarkdownPreviewManager::MarkdownPreviewManager(MarkdownRenderer &renderer)
    : m_renderer(renderer)
{
}

MarkdownPreviewManager::~MarkdownPreviewManager()
{
    for (const WorkItemPtr &work : std::as_const(m_debounceWork))
        work->cancel();
}

std::optional<QUrl> MarkdownPreviewManager::baseURL(const std::optional<QUrl> &fileURL)
{
    if (!fileURL || !fileURL->isLocalFile())
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(fileURL->toLocalFile()).absolutePath() + QLatin1Char('/'));
}

bool MarkdownPreviewManager::togglePreview(KitTabID tab, const std::optional<QString> &language, const QString &content,
                                           const std::optional<QUrl> &fileURL, const EditorTheme &theme,
                                           const std::function<void()> &completion)
{
    if (m_previewingTabs.contains(tab)) {
        qCInfo(lcDiagnostics, "[Preview] toggle OFF for %s", qUtf8Printable(tab.toString()));
        m_previewingTabs.remove(tab);
        m_htmlCache.remove(tab);
        m_baseURLCache.remove(tab);
        return false;
    }
    qCInfo(lcDiagnostics, "[Preview] toggle ON for %s, language=%s, contentLen=%d", qUtf8Printable(tab.toString()),
           language ? qUtf8Printable(*language) : "nil", static_cast<int>(content.size()));
    if (language != QStringLiteral("markdown")) {
        qCInfo(lcDiagnostics, "[Preview] REJECTED – language is not markdown");
        return false;
    }
    // Open before the page exists, so that the page is kept when it comes: converting a long
    // document takes the better part of a second, which the main thread must not wait for.
    m_previewingTabs.insert(tab);
    render(tab, content, fileURL, theme, completion);
    return true;
}

bool MarkdownPreviewManager::languageDidChange(KitTabID tab, const QString &language)
{
    if (language == QStringLiteral("markdown") || !m_previewingTabs.contains(tab))
        return false;
    closePreview(tab);
    return true;
}

void MarkdownPreviewManager::cache(KitTabID tab, const std::optional<QString> &page, const std::optional<QUrl> &fileURL)
{
    if (page)
        m_htmlCache.insert(tab, *page);
    else
        m_htmlCache.remove(tab);
    if (const std::optional<QUrl> base = baseURL(fileURL))
        m_baseURLCache.insert(tab, *base);
    else
        m_baseURLCache.remove(tab);
}

void MarkdownPreviewManager::render(KitTabID tab, const QString &content, const std::optional<QUrl> &fileURL,
                                    const EditorTheme &theme, const std::function<void()> &completion)
{
    const quint64 generation = ++m_renderGeneration[tab];
    const std::weak_ptr<bool> alive = m_alive;
    m_renderer.renderPageLater(content, theme,
                               [this, alive, tab, generation, fileURL, completion](std::optional<QString> page) {
                                   if (!alive.expired() && m_renderGeneration.value(tab) == generation
                                       && m_previewingTabs.contains(tab))
                                       cache(tab, page, fileURL);
                                   if (completion)
                                       completion();
                               });
}

void MarkdownPreviewManager::rerenderAll(const QList<Source> &sources, const EditorTheme &theme,
                                         const std::function<void()> &completion)
{
    QList<const Source *> previewing;
    for (const Source &source : sources) {
        if (m_previewingTabs.contains(source.tab))
            previewing.append(&source);
    }
    if (previewing.isEmpty())
        return;
    const auto remaining = std::make_shared<qsizetype>(previewing.size());
    for (const Source *source : std::as_const(previewing)) {
        render(source->tab, source->content, source->fileURL, theme, [remaining, completion] {
            if (--*remaining == 0 && completion)
                completion();
        });
    }
}

std::optional<QString> MarkdownPreviewManager::cachedHTML(KitTabID tab) const
{
    const auto it = m_htmlCache.constFind(tab);
    return it == m_htmlCache.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QUrl> MarkdownPreviewManager::cachedBaseURL(KitTabID tab) const
{
    const auto it = m_baseURLCache.constFind(tab);
    return it == m_baseURLCache.cend() ? std::nullopt : std::optional<QUrl>(*it);
}

void MarkdownPreviewManager::setDebounceWork(KitTabID tab, const WorkItemPtr &work)
{
    cancelDebounceWork(tab);
    if (work)
        m_debounceWork.insert(tab, work);
}

void MarkdownPreviewManager::cancelDebounceWork(KitTabID tab)
{
    if (const WorkItemPtr work = m_debounceWork.take(tab))
        work->cancel();
}

void MarkdownPreviewManager::closePreview(KitTabID tab)
{
    m_previewingTabs.remove(tab);
    m_htmlCache.remove(tab);
}

void MarkdownPreviewManager::forgetTab(KitTabID tab)
{
    closePreview(tab);
    m_renderGeneration.remove(tab);
    m_baseURLCache.remove(tab);
    cancelDebounceWork(tab);
}

} // namespace quillet
