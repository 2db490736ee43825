/*
 * Counts presses per modifier name within a sliding time window, and press() returns true on the
 * third.
 */
#include "model/TripleTapDetector.h"

#include "platform/scheduling/Clock.h"

namespace quillet {

namespace {

constexpr int kTapsNeeded = 3;

} // namespace

TripleTapDetector::TripleTapDetector(const Clock &clock, double windowSeconds)
    : m_clock(clock)
    , m_windowSeconds(windowSeconds)
{
}

bool TripleTapDetector::press(const QString &modifierName)
{
    const Timestamp now = m_clock.now();
    QList<Timestamp> &presses = m_presses[modifierName];
    presses.append(now);
    // The bound is exclusive: with a 0.5 second window, presses at 0, 0.3 and 0.5 leave two.
    presses.removeIf([&](Timestamp pressed) { return now.secondsSince(pressed) >= m_windowSeconds; });
    if (presses.size() < kTapsNeeded)
        return false;
    // Without this a fourth quick press would report again.
    presses.clear();
    return true;
}

void TripleTapDetector::reset()
{
    m_presses.clear();
}

int TripleTapDetector::pendingPresses(const QString &modifierName) const
{
    // value() adds no entry for an unknown name.
    return static_cast<int>(m_presses.value(modifierName).size());
}

} // namespace quillet
