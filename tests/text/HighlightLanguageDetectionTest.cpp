#include "text/HighlightLanguageDetection.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quillet;

namespace {

const QString kSlowEngine = QStringLiteral(QUILLET_TEXT_FIXTURES "/slow-hljs.js");
constexpr int kSlowDetectionMs = 400;

struct Answer
{
    bool arrived = false;
    LanguageDetection::Result result;
    QThread *thread = nullptr;
};

LanguageDetection::Completion recordInto(Answer &answer)
{
    return [&answer](const LanguageDetection::Result &result) {
        answer = {true, result, QThread::currentThread()};
    };
}

} // namespace

// The answer comes through the event loop of the main thread, which keeps running meanwhile.
TEST(HighlightLanguageDetection, AnswersOnTheMainThreadWithoutHoldingItUp)
{
    HighlightLanguageDetection detection(kSlowEngine);
    QObject receiver;
    Answer answer;
    detection.detectAsync(QStringLiteral("import os"), QStringLiteral("Untitled"), std::nullopt, &receiver,
                          recordInto(answer));
    EXPECT_FALSE(answer.arrived) << "answered before returning";

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &receiver, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(test::waitUntil([&] { return answer.arrived; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(answer.result, (LanguageDetection::Result{QStringLiteral("python"), 20}));
    EXPECT_EQ(answer.thread, QCoreApplication::instance()->thread());
    EXPECT_GT(ticks, kSlowDetectionMs / 10 / 4) << "the main thread stalled while the text was detected";
}

// The synchronous form serves callers that need the answer at once, from the same engine.
TEST(HighlightLanguageDetection, AnswersSynchronouslyFromTheSameThreadOfItsOwn)
{
    HighlightLanguageDetection detection(kSlowEngine);
    EXPECT_EQ(detection.detect(QStringLiteral("import os"), QString(), std::nullopt),
              (LanguageDetection::Result{QStringLiteral("python"), 20}));
    EXPECT_EQ(detection.detect(QStringLiteral("x"), QStringLiteral("notes.MD"), std::nullopt),
              (LanguageDetection::Result{QStringLiteral("markdown"), 100}));
}

TEST(HighlightLanguageDetection, AnAnswerForAReceiverThatIsGoneIsDropped)
{
    HighlightLanguageDetection detection(kSlowEngine);
    auto gone = std::make_unique<QObject>();
    Answer dropped;
    detection.detectAsync(QStringLiteral("import os"), QString(), std::nullopt, gone.get(), recordInto(dropped));
    gone.reset();
    QObject receiver;
    Answer later;
    detection.detectAsync(QStringLiteral("import sys"), QString(), std::nullopt, &receiver, recordInto(later));
    // Answers come in the order asked: once the later one is in, the first has been handled.
    ASSERT_TRUE(test::waitUntil([&] { return later.arrived; }, std::chrono::milliseconds(10000)));
    EXPECT_FALSE(dropped.arrived);
}

// Quitting with detections under way and queued: only the one under way is waited for, and no
// answer reaches anyone afterwards.
TEST(HighlightLanguageDetection, EndingWaitsForTheDetectionUnderWayOnly)
{
    constexpr int kQueued = 10;
    QObject receiver;
    Answer answers[kQueued];
    QElapsedTimer timer;
    {
        auto detection = std::make_unique<HighlightLanguageDetection>(kSlowEngine);
        for (Answer &answer : answers)
            detection->detectAsync(QStringLiteral("import os"), QString(), std::nullopt, &receiver, recordInto(answer));
        QThread::msleep(kSlowDetectionMs / 2);
        timer.start();
    }
    // Working through the whole queue would take ten times as long.
    EXPECT_LT(timer.elapsed(), kSlowDetectionMs * 3);
    test::processEventsFor(std::chrono::milliseconds(100));
    for (const Answer &answer : answers)
        EXPECT_FALSE(answer.arrived);
}

// Quitting stops the detection first, so the detection under way finishes while the session is
// written: stopping itself waits for nothing, and ending then waits only for what is left of it.
TEST(HighlightLanguageDetection, StoppingWaitsForNothingAndLaterRequestsAnswerPlain)
{
    QObject receiver;
    Answer underWay;
    QElapsedTimer timer;
    {
        auto detection = std::make_unique<HighlightLanguageDetection>(kSlowEngine);
        detection->detectAsync(QStringLiteral("import os"), QString(), std::nullopt, &receiver, recordInto(underWay));
        QThread::msleep(kSlowDetectionMs / 2);
        timer.start();
        detection->stop();
        EXPECT_LT(timer.elapsed(), kSlowDetectionMs / 4);
        // Asking waits until the thread has finished the detection under way and let the
        // engine go.
        EXPECT_FALSE(detection->isScriptEngineLoaded());
        timer.restart();
        EXPECT_EQ(detection->detect(QStringLiteral("import os"), QString(), std::nullopt),
                  (LanguageDetection::Result{QStringLiteral("plain"), 0}));
        EXPECT_FALSE(detection->isScriptEngineLoaded());
    }
    EXPECT_LT(timer.elapsed(), kSlowDetectionMs / 4) << "the detection under way had finished meanwhile";
}

// The script context's memory goes back once detection has been idle, and comes back with it.
// Idle time counts from the end of the last detection: one may take longer than the idle time
// itself (here every detection does).
TEST(HighlightLanguageDetection, GivesTheScriptEngineBackWhenIdleAndLoadsItAgainWhenAsked)
{
    const std::chrono::milliseconds idle = test::scaled(std::chrono::milliseconds(kSlowDetectionMs * 3 / 4));
    HighlightLanguageDetection detection(kSlowEngine, idle);
    const QString code = QStringLiteral("import os");
    const LanguageDetection::Result python{QStringLiteral("python"), 20};
    EXPECT_FALSE(detection.isScriptEngineLoaded()) << "made at the first detection only";
    EXPECT_EQ(detection.detect(code, QString(), std::nullopt), python);
    QElapsedTimer sinceDetection;
    sinceDetection.start();
    EXPECT_TRUE(detection.isScriptEngineLoaded());
    test::processEventsFor(idle / 2);
    // Only decidable while the idle time has not passed; a stalled test process may overrun it.
    if (sinceDetection.elapsed() < idle.count()) {
        EXPECT_TRUE(detection.isScriptEngineLoaded()) << "not idle for long enough yet";
    }
    EXPECT_TRUE(test::waitUntil([&] { return !detection.isScriptEngineLoaded(); }));
    EXPECT_EQ(detection.detect(code, QString(), std::nullopt), python);
    EXPECT_TRUE(detection.isScriptEngineLoaded());
}

// Detections asked for together (every tab's at launch) give the script context back as soon as
// the last of them is answered, not an idle time later; one asked for alone keeps it for the next.
TEST(HighlightLanguageDetection, GivesTheScriptEngineBackOnceABurstIsAnswered)
{
    HighlightLanguageDetection detection(kSlowEngine, std::chrono::hours(1));
    QObject receiver;
    Answer alone;
    detection.detectAsync(QStringLiteral("import os"), QString(), std::nullopt, &receiver, recordInto(alone));
    ASSERT_TRUE(test::waitUntil([&] { return alone.arrived; }, test::scaled(std::chrono::milliseconds(10000))));
    EXPECT_TRUE(detection.isScriptEngineLoaded()) << "a single detection keeps the context";

    detection.hold();
    Answer answers[3];
    for (Answer &answer : answers)
        detection.detectAsync(QStringLiteral("import os"), QString(), std::nullopt, &receiver, recordInto(answer));
    detection.release();
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(std::begin(answers), std::end(answers), [](const Answer &a) { return a.arrived; }); },
                                test::scaled(std::chrono::milliseconds(20000))));
    EXPECT_EQ(answers[2].result, (LanguageDetection::Result{QStringLiteral("python"), 20}));
    EXPECT_FALSE(detection.isScriptEngineLoaded()) << "the burst is over";

    Answer later;
    detection.detectAsync(QStringLiteral("import os"), QString(), std::nullopt, &receiver, recordInto(later));
    ASSERT_TRUE(test::waitUntil([&] { return later.arrived; }, test::scaled(std::chrono::milliseconds(10000))));
    EXPECT_EQ(later.result, (LanguageDetection::Result{QStringLiteral("python"), 20}));
    EXPECT_TRUE(detection.isScriptEngineLoaded());
}
