/*
 * Gives callers one lasting renderer that passes each call to whichever renderer is installed at
 * that moment, so a reference to it stays good when the installed one changes. With none
 * installed, the answer is no page.
 */
#include "preview/MarkdownRenderer.h"

namespace quillet {

namespace {

class NoMarkdownRenderer final : public MarkdownRenderer
{
public:
    std::optional<QString> renderPage(const QString &, const EditorTheme &) override { return std::nullopt; }
};

MarkdownRenderer *g_shared = nullptr;

class ForwardingMarkdownRenderer final : public MarkdownRenderer
{
public:
    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) override
    {
        static NoMarkdownRenderer none;
        return (g_shared ? *g_shared : static_cast<MarkdownRenderer &>(none)).renderPage(markdown, theme);
    }
    void renderPageLater(const QString &markdown, const EditorTheme &theme, const Withdrawal &withdrawn,
                         std::function<void(Rendered)> done) override
    {
        // Without a renderer `done` is still called, at once and with no page, because callers
        // wait for it.
        if (g_shared)
            g_shared->renderPageLater(markdown, theme, withdrawn, std::move(done));
        else
            done({});
    }
};

ForwardingMarkdownRenderer &forwarder()
{
    static ForwardingMarkdownRenderer renderer;
    return renderer;
}

} // namespace

MarkdownRenderer &MarkdownRenderer::shared()
{
    return forwarder();
}

void MarkdownRenderer::setShared(MarkdownRenderer *renderer)
{
    // Installing the forwarder in itself would make it call itself without end, so that counts as
    // none.
    g_shared = renderer == &forwarder() ? nullptr : renderer;
}

} // namespace quillet
