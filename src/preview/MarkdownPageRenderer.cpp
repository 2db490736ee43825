/*
 * Turns markdown into a complete HTML page coloured after the editor theme. Text over the length
 * limit is answered at once with a notice page. Other text goes to a queue with a time limit, and
 * the page is built by the closure that the job returns, or by a second callback when the limit is
 * exceeded. The blocking renderPage() takes the same path and runs an event loop until the answer
 * is in. The queued callbacks check a weak reference before they use the renderer, which may be
 * gone by then.
 */
#include "preview/MarkdownPageRenderer.h"

#include "editor/theme/EditorTheme.h"
#include "model/SettingsStore.h"
#include "model/SyntaxThemeDefinition.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>

#include <cmath>

namespace quillet {

// The syntax theme is passed as a function and asked for whenever a converted page is built, so a
// changed setting shows in the next page.
MarkdownPageRenderer::MarkdownPageRenderer()
    : MarkdownPageRenderer([] { return std::make_unique<MarkdownConverter>(); },
                           [] { return SettingsStore::shared().syntaxTheme(); })
{
}

MarkdownPageRenderer::MarkdownPageRenderer(ConverterFactory makeConverter, ThemeIDSource syntaxThemeID,
                                           std::chrono::milliseconds conversionLimit)
    : m_syntaxThemeID(std::move(syntaxThemeID))
    , m_queue(QStringLiteral("Quillet.Markdown"), conversionLimit, std::move(makeConverter))
{
}

MarkdownPageRenderer::~MarkdownPageRenderer() = default;

std::optional<QString> MarkdownPageRenderer::tooLongPage(const QString &markdown, const EditorTheme &theme) const
{
    // The size counts UTF-16 code units, so an emoji outside the basic plane counts as two. A text
    // of exactly the maximum length is still converted.
    if (markdown.size() <= kMaximumLength)
        return std::nullopt;
    return htmlPage(QStringLiteral("<p>This document is too long to preview (%1 characters; the preview shows up "
                                   "to %2).</p>")
                        .arg(QLocale().toString(markdown.size()), QLocale().toString(kMaximumLength)),
                    {}, theme);
}

QString MarkdownPageRenderer::page(const MarkdownConverter::Result &result, const EditorTheme &theme) const
{
    // The notices contain no code blocks and so go without syntax CSS. With no default label, a
    // compiler that warns about switches can point out a status added later.
    switch (result.status) {
    case MarkdownConverter::Status::Unavailable:
        return htmlPage(QStringLiteral("<p>Failed to load markdown renderer</p>"), {}, theme);
    case MarkdownConverter::Status::Failed:
        return htmlPage(QStringLiteral("<p>This document could not be converted to a preview.</p>"), {}, theme);
    case MarkdownConverter::Status::TookTooLong:
        return htmlPage(QStringLiteral("<p>Converting this document to a preview took too long, so it was stopped. "
                                       "Some shapes of text, such as a very long line of brackets in a code "
                                       "block, are slow to convert.</p>"),
                        {}, theme);
    case MarkdownConverter::Status::Converted:
        break;
    }
    return htmlPage(result.html, syntaxThemeCSS(theme.isDark), theme);
}

std::optional<QString> MarkdownPageRenderer::renderPage(const QString &markdown, const EditorTheme &theme)
{
    // The outer optional says whether the callback has run, the inner one is its page, which may
    // be absent. With a single optional, an answer without a page would keep the loop below
    // waiting forever. The callback writes to this local variable, so the function must not return
    // before it has run.
    std::optional<std::optional<QString>> answer;
    renderPageLater(markdown, theme, {}, [&answer](Rendered rendered) { answer = std::move(rendered.page); });
    QEventLoop loop;
    // A text that is too long has been answered already, and the loop is skipped. Otherwise other
    // events are handled while waiting, so callers must expect their own state to change during
    // this call.
    while (!answer)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return *answer;
}

void MarkdownPageRenderer::renderPageLater(const QString &markdown, const EditorTheme &theme, const Withdrawal &withdrawn,
                                           std::function<void(Rendered)> done)
{
    if (std::optional<QString> tooLong = tooLongPage(markdown, theme)) {
        done({std::move(tooLong), false});
        return;
    }
    // Shared because the job and the time-out callback both need the one function that was moved
    // in, and because closures kept in a std::function must be copyable.
    const auto handOn = std::make_shared<std::function<void(Rendered)>>(std::move(done));
    const std::weak_ptr<bool> alive = m_alive;
    m_queue.async(
        [this, alive, markdown, theme, withdrawn, handOn](MarkdownConverter &converter) -> std::function<void()> {
            // Withdrawal is looked at once, just before converting; setting it later does not stop
            // the conversion. The caller still gets an answer, an empty one.
            if (withdrawn && withdrawn->load())
                return [handOn] { (*handOn)({}); };
            MarkdownConverter::Result result = converter.convert(markdown);
            // The page is built here and not in the job itself, as page() reads members: the
            // renderer has to be checked first. The result is moved in to spare a copy of the
            // HTML.
            return [this, alive, theme, handOn, result = std::move(result)] {
                (*handOn)({alive.expired() ? std::nullopt : std::optional<QString>(page(result, theme)), false});
            };
        },
        [this, alive, theme, handOn, length = markdown.size()] {
            // Comes before the log line as well, since that reads the limit from m_queue.
            if (alive.expired()) {
                (*handOn)({});
                return;
            }
            qCWarning(lcDiagnostics, "[Markdown] Conversion given up after %lld ms (%lld characters)",
                      static_cast<long long>(m_queue.limit().count()), static_cast<long long>(length));
            (*handOn)({page({MarkdownConverter::Status::TookTooLong, {}}, theme), true});
        });
}

QString MarkdownPageRenderer::syntaxThemeCSS(bool isDark) const
{
    const QString name = SyntaxThemeDefinition::resourceName(m_syntaxThemeID(), isDark);
    QFile file(QStringLiteral(":/themes/%1.css").arg(name));
    // A theme without a style sheet costs the page its code colours, not its content.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString MarkdownPageRenderer::hexColor(const QColor &color)
{
    // Colours in other models, such as HSV, are converted first so that the channels below are
    // red, green and blue. Alpha is dropped, and an invalid colour becomes a medium grey.
    const QColor rgb = color.toRgb();
    if (!color.isValid() || !rgb.isValid())
        return QStringLiteral("#808080");
    // Rounds to the nearest step instead of cutting off: 0.2 gives 51, written as 33, and 1.0
    // gives 255, written as ff.
    const auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0F)); };
    return QString::asprintf("#%02x%02x%02x", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

QString MarkdownPageRenderer::markTaskItems(const QString &body)
{
    // A task item's check box stands in for its bullet: the style sheet needs a class to tell
    // those items from others.
    QString marked = body;
    // Matches the converter's literal output: an item tag without attributes, directly followed by
    // the input. An item written in another way keeps its bullet.
    return marked.replace(QLatin1String("<li><input "), QLatin1String("<li class=\"task-list-item\"><input "));
}

QString MarkdownPageRenderer::htmlPage(const QString &body, const QString &syntaxCSS, const EditorTheme &theme)
{
    const QString text = hexColor(theme.foreground);
    const QString background = hexColor(theme.background);
    const QString link = hexColor(EditorTheme::linkColor(theme.isDark));
    const QString border = theme.isDark ? QStringLiteral("rgba(255,255,255,0.1)") : QStringLiteral("rgba(0,0,0,0.1)");
    const QString codeBackground =
        theme.isDark ? QStringLiteral("rgba(255,255,255,0.06)") : QStringLiteral("rgba(0,0,0,0.06)");

    // The engine's own controls (scroll bars of wide code, task check boxes) in the same look.
    QString rules = QStringLiteral(
        ":root { color-scheme: {scheme}; }\n"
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
        "th[align=\"center\"], td[align=\"center\"] { text-align: center; }\n"
        "th[align=\"right\"], td[align=\"right\"] { text-align: right; }\n"
        "th { font-weight: 600; }\n"
        "hr { border: none; border-top: 1px solid {border}; margin: 1.5em 0; }\n"
        "ul, ol { padding-left: 2em; margin: 0.5em 0; }\n"
        "li { margin: 0.3em 0; }\n"
        "mark { background: rgba(255, 230, 0, 0.35); color: inherit; padding: 0.1em 0.2em; border-radius: 2px; }\n"
        "ul li input[type=\"checkbox\"] { margin-right: 0.4em; }\n"
        "li.task-list-item { list-style: none; }\n"
        "li.task-list-item > input[type=\"checkbox\"]:first-child { margin-left: -1.4em; }\n");
    // The braces of the CSS rules are followed by a space, so they are not taken for placeholders.
    // This has to happen before the body is joined on, or a literal {text} in the document would
    // be replaced too.
    rules.replace(QLatin1String("{scheme}"), theme.isDark ? QLatin1String("dark") : QLatin1String("light"))
        .replace(QLatin1String("{text}"), text)
        .replace(QLatin1String("{page}"), background)
        .replace(QLatin1String("{link}"), link)
        .replace(QLatin1String("{border}"), border)
        .replace(QLatin1String("{code}"), codeBackground);

    // The syntax CSS goes first so that, at equal specificity, the page's own rules win over it.
    // The parts are joined with + and not with arg(), which would also replace a %1 found in the
    // document.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>\n")
        + syntaxCSS + QLatin1Char('\n') + rules + QStringLiteral("</style>\n</head>\n<body>\n") + markTaskItems(body)
        + QStringLiteral("\n</body>\n</html>\n");
}

} // namespace quillet
