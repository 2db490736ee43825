#pragma once

#include "platform/scheduling/TimedQueue.h"
#include "preview/MarkdownRenderer.h"
#include "text/MarkdownConverter.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

namespace quillet {

// The renderer the application installs: the converted Markdown in a page styled with the
// syntax theme and the editor's colours. It always gives a page; when the document cannot be
// converted the page says so instead. Markdown is converted on a queue of the renderer's own,
// where its script context lives; a render for later leaves the main thread free meanwhile.
// A conversion that takes too long is given up with a page that says so (kConversionLimit), and
// the renderer ends without waiting for a conversion under way: quitting never waits for one.
class MarkdownPageRenderer final : public MarkdownRenderer
{
public:
    // Longer documents are not converted: turning the preview on waits for the first page,
    // which at this length takes over half a second (bench_markdown).
    static constexpr qsizetype kMaximumLength = 500'000;
    // Past this a conversion is given up. The script context stops scripts after its own limit
    // of processor time; this one also covers what it cannot stop (a regular expression over a
    // long line) and leaves room for a loaded machine.
    static constexpr std::chrono::milliseconds kConversionLimit = 2 * ScriptContext::kTimeLimit;

    // The syntax theme id in effect, read at every render.
    using ThemeIDSource = std::function<QString()>;
    // Makes the converter, on the renderer's queue, at the first render.
    using ConverterFactory = std::function<std::unique_ptr<MarkdownConverter>()>;

    MarkdownPageRenderer();
    MarkdownPageRenderer(ConverterFactory makeConverter, ThemeIDSource syntaxThemeID,
                         std::chrono::milliseconds conversionLimit = kConversionLimit);
    ~MarkdownPageRenderer() override;

    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) override;
    void renderPageLater(const QString &markdown, const EditorTheme &theme, const Withdrawal &withdrawn,
                         std::function<void(Rendered)> done) override;

    // The syntax theme's style sheet for the appearance, or empty when it cannot be read.
    QString syntaxThemeCSS(bool isDark) const;

    static QString hexColor(const QColor &color);
    static QString htmlPage(const QString &body, const QString &syntaxCSS, const EditorTheme &theme);

private:
    // Gives the items of task lists a class of their own.
    static QString markTaskItems(const QString &body);
    QString page(const MarkdownConverter::Result &result, const EditorTheme &theme) const;
    std::optional<QString> tooLongPage(const QString &markdown, const EditorTheme &theme) const;

    ThemeIDSource m_syntaxThemeID;
    TimedQueue<MarkdownConverter> m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillet
