/*
 * Holds one callback that runs at most once and never after a cancel.
 */
#include "platform/scheduling/WorkItem.h"

#include <utility>

namespace quillet {

WorkItem::WorkItem(std::function<void()> work)
    : m_work(std::move(work))
{
}

void WorkItem::perform()
{
    if (m_cancelled || m_hasRun)
        return;
    m_hasRun = true;
    // Moved out first, so work that calls cancel() does not destroy itself mid-run.
    auto work = std::exchange(m_work, nullptr);
    if (work)
        work();
}

void WorkItem::cancel()
{
    m_cancelled = true;
    m_work = nullptr;
}

} // namespace quillet
