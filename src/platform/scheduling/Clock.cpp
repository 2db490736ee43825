/*
 * Supplies the machine's wall-clock time as fractional seconds since the Unix epoch, through one
 * shared instance; it can jump when the system clock is set.
 */
#include "platform/scheduling/Clock.h"

#include <chrono>

namespace quillet {

namespace {

class SystemClock final : public Clock
{
public:
    Timestamp now() const override
    {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return Timestamp::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
    }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace quillet
