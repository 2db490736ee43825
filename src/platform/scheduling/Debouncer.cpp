#include "platform/scheduling/Debouncer.h"

namespace quillet {

namespace {

bool isWaiting(const WorkItemPtr &item)
{
    return item && !item->isCancelled() && !item->hasRun();
}

void cancelItem(WorkItemPtr &item)
{
    if (item)
        item->cancel();
    item.reset();
}

} // namespace

Debouncer::Debouncer(Scheduler &scheduler, Seconds delay, std::optional<Seconds> maxWait)
    : m_scheduler(scheduler)
    , m_delay(delay)
    , m_maxWait(maxWait)
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::schedule(std::function<void()> work)
{
    m_work = std::move(work);
    cancelItem(m_trailing);
    // Both items are cancelled before the debouncer goes away, so they may hold it plainly.
    m_trailing = m_scheduler.after(m_delay, [this] { run(); });
    if (m_maxWait && !isWaiting(m_deadline))
        m_deadline = m_scheduler.after(*m_maxWait, [this] { run(); });
}

void Debouncer::cancel()
{
    cancelItem(m_trailing);
    cancelItem(m_deadline);
    m_work = nullptr;
}

bool Debouncer::isPending() const
{
    return isWaiting(m_trailing) || isWaiting(m_deadline);
}

void Debouncer::flush()
{
    if (isPending())
        run();
}

void Debouncer::run()
{
    // Cleared before the work runs, so work that schedules again starts a new burst.
    auto work = std::move(m_work);
    cancel();
    if (work)
        work();
}

} // namespace quillet
