/*
 * Checks a queue that runs submitted work one item at a time on a thread of its own. Most tests
 * submit with async, then call sync with an empty function as a barrier, after which the results
 * can be compared. The later tests cover the states that change when work starts: hold and
 * release, destruction, which still runs what was submitted, and stop, which drops what has not
 * started.
 */
#include "platform/scheduling/SerialQueue.h"

#include "support/TestSupport.h"

#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnItsOwnThread)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    QMutex mutex;
    std::vector<int> order;
    std::vector<QThread *> threads;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            // Every third item is slower than its neighbours, so if items overlapped, the quick
            // ones would overtake it and the order would break.
            QThread::usleep(i % 3 == 0 ? 200 : 0);
            QMutexLocker lock(&mutex);
            order.push_back(i);
            threads.push_back(QThread::currentThread());
        });
    }
    // sync waits for everything submitted before it.
    queue.sync([] {});
    QMutexLocker lock(&mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (QThread *thread : threads) {
        EXPECT_EQ(thread, threads.front());
        EXPECT_NE(thread, QThread::currentThread());
    }
    EXPECT_EQ(threads.front()->objectName(), QStringLiteral("test.queue"));
}

TEST(SerialQueue, SyncReturnsAfterTheWorkRan)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    int value = 0;
    bool onQueue = false;
    // The plain variables need no lock, because sync does not return before the work has run.
    queue.sync([&] {
        value = 42;
        onQueue = queue.isCurrent();
    });
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(onQueue);
    // The answer depends on the calling thread, not on whether the queue has work: true inside the
    // work above, false out here.
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsAtOnce)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> order;
    queue.sync([&] {
        order.push_back(1);
        // Work queued behind the item now running would wait for that item, which in turn waits
        // here, and neither would end. Running it in place gives 1, 2, 3.
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, DestructionRunsTheWorkAlreadySubmitted)
{
    std::atomic<int> runs = 0;
    {
        SerialQueue queue(QStringLiteral("test.queue"));
        // Keeps the queue occupied so that the ten items behind it are still waiting when the
        // destructor begins.
        queue.async([] { QThread::msleep(50); });
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 10);
}

TEST(SerialQueue, TheHighlightQueueIsOneLabelledQueue)
{
    SerialQueue &queue = SerialQueue::syntaxHighlight();
    EXPECT_EQ(&queue, &SerialQueue::syntaxHighlight());
    EXPECT_EQ(queue.label(), QStringLiteral("Quillet.SyntaxHighlight"));
    bool ran = false;
    queue.async([&] { ran = true; });
    // Once this returns, the item before it is done and ran can be read.
    queue.sync([] {});
    EXPECT_TRUE(ran);
}

// Held work waits for release() and then runs in the order it was queued, also work queued
// from another thread meanwhile; sync work does not wait for the hold, and ending releases it.
TEST(SerialQueue, HeldWorkStartsInOrderWhenReleasedAndWhenTheQueueEnds)
{
    std::vector<int> order;
    QMutex mutex;
    // Makes an item that notes its number when it runs. The number is copied because the parameter
    // is gone by then.
    const auto record = [&](int value) {
        return [&, value] {
            QMutexLocker lock(&mutex);
            order.push_back(value);
        };
    };
    {
        SerialQueue queue(QStringLiteral("test.queue"));
        queue.hold();
        queue.async(record(1));
        SerialQueue other(QStringLiteral("test.other"));
        // Using sync on the second queue makes sure that 2 is queued, from a foreign thread,
        // before the test goes on, so its place after 1 is certain.
        other.sync([&] { queue.async(record(2)); });
        queue.sync(record(0));
        // Gives held work that had wrongly started time to show up before the check.
        test::processEventsFor(20ms);
        {
            QMutexLocker lock(&mutex);
            EXPECT_EQ(order, std::vector<int>({0}));
        }
        queue.release();
        // Queued after the release, yet it must still come behind 1 and 2, which may not have run
        // by now.
        queue.async(record(3));
        queue.sync([] {});
        {
            QMutexLocker lock(&mutex);
            EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3}));
        }
        // No release follows: the end of the scope has to let item 4 run.
        queue.hold();
        queue.async(record(4));
    }
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4})) << "ending the queue ran the held work";
}

// Quitting: the work under way finishes and shows as such; what was queued behind it, and what
// is queued afterwards, never starts.
TEST(SerialQueue, StoppingDropsTheWorkNotStartedAndTellsWhetherWorkIsUnderWay)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    std::atomic<bool> started = false;
    std::atomic<bool> mayFinish = false;
    std::atomic<int> laterRuns = 0;
    EXPECT_FALSE(queue.isBusy());
    queue.async([&] {
        started = true;
        while (!mayFinish)
            QThread::msleep(1);
    });
    queue.async([&] { ++laterRuns; });
    // Stopping before the first item has started would drop it too, and there would be no work
    // under way to observe.
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    queue.stop();
    // Certain at this point, since the first item spins until mayFinish is set.
    EXPECT_TRUE(queue.isBusy());
    queue.async([&] { ++laterRuns; });
    mayFinish = true;
    EXPECT_TRUE(test::waitUntil([&] { return !queue.isBusy(); }));
    // Also shows that sync still returns on a stopped queue instead of waiting for ever.
    queue.sync([] {});
    EXPECT_FALSE(queue.isBusy());
    EXPECT_EQ(laterRuns.load(), 0);
}
