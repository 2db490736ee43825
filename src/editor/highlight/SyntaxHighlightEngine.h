#pragma once

#include "text/AttributedText.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quillet {

// What the syntax-highlight coordinators ask of the highlighting engine. The engine is shared
// by every editor and used only on its own serial queue; the coordinator never touches it
// directly, so tests can put a fake in its place.
class SyntaxHighlightEngine
{
public:
    struct ThemeColors
    {
        bool loaded = false;
        QColor background;
        QColor foreground;
    };
    using Runs = std::optional<QList<TextRun>>;
    // What a request answers: the coloured runs, or none when the engine gave no result. A
    // highlight that ran past the engine's time limit is given up: it answers no runs at once,
    // and may still run on, on a thread of its own, until it ends.
    struct Answer
    {
        Runs runs;
        bool givenUp = false;
    };
    // The caller's hold on a request: set once it no longer wants the answer. A request that has
    // not started by then is skipped and answers nothing.
    using Withdrawal = std::shared_ptr<std::atomic<bool>>;

    SyntaxHighlightEngine() = default;
    SyntaxHighlightEngine(const SyntaxHighlightEngine &) = delete;
    SyntaxHighlightEngine &operator=(const SyntaxHighlightEngine &) = delete;
    virtual ~SyntaxHighlightEngine() = default;

    // Loads a theme style sheet by resource name and sets the engine's code font, waiting until
    // the queue has run it; answers the colours of the theme loaded last.
    virtual ThemeColors loadTheme(const QString &resourceName, const QFont &codeFont) = 0;
    // Colours the code as a highlight.js language on the queue; `done` runs later on the main
    // thread with the answer, unless the request was withdrawn before it started.
    virtual void highlight(const QString &code, const QString &language, const QFont &codeFont,
                           const Withdrawal &withdrawn, std::function<void(Answer)> done) = 0;

    // highlight.js on the "Quillet.SyntaxHighlight" queue.
    static SyntaxHighlightEngine &shared();
};

} // namespace quillet
