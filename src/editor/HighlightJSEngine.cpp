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
}

SyntaxHighlightEngine &SyntaxHighlightEngine::shared()
{
    static HighlightJSEngine engine(HighlightJS::shared(), SerialQueue::syntaxHighlight());
    return engine;
}

SyntaxHighlightEngine::ThemeColors HighlightJSEngine::loadTheme(const QString &resourceName, const QFont &codeFont)
{
    ThemeColors colors;
    m_queue.sync([&] {
        colors.loaded = m_highlighter.loadTheme(resourceName);
        if (colors.loaded)
            qCInfo(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] Loaded theme '%1'").arg(resourceName);
        else
            qCWarning(lcDiagnostics).noquote() << QStringLiteral("[SyntaxHighlight] FAILED to load theme '%1'").arg(resourceName);
        m_highlighter.setCodeFont(codeFont);
        colors.background = m_highlighter.backgroundColor();
        colors.foreground = m_highlighter.foregroundColor();
    });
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
