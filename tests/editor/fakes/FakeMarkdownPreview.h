#pragma once

#include "editor/EditorTheme.h"
#include "editor/MarkdownPreviewView.h"
#include "editor/MarkdownRenderer.h"

#include <optional>

namespace quillet::test {

// Renders "<page>" + the Markdown, or nothing while `makesPages` is off; counts its renders.
class FakeMarkdownRenderer final : public MarkdownRenderer
{
public:
    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &) override
    {
        ++renders;
        if (!makesPages)
            return std::nullopt;
        return QStringLiteral("<page>") + markdown;
    }

    bool makesPages = true;
    int renders = 0;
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
