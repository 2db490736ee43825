/*
 * Every caller of shared() holds one forwarder, which looks up g_shared on each call and uses the
 * idle service while that is null. setShared() only swaps the pointer, so a monitoring request the
 * idle service has noted is not passed on to its replacement.
 */
#include "model/ClipboardService.h"

namespace quillet {

namespace {

class IdleClipboardService final : public ClipboardService
{
public:
    void startMonitoring() override { m_monitoring = true; }
    void stopMonitoring() override { m_monitoring = false; }
    bool isMonitoring() const override { return m_monitoring; }
    void saveNow() override {}

private:
    bool m_monitoring = false;
};

ClipboardService *g_shared = nullptr;

ClipboardService &installed()
{
    static IdleClipboardService idle;
    return g_shared ? *g_shared : idle;
}

// Holders of the shared service reach the clipboard store once it has installed itself.
class ForwardingClipboardService final : public ClipboardService
{
public:
    void startMonitoring() override { installed().startMonitoring(); }
    void stopMonitoring() override { installed().stopMonitoring(); }
    bool isMonitoring() const override { return installed().isMonitoring(); }
    void saveNow() override { installed().saveNow(); }
    void pruneToAutoDelete() override { installed().pruneToAutoDelete(); }
};

ForwardingClipboardService &forwarder()
{
    static ForwardingClipboardService service;
    return service;
}

} // namespace

ClipboardService &ClipboardService::shared()
{
    return forwarder();
}

void ClipboardService::setShared(ClipboardService *service)
{
    // Installing the forwarder itself, as in setShared(&shared()), counts as nullptr: otherwise
    // installed() would return the forwarder and each call would recurse without end.
    g_shared = service == &forwarder() ? nullptr : service;
}

} // namespace quillet
