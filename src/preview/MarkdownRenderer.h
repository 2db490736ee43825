#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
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

    // What a render for later hands over: the page, or none. A conversion that ran past the
    // renderer's time limit is given up: its page says so, and it may still run on, on a thread
    // of its own, until it ends.
    struct Rendered
    {
        std::optional<QString> page;
        bool givenUp = false;
    };
    // The caller's hold on a render for later: set once it no longer wants the page. A render that
    // has not started by then is skipped and hands over no page.
    using Withdrawal = std::shared_ptr<std::atomic<bool>>;

    // The HTML page for the Markdown text in the theme's colours, or none.
    virtual std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) = 0;
    // The same page, handed to `done` on the main thread later; a renderer that works off the
    // main thread keeps typing free while it converts. By default it renders at once.
    virtual void renderPageLater(const QString &markdown, const EditorTheme &theme, const Withdrawal & /*withdrawn*/,
                                 std::function<void(Rendered)> done)
    {
        done({renderPage(markdown, theme), false});
    }

    // Forwards to the renderer installed at the time of the call.
    static MarkdownRenderer &shared();
    // The caller keeps ownership; nullptr restores the renderer that makes no page.
    static void setShared(MarkdownRenderer *renderer);
};

} // namespace quillet
