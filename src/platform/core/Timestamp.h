#pragma once

#include <QDateTime>

#include <compare>

namespace quillet {

// A point in wall-clock time, kept as seconds since 2001-01-01 00:00:00 UTC in a double.
// Stored files use this form; it is never rounded to milliseconds, so comparisons of
// "strictly later" survive a save and a restore.
class Timestamp
{
public:
    static constexpr double kReferenceDateUnixOffset = 978307200.0;

    constexpr Timestamp() = default;
    constexpr explicit Timestamp(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate)
    {
    }

    static constexpr Timestamp fromUnixSeconds(double unixSeconds)
    {
        return Timestamp(unixSeconds - kReferenceDateUnixOffset);
    }
    static Timestamp fromDateTime(const QDateTime &dateTime);

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    constexpr double unixSeconds() const { return m_seconds + kReferenceDateUnixOffset; }
    QDateTime toDateTime() const;

    constexpr Timestamp addingSeconds(double seconds) const { return Timestamp(m_seconds + seconds); }
    constexpr double secondsSince(Timestamp other) const { return m_seconds - other.m_seconds; }

    constexpr auto operator<=>(const Timestamp &) const = default;

private:
    double m_seconds = 0.0;
};

} // namespace quillet
