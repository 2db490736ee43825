#pragma once

#include "editor/highlight/SyntaxHighlightEngine.h"

#include <QList>

namespace quillet::test {

// An engine that holds every request until the test delivers its result.
class FakeHighlightEngine final : public SyntaxHighlightEngine
{
public:
    struct Request
    {
        QString code;
        QString language;
        Withdrawal withdrawal;
        std::function<void(Answer)> done;

        bool isWithdrawn() const { return withdrawal && withdrawal->load(); }
    };

    ThemeColors loadTheme(const QString &resourceName, const QFont &) override
    {
        loadedThemes.append(resourceName);
        return colors;
    }

    void highlight(const QString &code, const QString &language, const QFont &, const Withdrawal &withdrawal,
                   std::function<void(Answer)> done) override
    {
        requests.append({code, language, withdrawal, std::move(done)});
    }

    // Answers request i with one run of the colour over the given range.
    void deliver(qsizetype i, QColor color, int start, int length)
    {
        requests[i].done({QList<TextRun>{{start, length, color, {}}}, false});
    }
    // Answers request i as the engine answers a highlight given up at its time limit.
    void giveUp(qsizetype i) { requests[i].done({std::nullopt, true}); }

    ThemeColors colors{true, QColor(255, 255, 255), QColor(0, 0, 0)};
    QStringList loadedThemes;
    QList<Request> requests;
};

} // namespace quillet::test
