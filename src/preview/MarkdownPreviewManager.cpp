/*
 * Keeps, for each tab, whether its preview is open and which page and base folder it shows. A
 * render takes a new generation number, withdraws the tab's waiting render and hands the text to
 * the renderer; the answer comes back through pageCame, which caches it only while that generation
 * is the latest and the preview is open. A conversion given up blocks further ones for its tab
 * until the text is shorter. The hashes are shared by all of this without a lock, so calls and
 * answers belong on one thread.
 */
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
    // Renders still waiting can then be skipped. An answer that comes all the same finds m_alive
    // expired and leaves the manager alone.
    for (const InFlight &render : std::as_const(m_inFlight))
        render.withdrawal->store(true);
}

std::optional<QUrl> MarkdownPreviewManager::baseURL(const std::optional<QUrl> &fileURL)
{
    if (!fileURL || !fileURL->isLocalFile())
        return std::nullopt;
    // The closing slash makes the last part a folder: against /docs/ the link a.png is
    // /docs/a.png, against /docs it would be /a.png.
    return QUrl::fromLocalFile(QFileInfo(fileURL->toLocalFile()).absolutePath() + QLatin1Char('/'));
}

bool MarkdownPreviewManager::togglePreview(KitTabID tab, const std::optional<QString> &language, const QString &content,
                                           const std::optional<QUrl> &fileURL, const EditorTheme &theme,
                                           const std::function<void()> &completion)
{
    if (m_previewingTabs.contains(tab)) {
        qCInfo(lcDiagnostics, "[Preview] toggle OFF for %s", qUtf8Printable(tab.toString()));
        closePreview(tab);
        // closePreview keeps the base folder, so it is dropped here. The record of a given-up
        // conversion stays: reopening the same text shows that page again without converting.
        m_baseURLCache.remove(tab);
        return false;
    }
    qCInfo(lcDiagnostics, "[Preview] toggle ON for %s, language=%s, contentLen=%d", qUtf8Printable(tab.toString()),
           language ? qUtf8Printable(*language) : "nil", static_cast<int>(content.size()));
    // A tab without a language compares unequal too, and is refused.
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
    m_givenUp.remove(tab);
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
    // Counted even when nothing is converted below, so that an older render's page cannot replace
    // the one kept here. The first render of a tab is 1.
    const quint64 generation = ++m_renderGeneration[tab];
    // An older render still waiting would only be dropped when its page came.
    withdraw(tab);
    if (const auto givenUp = m_givenUp.constFind(tab); givenUp != m_givenUp.cend()) {
        // Given up at 80,000 characters, a text of 80,000 or more gets the kept page; one of
        // 79,999 clears the record and is converted.
        if (content.size() >= givenUp->length) {
            if (m_previewingTabs.contains(tab))
                cache(tab, givenUp->page, fileURL);
            if (completion)
                completion();
            return;
        }
        m_givenUp.erase(givenUp);
    }
    const auto withdrawal = std::make_shared<std::atomic<bool>>(false);
    // Recorded before the call: a renderer that works at once runs pageCame inside it, and an
    // entry made afterwards would never be removed.
    m_inFlight.insert(tab, {generation, content.size(), withdrawal});
    const std::weak_ptr<bool> alive = m_alive;
    m_renderer.renderPageLater(content, theme, withdrawal,
                               [this, alive, tab, generation, length = content.size(), fileURL,
                                completion](MarkdownRenderer::Rendered rendered) {
                                   // Only pageCame needs the manager; the completion runs even
                                   // when the manager is gone.
                                   if (!alive.expired())
                                       pageCame(tab, generation, length, fileURL, rendered);
                                   if (completion)
                                       completion();
                               });
}

void MarkdownPreviewManager::pageCame(KitTabID tab, quint64 generation, qsizetype length,
                                      const std::optional<QUrl> &fileURL, const MarkdownRenderer::Rendered &rendered)
{
    // The entry may already belong to a newer render, which must stay withdrawable.
    if (const auto render = m_inFlight.constFind(tab); render != m_inFlight.cend() && render->generation == generation)
        m_inFlight.erase(render);
    if (rendered.givenUp && rendered.page) {
        qCInfo(lcDiagnostics, "[Preview] not converting the tab again until its text is shorter than %lld characters",
               static_cast<long long>(length));
        m_givenUp.insert(tab, {length, *rendered.page});
        // A newer render waiting behind it would take as long, unless its text is shorter: its
        // page would then be dropped, and this one is kept instead.
        if (const auto newer = m_inFlight.constFind(tab); newer != m_inFlight.cend() && newer->length >= length) {
            withdraw(tab);
            // The new number makes the withdrawn render's page stale and this one current: if 4
            // was given up while 5 waited, both sides become 6 and the check below passes.
            generation = ++m_renderGeneration[tab];
        }
    }
    // A forgotten tab reads as generation 0, which no render has, so its late page is dropped.
    if (m_renderGeneration.value(tab) == generation && m_previewingTabs.contains(tab))
        cache(tab, rendered.page, fileURL);
}

void MarkdownPreviewManager::withdraw(KitTabID tab)
{
    if (const auto render = m_inFlight.constFind(tab); render != m_inFlight.cend()) {
        // Set before erasing, which ends the manager's hold on the flag; the renderer shares it.
        render->withdrawal->store(true);
        m_inFlight.erase(render);
    }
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
    // Holds the full count before the first render starts, since a render may finish at once:
    // three previews count 2, 1, 0, and only the last calls the completion.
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
    // Runs for a null work item too, which therefore just clears the pending one.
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
    withdraw(tab);
}

void MarkdownPreviewManager::forgetTab(KitTabID tab)
{
    closePreview(tab);
    m_givenUp.remove(tab);
    m_renderGeneration.remove(tab);
    m_baseURLCache.remove(tab);
    cancelDebounceWork(tab);
}

} // namespace quillet
