/*
 * Turns a direct call into the tracker's activated or terminated signal, so a test plays another
 * application coming forward or ending.
 */
#pragma once

#include "platform/desktop/ActiveWindowTracker.h"

namespace quillet::test {

// Other applications' activity on request.
class FakeActiveWindowTracker final : public ActiveWindowTracker
{
public:
    void activate(const QString &applicationId) { Q_EMIT applicationActivated(applicationId); }
    void terminate(const QString &applicationId) { Q_EMIT applicationTerminated(applicationId); }
};

} // namespace quillet::test
