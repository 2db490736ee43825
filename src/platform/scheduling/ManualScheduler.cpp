/*
 * Runs scheduled work on a simulated clock. schedule() files each item under a due time in
 * nanoseconds of elapsed time, and advance() performs what falls due in order, moving the clock to
 * each item's time first.
 */
#include "platform/scheduling/ManualScheduler.h"

#include <algorithm>
#include <cmath>

namespace quillet {

ManualScheduler::ManualScheduler(Timestamp start)
    : m_start(start)
{
}

qint64 ManualScheduler::toNanoseconds(Seconds seconds)
{
    // A negative delay counts as zero; 0.25 seconds gives 250000000.
    return std::llround(std::max(0.0, seconds.count()) * 1e9);
}

Timestamp ManualScheduler::now() const
{
    return m_start.addingSeconds(static_cast<double>(m_elapsed) / 1e9);
}

void ManualScheduler::setNow(Timestamp now)
{
    // Pending work keeps its distance from the present.
    m_start = now.addingSeconds(-static_cast<double>(m_elapsed) / 1e9);
}

void ManualScheduler::schedule(Seconds delay, const WorkItemPtr &item)
{
    m_entries.push_back({m_elapsed + toNanoseconds(delay), m_nextSequence++, item});
}

void ManualScheduler::advance(Seconds by)
{
    const qint64 end = m_elapsed + toNanoseconds(by);
    // Work that schedules more work due by the same end has that run in this call too.
    while (runFirstDueBy(end)) {
    }
    m_elapsed = end;
}

bool ManualScheduler::runFirstDueBy(qint64 end)
{
    auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (next == m_entries.end() || next->due > end)
        return false;
    // Copied and erased before it is performed, because the work may schedule more and so
    // invalidate the iterator.
    Entry entry = *next;
    m_entries.erase(next);
    m_elapsed = std::max(m_elapsed, entry.due);
    entry.item->perform();
    return true;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) {
        return !e.item->isCancelled() && !e.item->hasRun();
    }));
}

} // namespace quillet
