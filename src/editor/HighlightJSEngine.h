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
};

} // namespace quillet
