// The editor's highlighting engine over a queue of its own.
#include "editor/highlight/HighlightJSEngine.h"
#include "model/SyntaxThemeDefinition.h"
#include "platform/core/DeliberateLeak.h"
#include "platform/scheduling/SerialQueue.h"
#include "text/HighlightJS.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace quillet;

// A theme is loaded whenever an editor is made or the appearance changes; a long text being
// highlighted on the queue then must not hold the window up.
TEST(HighlightJSEngine, LoadingAThemeWaitsForNoHighlightUnderWayAndReachesTheLaterOnes)
{
    constexpr int kBusyMs = 600;
    HighlightJS highlighter;
    SerialQueue queue(QStringLiteral("test.highlight"));
    HighlightJSEngine engine(highlighter, queue);
    const SyntaxThemeDefinition definition = SyntaxThemeDefinition::all().front();
    const std::pair<QString, QString> resources[] = {{definition.darkResource, definition.lightResource},
                                                     {definition.lightResource, definition.darkResource}};
    for (const auto &[resource, other] : resources) {
        const std::optional<HighlightJS::Theme> theme = HighlightJS::readTheme(resource);
        ASSERT_TRUE(theme && theme->background) << qPrintable(resource);
        engine.loadTheme(other, QFont());
        queue.async([] { QThread::msleep(kBusyMs); });

        QElapsedTimer timer;
        timer.start();
        const SyntaxHighlightEngine::ThemeColors colors = engine.loadTheme(resource, QFont());
        EXPECT_LT(timer.elapsed(), kBusyMs / 3) << qPrintable(resource);
        EXPECT_TRUE(colors.loaded);
        EXPECT_EQ(colors.background, *theme->background);

        QColor seenByLaterWork;
        queue.sync([&] { seenByLaterWork = highlighter.backgroundColor(); });
        EXPECT_EQ(seenByLaterWork, *theme->background) << qPrintable(resource);
    }
    // A name outside the theme table loads nothing and keeps the colours.
    const SyntaxHighlightEngine::ThemeColors kept = engine.loadTheme(QStringLiteral("../secrets"), QFont());
    EXPECT_FALSE(kept.loaded);
    EXPECT_EQ(kept.background, *HighlightJS::readTheme(definition.lightResource)->background);
}

// A line of brackets keeps highlight.js's Markdown grammar busy for minutes inside regular
// expressions, where the script context's own limit cannot stop it: the request is given up
// (no colours) near the engine's limit, and the requests after it are coloured by a new host in
// the theme loaded before.
TEST(HighlightJSEngine, AHighlightPastTheLimitIsGivenUpAndTheNextIsColouredInTheTheme)
{
    // Like the editor's, the first host and its queue are never ended: the given-up highlight
    // runs on there for minutes.
    auto highlighter = std::make_unique<HighlightJS>();
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.highlight"));
    // Long enough for a new thread to start its highlighter on a loaded machine (2 s were not, at
    // a load of 18 on 8 cores), and still far below what the slow highlight takes.
    HighlightJSEngine engine(*highlighter, *queue, test::scaled(std::chrono::milliseconds(8000)));
    leakDeliberately(std::move(highlighter));
    leakDeliberately(std::move(queue));
    const SyntaxThemeDefinition definition = SyntaxThemeDefinition::all().front();
    ASSERT_TRUE(engine.loadTheme(definition.darkResource, QFont()).loaded);
    const std::optional<HighlightJS::Theme> theme = HighlightJS::readTheme(definition.darkResource);

    QElapsedTimer timer;
    timer.start();
    std::optional<SyntaxHighlightEngine::Answer> slow;
    std::optional<SyntaxHighlightEngine::Answer> next;
    engine.highlight(QString(100'000, QLatin1Char('[')), QStringLiteral("markdown"), QFont(), {},
                     [&](SyntaxHighlightEngine::Answer answer) { slow = std::move(answer); });
    engine.highlight(QStringLiteral("int main() { return 0; }"), QStringLiteral("cpp"), QFont(), {},
                     [&](SyntaxHighlightEngine::Answer answer) { next = std::move(answer); });
    ASSERT_TRUE(test::waitUntil([&] { return slow.has_value() && next.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(slow->runs.has_value());
    EXPECT_TRUE(slow->givenUp);
    EXPECT_LT(timer.elapsed(), test::scaled(std::chrono::seconds(60)).count());
    EXPECT_FALSE(next->givenUp);
    ASSERT_TRUE(next->runs.has_value());
    const QColor keyword = theme->dict.value(QStringLiteral("hljs-keyword")).foreground.value_or(QColor());
    ASSERT_TRUE(keyword.isValid());
    // "return", a keyword.
    EXPECT_TRUE(std::any_of(next->runs->cbegin(), next->runs->cend(), [&](const TextRun &run) {
        return run.start <= 13 && 13 < run.start + run.length && run.foreground == keyword;
    }));
}

// A request withdrawn while it waits in the queue (behind a highlight that takes long) never runs
// and never answers; the one behind it does.
TEST(HighlightJSEngine, ARequestWithdrawnBeforeItStartsNeverRuns)
{
    HighlightJS highlighter;
    SerialQueue queue(QStringLiteral("test.highlight"));
    HighlightJSEngine engine(highlighter, queue);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    queue.async([&] {
        started = true;
        while (!release)
            QThread::yieldCurrentThread();
    });
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));

    const auto withdrawal = std::make_shared<std::atomic<bool>>(false);
    bool withdrawnAnswered = false;
    std::optional<SyntaxHighlightEngine::Answer> kept;
    engine.highlight(QStringLiteral("int a;"), QStringLiteral("cpp"), QFont(), withdrawal,
                     [&](SyntaxHighlightEngine::Answer) { withdrawnAnswered = true; });
    engine.highlight(QStringLiteral("int b;"), QStringLiteral("cpp"), QFont(), std::make_shared<std::atomic<bool>>(false),
                     [&](SyntaxHighlightEngine::Answer answer) { kept = std::move(answer); });
    withdrawal->store(true);
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return kept.has_value(); }));
    EXPECT_TRUE(kept->runs.has_value());
    EXPECT_FALSE(withdrawnAnswered) << "answers come in the order of the requests";
}
