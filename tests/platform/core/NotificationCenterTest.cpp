/*
 * Each test builds its own NotificationCenter, registers lambdas under a name and an owner object,
 * posts, and reads counters the lambdas changed by reference. Where the post comes from the test's
 * own thread, the counters are read right after it, so delivery has to finish inside post(). The
 * worker thread test waits instead, because its delivery has to change threads.
 */
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

// Keeps a copy of the notification, so its fields can be checked after the callback has returned.
struct Received
{
    int count = 0;
    Notification last;
};

} // namespace

TEST(NotificationCenter, DeliversNameSenderAndUserInfoSynchronously)
{
    NotificationCenter center;
    QObject owner;
    QObject sender;
    Received received;
    center.addObserver(QStringLiteral("settingsChanged"), &owner, [&](const Notification &n) {
        ++received.count;
        received.last = n;
    });

    // The other name is posted first: without matching by name, count would be 2 below, not 1.
    center.post(QStringLiteral("other"), &sender);
    center.post(QStringLiteral("settingsChanged"), &sender, {{QStringLiteral("isMarkdown"), true}});

    EXPECT_EQ(received.count, 1);
    EXPECT_EQ(received.last.sender, &sender);
    EXPECT_EQ(received.last.userInfo.value(QStringLiteral("isMarkdown")).toBool(), true);
}

TEST(NotificationCenter, SenderFilterOnlyLetsThatSenderThrough)
{
    NotificationCenter center;
    QObject owner, a, b;
    int fromA = 0;
    center.addObserver(QStringLiteral("n"), &owner, [&](const Notification &) { ++fromA; }, &a);
    // Neither another sender nor a missing one passes a filter for a, so one of the three posts
    // counts.
    center.post(QStringLiteral("n"), &b);
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("n"), &a);
    EXPECT_EQ(fromA, 1);
}

TEST(NotificationCenter, ObserversGoAwayWithTheirOwner)
{
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("n"), owner.get(), [&](const Notification &) { ++calls; });
    center.addObserver(QStringLiteral("m"), owner.get(), [&](const Notification &) { ++calls; });
    // Both registrations must end here. The lambdas don't use the owner, so a leftover one would
    // still raise calls.
    owner.reset();
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("m"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount(QStringLiteral("n")), 0);
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    QObject owner;
    int second = 0;
    NotificationCenter::Token secondToken = 0;
    // The lambda reads secondToken by reference, since the token is assigned after this
    // registration. The test relies on delivery in order of registration: were the second observer
    // called first, second would be 1.
    center.addObserver(QStringLiteral("n"), &owner, [&](const Notification &) { center.removeObserver(secondToken); });
    secondToken = center.addObserver(QStringLiteral("n"), &owner, [&](const Notification &) { ++second; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileRunning)
{
    NotificationCenter center;
    QObject owner;
    int calls = 0;
    NotificationCenter::Token token = 0;
    token = center.addObserver(QStringLiteral("n"), &owner, [&](const Notification &) {
        ++calls;
        center.removeObserver(token);
    });
    center.post(QStringLiteral("n"));
    // The second post shows that the removal lasts; otherwise calls would be 2.
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostsFromAWorkerThreadAreDeliveredOnTheMainThread)
{
    NotificationCenter center;
    QObject owner;
    bool onMain = false;
    int calls = 0;
    center.addObserver(QStringLiteral("n"), &owner, [&](const Notification &) {
        onMain = isMainThread();
        ++calls;
    });
    std::unique_ptr<QThread> worker(QThread::create([&] { center.post(QStringLiteral("n")); }));
    worker->start();
    // This blocks the main thread, so a delivery there has to come later, during waitUntil. It
    // also makes sure the thread has ended before its QThread is destroyed.
    worker->wait();
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
}
