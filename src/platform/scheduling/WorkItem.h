#pragma once

#include <functional>
#include <memory>

namespace quillet {

// A unit of deferred work that can be cancelled until it runs. Owners keep the shared
// pointer to cancel it; the scheduler keeps another to run it.
class WorkItem
{
public:
    explicit WorkItem(std::function<void()> work);
    WorkItem(const WorkItem &) = delete;
    WorkItem &operator=(const WorkItem &) = delete;

    // Runs the work unless the item was cancelled. The work is released after running,
    // so captured objects do not outlive it.
    void perform();
    void cancel();

    bool isCancelled() const { return m_cancelled; }
    bool hasRun() const { return m_hasRun; }

private:
    std::function<void()> m_work;
    bool m_cancelled = false;
    bool m_hasRun = false;
};

using WorkItemPtr = std::shared_ptr<WorkItem>;

} // namespace quillet
