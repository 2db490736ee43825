#pragma once

#include "platform/desktop/ActiveWindowTracker.h"

namespace quillet {

// Other applications' activity where the window system does not tell it: nothing is reported.
class NullActiveWindowTracker final : public ActiveWindowTracker
{
public:
    using ActiveWindowTracker::ActiveWindowTracker;
};

} // namespace quillet
