#pragma once

#include "editor/SyntaxHighlightEngine.h"

namespace quillet {

class HighlightJS;
class SerialQueue;

// The engine of the running editor: the shared highlight.js host, used only on its queue.
class HighlightJSEngine final : public SyntaxHighlightEngine
{
public:
    HighlightJSEngine(HighlightJS &highlighter, SerialQueue &queue);

    ThemeColors loadTheme(const QString &resourceName, const QFont &codeFont) override;
    void highlight(const QString &code, const QString &language, const QFont &codeFont,
                   std::function<void(Runs)> done) override;

private:
    HighlightJS &m_highlighter;
    SerialQueue &m_queue;
    // The highlighter's colours as the themes loaded so far leave them, kept here so that
    // loading a theme never waits for a highlight under way on the queue.
    QColor m_background;
    QColor m_foreground;
};

} // namespace quillet
