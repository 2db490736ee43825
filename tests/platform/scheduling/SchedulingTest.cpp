/*
 * Exercises timed work at two levels. The ManualScheduler and Debouncer tests run on virtual time:
 * a test schedules work, moves the clock with advance and then looks at what ran, so no real
 * waiting takes place. The EventLoopScheduler and MainThread tests use the real main loop, with
 * work often posted from a worker thread, and need test::waitUntil to let that loop turn before
 * they look at the result. The Timestamp test checks the time values themselves, without a
 * scheduler.
 */
#include "platform/core/MainThread.h"
#include "platform/core/Timestamp.h"
#include "platform/scheduling/Debouncer.h"
#include "platform/scheduling/ManualScheduler.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

TEST(ManualScheduler, RunsDueItemsInOrderOfDueTimeThenOfScheduling)
{
    ManualScheduler scheduler;
    std::vector<int> order;
    // The item due last is scheduled first, so a scheduler that went by order of scheduling alone
    // would give 3, 1, 2. The two items that share 0.1 s settle the tie: the earlier call runs
    // first.
    scheduler.after(Seconds(0.3), [&] { order.push_back(3); });
    scheduler.after(Seconds(0.1), [&] { order.push_back(1); });
    scheduler.after(Seconds(0.1), [&] { order.push_back(2); });

    // Stops short of every due time. The next step lands exactly on 0.1 s, so an item must also
    // run when the clock just reaches it, not only once it has passed.
    scheduler.advance(Seconds(0.05));
    EXPECT_TRUE(order.empty());
    scheduler.advance(Seconds(0.05));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualScheduler, WorkScheduledWhileAdvancingRunsWhenItFallsDue)
{
    ManualScheduler scheduler;
    const Timestamp start = scheduler.now();
    Timestamp ranAt;
    // The outer item runs at 0.5 s and the inner delay counts from there, which gives 0.75 s,
    // still inside the single advance of 1 s. This needs now() to read the due time of the running
    // item: if it already read 1 s, the inner item would fall due at 1.25 s and ranAt would never
    // be set.
    scheduler.after(Seconds(0.5), [&] { scheduler.after(Seconds(0.25), [&] { ranAt = scheduler.now(); }); });

    scheduler.advance(Seconds(1));
    EXPECT_DOUBLE_EQ(ranAt.secondsSince(start), 0.75);
    EXPECT_DOUBLE_EQ(scheduler.now().secondsSince(start), 1.0);
}

TEST(ManualScheduler, CancelledItemsNeverRun)
{
    ManualScheduler scheduler;
    bool ran = false;
    auto item = scheduler.after(Seconds(0.1), [&] { ran = true; });
    item->cancel();
    scheduler.advance(Seconds(1));
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, ContextGuardSkipsWorkOfDestroyedObjects)
{
    ManualScheduler scheduler;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    scheduler.after(Seconds(0.1), context.get(), [&] { ++runs; });
    scheduler.after(Seconds(0.1), context.get(), [&] { ++runs; });
    scheduler.advance(Seconds(0.1));
    // Due at 0.2 s, but the context is destroyed at 0.1 s, so this third run must not be counted.
    // The first two show that a living context lets its work through.
    scheduler.after(Seconds(0.1), context.get(), [&] { ++runs; });
    context.reset();
    scheduler.advance(Seconds(1));
    EXPECT_EQ(runs, 2);
}

TEST(Debouncer, ABurstRunsOnceTheDelayAfterTheLastRequest)
{
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, Seconds(1.0));
    const Timestamp start = scheduler.now();
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        // Requests come at 0, 0.5, 1, 1.5 and 2 s, each before the one-second delay of the
        // previous one is over. The loop leaves the clock at 2.5 s with nothing run; the last
        // request falls due at 2 + 1 = 3 s.
        debouncer.schedule([&] { runs.push_back(scheduler.now().secondsSince(start)); });
        scheduler.advance(Seconds(0.5));
    }
    EXPECT_TRUE(runs.empty());
    scheduler.advance(Seconds(0.5));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs.front(), 3.0);
    EXPECT_FALSE(debouncer.isPending());
}

// Requests at the given times (seconds from the start, in order); the work remembers which
// request it belongs to, so a run shows both when it came and whose work it was.
TEST(Debouncer, AMaximumWaitRunsTheLatestWorkWhileRequestsKeepComing)
{
    struct Run
    {
        // Seconds from the start, rounded to milliseconds when recorded, because the comparison
        // below is exact.
        double at;
        int request;
        bool operator==(const Run &) const = default;
    };
    struct Case
    {
        const char *name;
        std::vector<double> requests;
        std::vector<Run> runs;
    };
    // With a delay of 0.5 s and a maximum wait of 1 s, a run comes at the earlier of the last
    // request + 0.5 and the burst's first request + 1. In the steady case the first limit is 1.0,
    // when request 3 (at 0.9) is the latest; request 4 at 1.2 opens a new burst with its limit at
    // 2.2, when request 7 is the latest. In the last case 0.3 + 0.5 = 0.8 comes before the limit.
    const Case cases[] = {
        {"a lone request waits for the delay", {0.0}, {{0.5, 0}}},
        {"a short burst runs once after its last request", {0.0, 0.2, 0.4}, {{0.9, 2}}},
        {"steady requests run a second after the first", {0.0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1},
         {{1.0, 3}, {2.2, 7}}},
        {"the next burst counts from its own first request", {0.0, 0.3, 0.6, 0.9, 1.4, 1.7, 2.0, 2.3},
         {{1.0, 3}, {2.4, 7}}},
        {"after a run the next request waits its own delay", {0.0, 0.3, 0.9, 1.6}, {{0.8, 1}, {1.4, 2}, {2.1, 3}}},
    };
    for (const Case &c : cases) {
        ManualScheduler scheduler;
        Debouncer debouncer(scheduler, Seconds(0.5), Seconds(1.0));
        const Timestamp start = scheduler.now();
        std::vector<Run> runs;
        double now = 0;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            // Moves by the gap to the next request, so the request times of a case must not go
            // down.
            scheduler.advance(Seconds(c.requests[i] - now));
            now = c.requests[i];
            // The index is copied because the work runs after the loop has moved on; the rest
            // outlives the work and is held by reference.
            debouncer.schedule([&, i] {
                runs.push_back({std::round(scheduler.now().secondsSince(start) * 1000) / 1000, int(i)});
            });
        }
        // Far longer than the delay and the maximum wait together, so whatever is still pending
        // runs now and a timer left over shows in pendingCount.
        scheduler.advance(Seconds(5));
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_FALSE(debouncer.isPending()) << c.name;
        EXPECT_EQ(scheduler.pendingCount(), 0) << c.name << ": no timer left behind";
    }
}

TEST(Debouncer, FlushRunsPendingWorkAtOnceAndOnlyOnce)
{
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, Seconds(1.0));
    int runs = 0;
    // With nothing pending, a flush has no work to run and must simply return.
    debouncer.flush();
    EXPECT_EQ(runs, 0);

    debouncer.schedule([&] { ++runs; });
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    scheduler.advance(Seconds(5));
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, CancelAndDestructionDropPendingWork)
{
    ManualScheduler scheduler;
    int runs = 0;
    {
        Debouncer debouncer(scheduler, Seconds(0.3));
        debouncer.schedule([&] { ++runs; });
        debouncer.cancel();
        EXPECT_FALSE(debouncer.isPending());
        // Left pending on purpose: the debouncer ends with the scope while the scheduler lives on,
        // so the advance past 0.3 s would run this work if destruction had not dropped it.
        debouncer.schedule([&] { ++runs; });
    }
    scheduler.advance(Seconds(1));
    EXPECT_EQ(runs, 0);
}

TEST(Debouncer, FlushAndCancelAlsoEndTheMaximumWait)
{
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, Seconds(0.5), Seconds(1.0));
    int runs = 0;
    debouncer.schedule([&] { ++runs; });
    scheduler.advance(Seconds(0.4));
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    scheduler.advance(Seconds(0.4));
    // Adds 10 rather than 1 so that the final value tells the failures apart: 2 means the flushed
    // work ran again, 11 means the cancelled work ran.
    debouncer.schedule([&] { runs += 10; });
    debouncer.cancel();
    scheduler.advance(Seconds(5));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(EventLoopScheduler, ZeroDelayRunsOnALaterTurnOfTheLoop)
{
    bool ran = false;
    Scheduler::main().after(Seconds(0), [&] { ran = true; });
    // A zero delay must not run the work inside the call to after, so callers can finish what they
    // are doing first.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(test::waitUntil([&] { return ran; }));
}

TEST(EventLoopScheduler, WorkScheduledFromAWorkerThreadRunsOnTheMainThread)
{
    bool ranOnMain = false;
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        Scheduler::main().after(Seconds(0.01), [&] {
            ranOnMain = isMainThread();
            ran = true;
        });
    }));
    worker->start();
    // Blocks the main thread without turning its loop, so the work cannot have run yet and must
    // outlast the thread that scheduled it. That also keeps the plain bools to one thread.
    worker->wait();
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, RunOnMainThreadHopsFromAWorker)
{
    bool ranOnMain = false;
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        EXPECT_FALSE(isMainThread());
        // Must return without waiting for the work: the main thread sits in worker->wait(), so a
        // call that waited would leave both threads blocked on each other.
        runOnMainThread([&] {
            ranOnMain = isMainThread();
            ran = true;
        });
    }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThreadDeathTest, RequireMainThreadStopsTheProcessOffTheMainThread)
{
    // The threadsafe style starts the test program afresh for the death check instead of going on
    // from a plain fork, which matters in a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::unique_ptr<QThread> worker(QThread::create([] { requireMainThread("TestStore.save"); }));
            worker->start();
            worker->wait();
        },
        "TestStore.save must run on the main thread");
}

TEST(Timestamp, KeepsFullPrecisionAndConvertsFromUnixTime)
{
    // The first term is the reference date in Unix seconds, so 123.5 remains. The comparisons are
    // exact, not approximate, to catch any rounding in the conversion.
    const Timestamp t = Timestamp::fromUnixSeconds(978307200.0 + 123.5);
    EXPECT_EQ(t.secondsSinceReferenceDate(), 123.5);
    EXPECT_EQ(Timestamp(800000000.123456789).secondsSinceReferenceDate(), 800000000.123456789);
    EXPECT_LT(t, t.addingSeconds(1e-6));
    EXPECT_EQ(Timestamp(0).toDateTime().toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
}
