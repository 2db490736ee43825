#pragma once

#include "editor/MarkdownRenderer.h"
#include "text/MarkdownConverter.h"

#include <QColor>
#include <QString>

#include <functional>

namespace quillet {

// The renderer the application installs: the converted Markdown in a page styled with the
// syntax theme and the editor's colours. It always gives a page; when the document cannot be
// converted the page says so instead.
class MarkdownPageRenderer final : public MarkdownRenderer
{
public:
    // Longer documents are not converted: the conversion runs on the main thread, and at this
    // length it holds it for about a third of a second already (bench_markdown).
    static constexpr qsizetype kMaximumLength = 200'000;

    // The syntax theme id in effect, read at every render.
    using ThemeIDSource = std::function<QString()>;

    MarkdownPageRenderer();
    MarkdownPageRenderer(MarkdownConverter &converter, ThemeIDSource syntaxThemeID);

    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) override;

    // The syntax theme's style sheet for the appearance, or empty when it cannot be read.
    QString syntaxThemeCSS(bool isDark) const;

    static QString hexColor(const QColor &color);
    static QString htmlPage(const QString &body, const QString &syntaxCSS, const EditorTheme &theme);

private:
    MarkdownConverter m_ownConverter;
    MarkdownConverter &m_converter;
    ThemeIDSource m_syntaxThemeID;
};

} // namespace quillet
