#pragma once

#include "editor/MarkdownRenderer.h"
#include "platform/SerialQueue.h"
#include "text/MarkdownConverter.h"

#include <QColor>
#include <QString>

#include <QMutex>

#include <functional>
#include <map>
#include <memory>

namespace quillet {

// The renderer the application installs: the converted Markdown in a page styled with the
// syntax theme and the editor's colours. It always gives a page; when the document cannot be
// converted the page says so instead. Markdown is converted on a queue of the renderer's own,
// where its script context lives; a render for later leaves the main thread free meanwhile.
// A conversion stops at the script context's time limit and gives a page that says so; and
// the renderer ends without waiting for a conversion under way (quitting never waits for it).
class MarkdownPageRenderer final : public MarkdownRenderer
{
public:
    // Longer documents are not converted: turning the preview on waits for the first page,
    // which at this length takes over half a second (bench_markdown).
    static constexpr qsizetype kMaximumLength = 500'000;

    // The syntax theme id in effect, read at every render.
    using ThemeIDSource = std::function<QString()>;
    // Makes the converter, on the renderer's queue, at the first render.
    using ConverterFactory = std::function<std::unique_ptr<MarkdownConverter>()>;

    MarkdownPageRenderer();
    MarkdownPageRenderer(ConverterFactory makeConverter, ThemeIDSource syntaxThemeID);
    ~MarkdownPageRenderer() override;

    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &theme) override;
    void renderPageLater(const QString &markdown, const EditorTheme &theme,
                         std::function<void(std::optional<QString>)> done) override;

    // The syntax theme's style sheet for the appearance, or empty when it cannot be read.
    QString syntaxThemeCSS(bool isDark) const;

    static QString hexColor(const QColor &color);
    static QString htmlPage(const QString &body, const QString &syntaxCSS, const EditorTheme &theme);

private:
    using Done = std::function<void(std::optional<QString>)>;
    // What the queue's work shares with the renderer, and keeps when the renderer is gone.
    struct Worker
    {
        ConverterFactory makeConverter;
        std::unique_ptr<MarkdownConverter> converter; // the queue's
        QMutex mutex;
        bool abandoned = false;
        quint64 lastRequest = 0;
        // Renders for later whose page has not been handed on yet.
        std::map<quint64, Done> waiting;

        // Runs on the queue.
        MarkdownConverter::Result convert(const QString &markdown);
    };

    QString page(const MarkdownConverter::Result &result, const EditorTheme &theme) const;
    std::optional<QString> tooLongPage(const QString &markdown, const EditorTheme &theme) const;

    ThemeIDSource m_syntaxThemeID;
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<SerialQueue> m_queue = std::make_unique<SerialQueue>(QStringLiteral("Quillet.Markdown"));
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillet
