/*
 * Counts start, stop and save calls and keeps a flag set by the latest start or stop, so a
 * repeated start raises startCalls while isMonitoring() stays true.
 */
#pragma once

#include "model/ClipboardService.h"

namespace quillet::test {

// Records what the editor asks of the clipboard history.
class FakeClipboardService final : public ClipboardService
{
public:
    void startMonitoring() override
    {
        ++startCalls;
        monitoring = true;
    }
    void stopMonitoring() override
    {
        ++stopCalls;
        monitoring = false;
    }
    bool isMonitoring() const override { return monitoring; }
    void saveNow() override { ++saveCalls; }

    int startCalls = 0;
    int stopCalls = 0;
    int saveCalls = 0;
    bool monitoring = false;
};

} // namespace quillet::test
