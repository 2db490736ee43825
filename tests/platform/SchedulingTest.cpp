/*
 * Checks how delayed work is ordered, cancelled and brought to the main thread, and how timestamps
 * convert. The scheduler and debouncer tests use a manual clock that moves only when advanced, so
 * their times are exact and nothing waits. The event loop and main thread tests use real threads
 * and turn the loop until the work has run.
 */
#include "platform/Debouncer.h"
#include "platform/MainThread.h"
#include "platform/ManualScheduler.h"
#include "platform/Timestamp.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

TEST(ManualScheduler, RunsDueItemsInOrderOfDueTimeThenOfScheduling)
{
    ManualScheduler scheduler;
    std::vector<int> order;
    // Scheduled first but due last, so the order can't come from scheduling alone. The two items
    // at 0.1 share a due time and keep the order they were scheduled in.
    scheduler.after(Seconds(0.3), [&] { order.push_back(3); });
    scheduler.after(Seconds(0.1), [&] { order.push_back(1); });
    scheduler.after(Seconds(0.1), [&] { order.push_back(2); });

    scheduler.advance(Seconds(0.05));
    EXPECT_TRUE(order.empty());
    // The clock now stands at 0.1, and an item due exactly then counts as due.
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
    // The inner item is due at 0.5 + 0.25 = 0.75, within the one advance to 1.0. It must see 0.75
    // as the present time, so the clock stops at each due time on the way.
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
    // A cancelled item no longer counts as pending.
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
    // This item is still waiting when its context is destroyed, so the count stays at the two that
    // ran before.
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
    // Requests come at 0, 0.5, 1.0, 1.5 and 2.0, each replacing the one before. The clock ends at
    // 2.5 with nothing run, and the last request falls due at 2.0 + 1.0 = 3.0.
    for (int i = 0; i < 5; ++i) {
        debouncer.schedule([&] { runs.push_back(scheduler.now().secondsSince(start)); });
        scheduler.advance(Seconds(0.5));
    }
    EXPECT_TRUE(runs.empty());
    scheduler.advance(Seconds(0.5));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs.front(), 3.0);
    EXPECT_FALSE(debouncer.isPending());
}

TEST(Debouncer, FlushRunsPendingWorkAtOnceAndOnlyOnce)
{
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, Seconds(1.0));
    int runs = 0;
    // Flushing with nothing pending does nothing.
    debouncer.flush();
    EXPECT_EQ(runs, 0);

    debouncer.schedule([&] { ++runs; });
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    // Passes the original due time, to show that the flush also took the item off the schedule.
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
        // Still pending when the scope ends, so here it is the destructor that must drop it.
        debouncer.schedule([&] { ++runs; });
    }
    scheduler.advance(Seconds(1));
    EXPECT_EQ(runs, 0);
}

TEST(EventLoopScheduler, ZeroDelayRunsOnALaterTurnOfTheLoop)
{
    bool ran = false;
    Scheduler::main().after(Seconds(0), [&] { ran = true; });
    // A zero delay must not run the work inside the call that schedules it.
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
    // Waiting for the thread doesn't turn the main loop, so the work runs later, in waitUntil. The
    // flags are thus touched on the main thread only and need no lock.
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
    // This style runs the test program afresh for the child process instead of going on from a
    // bare fork, which is unreliable once other threads exist.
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
    // The reference date, the start of 2001 in UTC, is 978307200 in Unix time, which leaves 123.5.
    const Timestamp t = Timestamp::fromUnixSeconds(978307200.0 + 123.5);
    EXPECT_EQ(t.secondsSinceReferenceDate(), 123.5);
    EXPECT_EQ(Timestamp(800000000.123456789).secondsSinceReferenceDate(), 800000000.123456789);
    // A microsecond must still make a difference, so comparison may not round.
    EXPECT_LT(t, t.addingSeconds(1e-6));
    EXPECT_EQ(Timestamp(0).toDateTime().toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
}
