#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace quillet::bench {

// The longest time between two turns of the main thread's event loop, seen by a timer that ticks
// every `intervalMs`: a turn that takes longer than that shows as a gap between ticks.
class StallMonitor
{
public:
    explicit StallMonitor(int intervalMs)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(intervalMs);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] { tick(); });
    }

    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    // The longest gap in nanoseconds, the one still open included.
    qint64 stop()
    {
        tick();
        m_ticker.stop();
        return m_longestNs;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_last);
        m_last = now;
    }

    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
};

} // namespace quillet::bench
