#pragma once

#include "platform/core/Timestamp.h"

#include <QHash>
#include <QList>
#include <QString>

namespace quillet {

class Clock;

// Tells a triple tap of a modifier key: three presses of the same side-specific key (such as
// "left-option") with less than the window between the first and the third. Each key keeps its
// own presses, so left, left, right is no triple tap of either.
class TripleTapDetector final
{
public:
    static constexpr double kDefaultWindowSeconds = 0.5;

    explicit TripleTapDetector(const Clock &clock, double windowSeconds = kDefaultWindowSeconds);

    // Records a press of the key now. Answers true when it completes a triple tap; that key's
    // count then starts again from nothing.
    bool press(const QString &modifierName);
    // Forgets every press, as when another key comes between.
    void reset();

    // Presses of the key still within the window of the last one.
    int pendingPresses(const QString &modifierName) const;

private:
    const Clock &m_clock;
    double m_windowSeconds;
    QHash<QString, QList<Timestamp>> m_presses;
};

} // namespace quillet
