/*
 * Converts to and from QDateTime, which holds only whole milliseconds.
 */
#include "platform/core/Timestamp.h"

#include <cmath>

namespace quillet {

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Timestamp::toDateTime() const
{
    // Rounds to nearest: truncating a product slightly too low would lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)),
                                          Qt::UTC);
}

} // namespace quillet
