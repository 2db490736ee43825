#pragma once

#include "platform/scheduling/Scheduler.h"

#include <optional>

namespace quillet {

// One cancellable pending call: each schedule() replaces the previous one, so a burst of
// requests runs the work once, the delay after the last request.
//
// With a maximum wait, a burst that never pauses for the delay still runs the work that long
// after its first request; the next request after that starts a new burst.
class Debouncer
{
public:
    Debouncer(Scheduler &scheduler, Seconds delay, std::optional<Seconds> maxWait = std::nullopt);
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;
    ~Debouncer();

    // The work of the latest request is the one that runs.
    void schedule(std::function<void()> work);
    void cancel();
    bool isPending() const;
    // Runs the pending work now, if any.
    void flush();

    Seconds delay() const { return m_delay; }
    std::optional<Seconds> maxWait() const { return m_maxWait; }

private:
    void run();

    Scheduler &m_scheduler;
    Seconds m_delay;
    std::optional<Seconds> m_maxWait;
    std::function<void()> m_work;
    // The call the delay after the latest request, and the one the maximum wait after the first.
    WorkItemPtr m_trailing;
    WorkItemPtr m_deadline;
};

} // namespace quillet
