#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillet {

struct EditorTheme;

// Turns Markdown into the complete page that a tab's preview shows. The text services install
// the renderer; until then no page is made, and a previewing tab shows its editor alone.
class MarkdownRenderer
{
public:
    MarkdownRenderer() = default;
    MarkdownRenderer(const MarkdownRenderer &) = delete;
    MarkdownRenderer &operator=(const MarkdownRenderer &) = delete;
    virtual ~MarkdownRenderer() = default;

    // The HTML page for the Markdown text in the theme's colours, or none.
    virtual std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) = 0;
    // The same page, handed to `done` on the main thread later; a renderer that works off the
    // main thread keeps typing free while it converts. By default it renders at once.
    virtual void renderPageLater(const QString &markdown, const EditorTheme &theme,
                                 std::function<void(std::optional<QString>)> done)
    {
        done(renderPage(markdown, theme));
    }

    // Forwards to the renderer installed at the time of the call.
    static MarkdownRenderer &shared();
    // The caller keeps ownership; nullptr restores the renderer that makes no page.
    static void setShared(MarkdownRenderer *renderer);
};

} // namespace quillet
