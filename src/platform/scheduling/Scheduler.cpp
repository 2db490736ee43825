#include "platform/scheduling/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace quillet {

namespace {

class EventLoopScheduler final : public Scheduler
{
public:
    void schedule(Seconds delay, const WorkItemPtr &item) override
    {
        const double ms = std::ceil(std::max(0.0, delay.count()) * 1000.0);
        // Timers fire in the thread of their context object, so work scheduled from a worker
        // thread still runs on the main thread.
        QTimer::singleShot(static_cast<int>(std::min(ms, 2.0e9)), Qt::PreciseTimer,
                           QCoreApplication::instance(), [item] { item->perform(); });
    }
};

} // namespace

WorkItemPtr Scheduler::after(Seconds delay, std::function<void()> work)
{
    auto item = std::make_shared<WorkItem>(std::move(work));
    schedule(delay, item);
    return item;
}

WorkItemPtr Scheduler::after(Seconds delay, QObject *context, std::function<void()> work)
{
    QPointer<QObject> guard(context);
    return after(delay, [guard, work = std::move(work)] {
        if (guard)
            work();
    });
}

Scheduler &Scheduler::main()
{
    static EventLoopScheduler scheduler;
    return scheduler;
}

} // namespace quillet
