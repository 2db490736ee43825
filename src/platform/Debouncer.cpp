/*
 * Holds at most one scheduled work item, so each new request cancels the one before it.
 */
#include "platform/Debouncer.h"

namespace quillet {

Debouncer::Debouncer(Scheduler &scheduler, Seconds delay)
    : m_scheduler(scheduler)
    , m_delay(delay)
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::schedule(std::function<void()> work)
{
    cancel();
    m_pending = m_scheduler.after(m_delay, std::move(work));
}

void Debouncer::cancel()
{
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

bool Debouncer::isPending() const
{
    return m_pending && !m_pending->isCancelled() && !m_pending->hasRun();
}

void Debouncer::flush()
{
    if (!isPending())
        return;
    // The item leaves m_pending before it runs, so work that calls schedule() again keeps its new
    // item.
    auto item = std::move(m_pending);
    item->perform();
}

} // namespace quillet
