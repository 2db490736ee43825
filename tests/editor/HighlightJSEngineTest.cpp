// The editor's highlighting engine over a queue of its own.
#include "editor/HighlightJSEngine.h"
#include "model/SyntaxThemeDefinition.h"
#include "platform/SerialQueue.h"
#include "text/HighlightJS.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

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
