#pragma once

#include "platform/scheduling/WorkItem.h"

#include <QPointer>

#include <chrono>
#include <functional>

namespace quillet {

using Seconds = std::chrono::duration<double>;

// Runs work on the main thread later. Stores and controllers take a scheduler by injection:
// the application uses the event loop's timers, tests a manual scheduler that advances fake time.
class Scheduler
{
public:
    Scheduler() = default;
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;
    virtual ~Scheduler() = default;

    // Runs the item on the main thread after the delay unless it is cancelled first.
    // A delay of zero runs it on the next turn of the event loop.
    virtual void schedule(Seconds delay, const WorkItemPtr &item) = 0;

    // Convenience: wraps the work in a new item, schedules it and returns it for cancelling.
    WorkItemPtr after(Seconds delay, std::function<void()> work);

    // As above, but the work is skipped when the context object is gone by then.
    WorkItemPtr after(Seconds delay, QObject *context, std::function<void()> work);

    // The scheduler of the application's event loop.
    static Scheduler &main();
};

} // namespace quillet
