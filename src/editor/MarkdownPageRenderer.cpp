/*
 * Turns Markdown into a complete HTML page, converting on a serial queue and building the page
 * outside it. Both ways of rendering first turn away overlong text, then convert through the
 * shared Worker, whose converter is made, used and destroyed on the queue. One waits for the
 * queue; the other registers its callback in the worker's waiting map, under the mutex, and posts
 * the finished page to the main thread. The destructor settles that map: when it is empty the
 * converter is torn down at once, otherwise the callbacks are answered with no page and the queue
 * finishes alone.
 */
#include "editor/MarkdownPageRenderer.h"

#include "editor/EditorTheme.h"
#include "model/SettingsStore.h"
#include "model/SyntaxThemeDefinition.h"
#include "platform/DeliberateLeak.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cmath>

namespace quillet {

MarkdownPageRenderer::MarkdownPageRenderer()
    : MarkdownPageRenderer([] { return std::make_unique<MarkdownConverter>(); },
                           [] { return SettingsStore::shared().syntaxTheme(); })
{
}

MarkdownPageRenderer::MarkdownPageRenderer(ConverterFactory makeConverter, ThemeIDSource syntaxThemeID)
    : m_syntaxThemeID(std::move(syntaxThemeID)), m_worker(std::make_shared<Worker>())
{
    // Only stored here: the first conversion calls it, on the queue.
    m_worker->makeConverter = std::move(makeConverter);
}

MarkdownPageRenderer::~MarkdownPageRenderer()
{
    std::map<quint64, Done> waiting;
    {
        // The lock makes taking the callbacks and setting the flag one step for a job on the
        // queue, which therefore finds either its own entry or the abandoned flag.
        const QMutexLocker locker(&m_worker->mutex);
        waiting.swap(m_worker->waiting);
        m_worker->abandoned = !waiting.empty();
    }
    // An empty map means no render for later still has to convert, so the sync below has no such
    // conversion to wait for.
    if (waiting.empty()) {
        // Idle: the script context goes on the thread it belongs to, and the queue ends.
        m_queue->sync([worker = m_worker] { worker->converter.reset(); });
        return;
    }
    // A conversion is under way or queued, and may run up to the time limit: the application
    // does not wait for it. Work not yet begun is skipped, the pages still to come are none,
    // and the queue, left to itself, gives the script context back once the conversion ends.
    qCInfo(lcDiagnostics, "[Markdown] Ending without waiting for the conversion under way");
    for (auto &[request, done] : waiting) {
        Q_UNUSED(request);
        // Queued, so the callbacks run from the event loop and not inside this destructor, where
        // they could call back into a half-ended owner.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done)] { done(std::nullopt); },
                                  Qt::QueuedConnection);
    }
    // Goes behind the jobs already queued. The captured pointer keeps the Worker alive until this
    // has run, although the renderer is gone by then.
    m_queue->async([worker = m_worker] { worker->converter.reset(); });
    leakDeliberately(std::move(m_queue));
}

MarkdownConverter::Result MarkdownPageRenderer::Worker::convert(const QString &markdown)
{
    // Made on first use, because the script context belongs to the thread that creates it; later
    // conversions use the same converter again.
    if (!converter)
        converter = makeConverter();
    return converter->convert(markdown);
}

std::optional<QString> MarkdownPageRenderer::tooLongPage(const QString &markdown, const EditorTheme &theme) const
{
    // No value means the text may be converted. The size counts UTF-16 code units, and the limit
    // itself still passes: 500,000 units are converted, 500,001 get the notice.
    if (markdown.size() <= kMaximumLength)
        return std::nullopt;
    return htmlPage(QStringLiteral("<p>This document is too long to preview (%1 characters; the preview shows up "
                                   "to %2).</p>")
                        .arg(QLocale().toString(markdown.size()), QLocale().toString(kMaximumLength)),
                    {}, theme);
}

// Runs off the queue and needs only the finished result. The failure pages pass an empty style
// sheet, so the syntax theme is read only for a converted document.
QString MarkdownPageRenderer::page(const MarkdownConverter::Result &result, const EditorTheme &theme) const
{
    switch (result.status) {
    case MarkdownConverter::Status::Unavailable:
        return htmlPage(QStringLiteral("<p>Failed to load markdown renderer</p>"), {}, theme);
    case MarkdownConverter::Status::Failed:
        return htmlPage(QStringLiteral("<p>This document could not be converted to a preview.</p>"), {}, theme);
    case MarkdownConverter::Status::TookTooLong:
        // The cast drops fractions of a second: a limit of 1500 ms would be shown as 1.
        return htmlPage(QStringLiteral("<p>Converting this document to a preview took too long (more than %1 "
                                       "seconds), so it was stopped. Some shapes of Markdown, such as very long "
                                       "lists of empty items, are slow to convert.</p>")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(ScriptContext::kTimeLimit).count()),
                        {}, theme);
    case MarkdownConverter::Status::Converted:
        break;
    }
    return htmlPage(result.html, syntaxThemeCSS(theme.isDark), theme);
}

std::optional<QString> MarkdownPageRenderer::renderPage(const QString &markdown, const EditorTheme &theme)
{
    if (std::optional<QString> tooLong = tooLongPage(markdown, theme))
        return tooLong;
    MarkdownConverter::Result result;
    // Capturing by reference works because sync returns only after the block has run. The caller
    // also waits for the jobs queued earlier.
    m_queue->sync([&] { result = m_worker->convert(markdown); });
    return page(result, theme);
}

// An overlong document is answered before this returns, on the caller's thread; any other is
// answered later on the main thread. Callers must cope with both orders.
void MarkdownPageRenderer::renderPageLater(const QString &markdown, const EditorTheme &theme,
                                           std::function<void(std::optional<QString>)> done)
{
    if (std::optional<QString> tooLong = tooLongPage(markdown, theme)) {
        done(std::move(tooLong));
        return;
    }
    quint64 request = 0;
    {
        const QMutexLocker locker(&m_worker->mutex);
        // Numbers start at 1 and go up under the lock, so two waiting renders cannot share a key.
        request = ++m_worker->lastRequest;
        m_worker->waiting.emplace(request, std::move(done));
    }
    // Expires with the renderer. The queue's job carries the raw this pointer but does not use it;
    // only the main-thread block does, after checking this.
    const std::weak_ptr<bool> alive = m_alive;
    m_queue->async([this, worker = m_worker, request, alive, markdown, theme] {
        {
            const QMutexLocker locker(&worker->mutex);
            // The destructor has already seen to the callback, so the conversion can be skipped
            // without leaving anyone unanswered.
            if (worker->abandoned)
                return;
        }
        // Converted without holding the mutex: otherwise asking for another render, or ending the
        // renderer, would block the main thread for the whole conversion.
        MarkdownConverter::Result result = worker->convert(markdown);
        // Under the lock, so that a renderer ending meanwhile either sees this render waiting
        // or knows its page is on its way.
        const QMutexLocker locker(&worker->mutex);
        const auto waiting = worker->waiting.find(request);
        // A missing entry means the destructor took the callback and answers it itself; going on
        // would call it twice.
        if (worker->abandoned || waiting == worker->waiting.end())
            return;
        runOnMainThread([this, alive, theme, done = std::move(waiting->second), result = std::move(result)] {
            // The check comes before page(), which reads members. A renderer that ended after this
            // block was posted gives no page instead.
            done(alive.expired() ? std::nullopt : std::optional<QString>(page(result, theme)));
        });
        // Erased only once the callback has been moved into the posted block. From here on the
        // destructor no longer counts this render as waiting.
        worker->waiting.erase(waiting);
    });
}

QString MarkdownPageRenderer::syntaxThemeCSS(bool isDark) const
{
    // The theme id is asked for at each call, so a changed setting shows in the next page without
    // a new renderer.
    const QString name = SyntaxThemeDefinition::resourceName(m_syntaxThemeID(), isDark);
    QFile file(QStringLiteral(":/themes/%1.css").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString MarkdownPageRenderer::hexColor(const QColor &color)
{
    // Converted first, so colours given in another model, such as HSV, yield RGB channels. Alpha
    // is dropped, and an invalid colour becomes mid grey.
    const QColor rgb = color.toRgb();
    if (!color.isValid() || !rgb.isValid())
        return QStringLiteral("#808080");
    // Rounds to the nearest step: a channel of 0.5 gives 127.5, which becomes 128 and is written
    // as 80.
    const auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0F)); };
    return QString::asprintf("#%02x%02x%02x", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

QString MarkdownPageRenderer::htmlPage(const QString &body, const QString &syntaxCSS, const EditorTheme &theme)
{
    const QString text = hexColor(theme.foreground);
    const QString background = hexColor(theme.background);
    const QString link = hexColor(EditorTheme::linkColor(theme.isDark));
    // Borders and code backgrounds are translucent, so they tint whatever page colour the theme
    // has.
    const QString border = theme.isDark ? QStringLiteral("rgba(255,255,255,0.1)") : QStringLiteral("rgba(0,0,0,0.1)");
    const QString codeBackground =
        theme.isDark ? QStringLiteral("rgba(255,255,255,0.06)") : QStringLiteral("rgba(0,0,0,0.06)");

    QString rules = QStringLiteral(
        "* { box-sizing: border-box; }\n"
        "body { font-family: -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif; font-size: 14px; "
        "line-height: 1.6; color: {text}; background: {page}; padding: 16px 24px; margin: 0; "
        "-webkit-font-smoothing: antialiased; }\n"
        "h1, h2, h3, h4, h5, h6 { margin-top: 1.4em; margin-bottom: 0.6em; font-weight: 600; line-height: 1.25; }\n"
        "h1 { font-size: 1.8em; border-bottom: 1px solid {border}; padding-bottom: 0.3em; }\n"
        "h2 { font-size: 1.5em; border-bottom: 1px solid {border}; padding-bottom: 0.3em; }\n"
        "h3 { font-size: 1.25em; }\n"
        "h1:first-child, h2:first-child, h3:first-child { margin-top: 0; }\n"
        "p { margin: 0.8em 0; }\n"
        "a { color: {link}; text-decoration: none; }\n"
        "a:hover { text-decoration: underline; }\n"
        "code { font-family: ui-monospace, \"SF Mono\", Menlo, monospace; font-size: 0.9em; background: {code}; "
        "padding: 0.2em 0.4em; border-radius: 4px; }\n"
        "pre { background: {code}; border-radius: 6px; padding: 12px 16px; overflow-x: auto; margin: 1em 0; }\n"
        "pre code { background: none; padding: 0; font-size: 0.85em; line-height: 1.5; }\n"
        "pre code.hljs { background: none; padding: 0; }\n"
        "blockquote { border-left: 3px solid {border}; margin: 1em 0; padding: 0.5em 1em; color: {text}; "
        "opacity: 0.8; }\n"
        "img { max-width: 100%; height: auto; border-radius: 4px; }\n"
        "table { border-collapse: collapse; width: 100%; margin: 1em 0; }\n"
        "th, td { border: 1px solid {border}; padding: 8px 12px; text-align: left; }\n"
        "th { font-weight: 600; }\n"
        "hr { border: none; border-top: 1px solid {border}; margin: 1.5em 0; }\n"
        "ul, ol { padding-left: 2em; margin: 0.5em 0; }\n"
        "li { margin: 0.3em 0; }\n"
        "mark { background: rgba(255, 230, 0, 0.35); color: inherit; padding: 0.1em 0.2em; border-radius: 2px; }\n"
        "ul li input[type=\"checkbox\"] { margin-right: 0.4em; }\n");
    // Filled in before the body and the syntax style sheet are joined on, so a document that
    // contains the literal text {page} keeps it.
    rules.replace(QLatin1String("{text}"), text)
        .replace(QLatin1String("{page}"), background)
        .replace(QLatin1String("{link}"), link)
        .replace(QLatin1String("{border}"), border)
        .replace(QLatin1String("{code}"), codeBackground);

    // The page's own rules follow the syntax theme's, so they win wherever both are equally
    // specific.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>\n")
        + syntaxCSS + QLatin1Char('\n') + rules + QStringLiteral("</style>\n</head>\n<body>\n") + body
        + QStringLiteral("\n</body>\n</html>\n");
}

} // namespace quillet
