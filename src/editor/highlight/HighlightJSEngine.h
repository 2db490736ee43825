#pragma once

#include "editor/highlight/SyntaxHighlightEngine.h"
#include "platform/scheduling/TimedQueue.h"
#include "text/HighlightJS.h"
#include "text/ScriptContext.h"

namespace quillet {

class SerialQueue;

// The engine of the running editor: the shared highlight.js host, used only on its queue. A
// highlight that takes longer than kHighlightLimit is given up (the text stays uncoloured) and
// the queue goes on with a new host on a new thread, with the theme and font loaded last.
class HighlightJSEngine final : public SyntaxHighlightEngine
{
public:
    // The script context stops scripts after its own limit of processor time; this one also
    // covers what it cannot stop (a regular expression over a long line).
    static constexpr std::chrono::milliseconds kHighlightLimit = 2 * ScriptContext::kTimeLimit;

    // The first host and queue are the caller's; later ones, after a highlight was given up,
    // the engine's own.
    HighlightJSEngine(HighlightJS &highlighter, SerialQueue &queue,
                      std::chrono::milliseconds limit = kHighlightLimit);

    ThemeColors loadTheme(const QString &resourceName, const QFont &codeFont) override;
    void highlight(const QString &code, const QString &language, const QFont &codeFont, const Withdrawal &withdrawn,
                   std::function<void(Answer)> done) override;

private:
    void applyToHost(const std::optional<HighlightJS::Theme> &theme, const QFont &codeFont);

    // The highlighter's colours as the themes loaded so far leave them, kept here so that
    // loading a theme never waits for a highlight under way on the queue.
    QColor m_background;
    QColor m_foreground;
    // What a new host is given.
    std::optional<HighlightJS::Theme> m_theme;
    QFont m_codeFont;
    TimedQueue<HighlightJS> m_queue;
    // Requests still queued when the engine ends answer no runs, and not as given up.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillet
