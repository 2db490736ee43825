#pragma once

#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"

#include <vector>

namespace quillet {

// A scheduler and clock on fake time. Nothing runs until the owner advances time, so tests
// and benchmarks can step through debounces without sleeping.
class ManualScheduler final : public Scheduler, public Clock
{
public:
    explicit ManualScheduler(Timestamp start = Timestamp(800000000.0));

    void schedule(Seconds delay, const WorkItemPtr &item) override;
    Timestamp now() const override;

    // Moves time forward, running every item that falls due on the way, in order of due time
    // (and of scheduling for equal times). Items scheduled while advancing run too when they
    // fall due before the end.
    void advance(Seconds by);
    // Runs what is due now, such as work scheduled with a zero delay.
    void runDue() { advance(Seconds(0)); }
    // Runs only the first item due now, if any, and says whether one ran: for stepping through
    // work that schedules more of itself.
    bool runFirstDue() { return runFirstDueBy(m_elapsed); }
    // Jumps the clock without running anything.
    void setNow(Timestamp now);

    // Items scheduled and not yet run or cancelled.
    int pendingCount() const;

private:
    // Time is counted in whole nanoseconds from the start, so steps of 0.05 s add up exactly
    // to 0.1 s and a debounce falls due when the test expects it.
    static qint64 toNanoseconds(Seconds seconds);
    bool runFirstDueBy(qint64 end);

    struct Entry
    {
        qint64 due;
        quint64 sequence;
        WorkItemPtr item;
    };

    Timestamp m_start;
    qint64 m_elapsed = 0;
    quint64 m_nextSequence = 0;
    std::vector<Entry> m_entries;
};

} // namespace quillet
