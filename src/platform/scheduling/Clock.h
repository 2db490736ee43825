#pragma once

#include "platform/core/Timestamp.h"

namespace quillet {

// Source of wall-clock time. Stores take one by injection so tests can run on fake time.
class Clock
{
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() = default;

    virtual Timestamp now() const = 0;

    // The real clock of the machine.
    static Clock &system();
};

} // namespace quillet
