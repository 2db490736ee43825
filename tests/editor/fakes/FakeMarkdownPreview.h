#pragma once

#include "editor/theme/EditorTheme.h"
#include "preview/MarkdownPreviewView.h"
#include "preview/MarkdownRenderer.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>

namespace quillet::test {

// Renders "<page>" + the Markdown, or nothing while `makesPages` is off; counts its renders.
// While `defers` is on, a render for later waits until the test finishes it, as one working off
// the main thread; renders that made the caller wait are counted apart.
class FakeMarkdownRenderer final : public MarkdownRenderer
{
public:
    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &) override
    {
        ++blockingRenders;
        return page(markdown);
    }

    void renderPageLater(const QString &markdown, const EditorTheme &, const Withdrawal &withdrawal,
                         std::function<void(Rendered)> done) override
    {
        if (defers)
            pending.append({markdown, withdrawal, std::move(done)});
        else
            done({page(markdown), false});
    }

    // Hands out the page of the render started `index`-th among those still pending.
    void finish(qsizetype index)
    {
        Pending render = pending.takeAt(index);
        render.done({page(render.markdown), false});
    }
    // Hands out a page that says the conversion was given up, as a renderer does at its time limit.
    void giveUp(qsizetype index)
    {
        Pending render = pending.takeAt(index);
        render.done({QStringLiteral("<given up>") + render.markdown, true});
    }
    void finishAll()
    {
        while (!pending.isEmpty())
            finish(0);
    }

    bool makesPages = true;
    bool defers = false;
    int renders = 0;
    int blockingRenders = 0;
    struct Pending
    {
        QString markdown;
        Withdrawal withdrawal;
        std::function<void(Rendered)> done;

        bool isWithdrawn() const { return withdrawal && withdrawal->load(); }
    };
    QList<Pending> pending;

private:
    std::optional<QString> page(const QString &markdown)
    {
        ++renders;
        if (!makesPages)
            return std::nullopt;
        return QStringLiteral("<page>") + markdown;
    }
};

// Keeps the page it was last asked to show.
class FakePreviewView final : public MarkdownPreviewView
{
    Q_OBJECT

public:
    void showPage(const QString &html, const std::optional<QUrl> &baseURL, const EditorTheme &theme) override
    {
        shownHTML = html;
        shownBaseURL = baseURL;
        shownTheme = theme;
        ++shows;
    }

    QString shownHTML;
    std::optional<QUrl> shownBaseURL;
    EditorTheme shownTheme;
    int shows = 0;
};

} // namespace quillet::test
