/*
 * Highlights code on a queue with a time limit and keeps the current theme, font and colours on
 * the engine's side. Loading a theme updates those copies at once and queues the same change for
 * the highlighter, so callers get colours without waiting. A highlight is answered with its runs,
 * or with a timed-out answer when the queue gives it up; one withdrawn before it starts is
 * dropped.
 */
#include "editor/highlight/HighlightJSEngine.h"

#include "platform/core/Log.h"
#include "platform/scheduling/SerialQueue.h"
#include "text/HighlightJS.h"

namespace quillet {

HighlightJSEngine::HighlightJSEngine(HighlightJS &highlighter, SerialQueue &queue, std::chrono::milliseconds limit)
    : m_queue(
          queue.label(), limit, [] { return std::make_unique<HighlightJS>(); }, &queue, &highlighter,
          [this] { applyToHost(m_theme, m_codeFont); })
{
    // The highlighter is used on this queue, so its first colours are read there too; waiting also
    // means both are set when the constructor returns.
    queue.sync([&] {
        m_background = highlighter.backgroundColor();
        m_foreground = highlighter.foregroundColor();
    });
}

SyntaxHighlightEngine &SyntaxHighlightEngine::shared()
{
    // Never ended: a highlight given up may still run on a thread of its own at exit.
    static auto *engine = new HighlightJSEngine(HighlightJS::shared(), SerialQueue::syntaxHighlight());
    return *engine;
}

void HighlightJSEngine::applyToHost(const std::optional<HighlightJS::Theme> &theme, const QFont &codeFont)
{
    m_queue.async(
        [theme, codeFont](HighlightJS &highlighter) -> std::function<void()> {
            // Without a theme the highlighter keeps the one it has, and only the font changes.
            if (theme)
                highlighter.applyTheme(*theme);
            highlighter.setCodeFont(codeFont);
            // An empty function: there is no result to hand on.
            return {};
        },
        {});
}

SyntaxHighlightEngine::ThemeColors HighlightJSEngine::loadTheme(const QString &resourceName, const QFont &codeFont)
{
    // Read here and handed to the queue behind the work already on it: waiting for the queue
    // would hold the window up for as long as a highlight under way takes.
    ThemeColors colors;
    const std::optional<HighlightJS::Theme> theme = HighlightJS::readTheme(resourceName);
    colors.loaded = theme.has_value();
    if (theme) {
        qCInfo(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] Loaded theme '%1'").arg(resourceName);
        // A theme that lacks one of the colours leaves the earlier theme's value in place.
        if (theme->background)
            m_background = *theme->background;
        if (theme->foreground)
            m_foreground = *theme->foreground;
        // Replaced only by a theme that was read, so after a failed load the constructor's
        // callback still applies the last good one.
        m_theme = theme;
    } else {
        qCWarning(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] FAILED to load theme '%1'").arg(resourceName);
    }
    m_codeFont = codeFont;
    applyToHost(theme, codeFont);
    colors.background = m_background;
    colors.foreground = m_foreground;
    return colors;
}

void HighlightJSEngine::highlight(const QString &code, const QString &language, const QFont &codeFont,
                                  const Withdrawal &withdrawn, std::function<void(Answer)> done)
{
    // Shared because both the work and the give-up handler need the callback.
    const auto handOn = std::make_shared<std::function<void(Answer)>>(std::move(done));
    m_queue.async(
        [code, language, codeFont, withdrawn, handOn](HighlightJS &highlighter) -> std::function<void()> {
            // Looked at once, before highlighting; withdrawing later does not stop a highlight
            // already begun. A null flag means the request cannot be withdrawn.
            if (withdrawn && withdrawn->load())
                return {};
            // Set for each request, since the work before it may have left another font.
            highlighter.setCodeFont(codeFont);
            const auto result = highlighter.highlight(code, language);
            Runs runs;
            if (result)
                runs = result->runs;
            else
                qCInfo(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] highlight() returned nil for language '%1'").arg(language);
            // An unsuccessful highlight still answers, with empty runs, which differs from the
            // missing runs of one given up.
            return [handOn, runs = std::move(runs)] { (*handOn)({runs, false}); };
        },
        [handOn, language, length = code.size(), limit = m_queue.limit(), alive = std::weak_ptr<bool>(m_alive)] {
            // When the engine is gone the callback gets a default answer and nothing is logged.
            // Limit and length were copied beforehand, so this block does not touch the engine.
            if (alive.expired()) {
                (*handOn)({});
                return;
            }
            qCWarning(lcDiagnostics).noquote()
                << QStringLiteral("[SyntaxHighlight] highlight() given up after %1 ms for language '%2' (%3 characters)")
                       .arg(limit.count())
                       .arg(language)
                       .arg(length);
            (*handOn)({std::nullopt, true});
        });
}

} // namespace quillet
