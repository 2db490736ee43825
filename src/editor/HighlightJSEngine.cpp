#include "editor/HighlightJSEngine.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "text/HighlightJS.h"

namespace quillet {

HighlightJSEngine::HighlightJSEngine(HighlightJS &highlighter, SerialQueue &queue)
    : m_highlighter(highlighter)
    , m_queue(queue)
{
    m_queue.sync([this] {
        m_background = m_highlighter.backgroundColor();
        m_foreground = m_highlighter.foregroundColor();
    });
}

SyntaxHighlightEngine &SyntaxHighlightEngine::shared()
{
    static HighlightJSEngine engine(HighlightJS::shared(), SerialQueue::syntaxHighlight());
    return engine;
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
        if (theme->background)
            m_background = *theme->background;
        if (theme->foreground)
            m_foreground = *theme->foreground;
    } else {
        qCWarning(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] FAILED to load theme '%1'").arg(resourceName);
    }
    // The highlighter, not this engine: the work may still wait on the queue when the engine
    // is gone.
    m_queue.async([&highlighter = m_highlighter, theme, codeFont] {
        if (theme)
            highlighter.applyTheme(*theme);
        highlighter.setCodeFont(codeFont);
    });
    colors.background = m_background;
    colors.foreground = m_foreground;
    return colors;
}

void HighlightJSEngine::highlight(const QString &code, const QString &language, const QFont &codeFont,
                                  std::function<void(Runs)> done)
{
    m_queue.async([this, code, language, codeFont, done = std::move(done)] {
        m_highlighter.setCodeFont(codeFont);
        const auto result = m_highlighter.highlight(code, language);
        Runs runs;
        if (result)
            runs = result->runs;
        else
            qCInfo(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] highlight() returned nil for language '%1'").arg(language);
        runOnMainThread([done, runs = std::move(runs)] { done(runs); });
    });
}

} // namespace quillet
