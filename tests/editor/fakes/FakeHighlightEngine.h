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
        std::function<void(Runs)> done;
    };

    ThemeColors loadTheme(const QString &resourceName, const QFont &) override
    {
        loadedThemes.append(resourceName);
        return colors;
    }

    void highlight(const QString &code, const QString &language, const QFont &, std::function<void(Runs)> done) override
    {
        requests.append({code, language, std::move(done)});
    }

    // Answers request i with one run of the colour over the given range.
    void deliver(qsizetype i, QColor color, int start, int length) { requests[i].done(QList<TextRun>{{start, length, color, {}}}); }

    ThemeColors colors{true, QColor(255, 255, 255), QColor(0, 0, 0)};
    QStringList loadedThemes;
    QList<Request> requests;
};

} // namespace quillet::test
