#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/scheduling/WorkItem.h"
#include "preview/MarkdownRenderer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

struct EditorTheme;

// Which tabs show a Markdown preview, with the page each preview shows and the folder its
// links and images are relative to. One manager serves the editor coordinator; the editor
// area reads the caches when the coordinator tells it the preview changed.
//
// A conversion that the renderer gives up at its time limit may run on for minutes on a core of
// its own: the tab's text is not converted again, nor is a render of it still waiting in the
// renderer's queue started, until it becomes shorter than the text given up on (or the tab
// leaves Markdown). Meanwhile its preview keeps the page that says the conversion took too long.
class MarkdownPreviewManager
{
public:
    // A tab's text and file, for re-rendering every preview.
    struct Source
    {
        KitTabID tab;
        QString content;
        std::optional<QUrl> fileURL;
    };

    explicit MarkdownPreviewManager(MarkdownRenderer &renderer);
    MarkdownPreviewManager(const MarkdownPreviewManager &) = delete;
    MarkdownPreviewManager &operator=(const MarkdownPreviewManager &) = delete;
    ~MarkdownPreviewManager();

    const QSet<KitTabID> &previewingTabs() const { return m_previewingTabs; }
    bool isPreviewing(KitTabID tab) const { return m_previewingTabs.contains(tab); }

    // Closes an open preview and answers false. Otherwise opens it, only for "markdown", and
    // renders its page as `render` does (the completion is called when the page came); answers
    // whether the preview is open now.
    bool togglePreview(KitTabID tab, const std::optional<QString> &language, const QString &content,
                       const std::optional<QUrl> &fileURL, const EditorTheme &theme,
                       const std::function<void()> &completion = {});
    // A tab's language changed: a preview of a tab that is no longer Markdown closes (its base
    // folder is kept). Answers whether a preview closed.
    bool languageDidChange(KitTabID tab, const QString &language);
    // Renders the page off the main thread where the renderer can, keeps it with its base
    // folder and calls the completion. A page that a newer render or a closed preview made
    // stale is dropped; the completion is called all the same. A render still waiting for the
    // renderer is withdrawn by the next one.
    void render(KitTabID tab, const QString &content, const std::optional<QUrl> &fileURL, const EditorTheme &theme,
                const std::function<void()> &completion);
    // Renders every listed tab that previews, as `render` does; calls the completion once,
    // when the last of their pages came, and not at all when no tab previews.
    void rerenderAll(const QList<Source> &sources, const EditorTheme &theme, const std::function<void()> &completion);

    std::optional<QString> cachedHTML(KitTabID tab) const;
    std::optional<QUrl> cachedBaseURL(KitTabID tab) const;

    // The pending debounced render of a tab: a new one cancels the one before.
    void setDebounceWork(KitTabID tab, const WorkItemPtr &work);
    void cancelDebounceWork(KitTabID tab);
    bool hasDebounceWork(KitTabID tab) const { return m_debounceWork.contains(tab); }

    // Closes the preview and drops its page; the base folder stays.
    void closePreview(KitTabID tab);
    // Forgets everything of a tab that closed, and cancels its pending render.
    void forgetTab(KitTabID tab);

    // The folder of a file, as the base of a page's relative links; none without a file.
    static std::optional<QUrl> baseURL(const std::optional<QUrl> &fileURL);

private:
    void cache(KitTabID tab, const std::optional<QString> &page, const std::optional<QUrl> &fileURL);
    void pageCame(KitTabID tab, quint64 generation, qsizetype length, const std::optional<QUrl> &fileURL,
                  const MarkdownRenderer::Rendered &rendered);
    void withdraw(KitTabID tab);

    MarkdownRenderer &m_renderer;
    QSet<KitTabID> m_previewingTabs;
    QHash<KitTabID, QString> m_htmlCache;
    QHash<KitTabID, QUrl> m_baseURLCache;
    QHash<KitTabID, WorkItemPtr> m_debounceWork;
    // Counts the renders of each tab, so that only the latest one's page is kept.
    QHash<KitTabID, quint64> m_renderGeneration;
    // The newest render of each tab handed to the renderer, until its page comes.
    struct InFlight
    {
        quint64 generation = 0;
        qsizetype length = 0;
        MarkdownRenderer::Withdrawal withdrawal;
    };
    QHash<KitTabID, InFlight> m_inFlight;
    // The conversion given up last of each tab: the length of its text and its page.
    struct GivenUp
    {
        qsizetype length = 0;
        QString page;
    };
    QHash<KitTabID, GivenUp> m_givenUp;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillet
