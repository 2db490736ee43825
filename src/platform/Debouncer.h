#pragma once

#include "platform/Scheduler.h"

namespace quillet {

// One cancellable pending call: each schedule() replaces the previous one, so a burst of
// requests runs the work once, the delay after the last request.
class Debouncer
{
public:
    Debouncer(Scheduler &scheduler, Seconds delay);
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;
    ~Debouncer();

    void schedule(std::function<void()> work);
    void cancel();
    bool isPending() const;
    // Runs the pending work now, if any.
    void flush();

    Seconds delay() const { return m_delay; }

private:
    Scheduler &m_scheduler;
    Seconds m_delay;
    WorkItemPtr m_pending;
};

} // namespace quillet
