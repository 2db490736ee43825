#pragma once

namespace quillet {

// What the editor asks of the clipboard history: polling the clipboard on and off and saving
// the history. The clipboard store installs itself as the shared service; until then the
// service only remembers whether polling was asked for.
class ClipboardService
{
public:
    ClipboardService() = default;
    ClipboardService(const ClipboardService &) = delete;
    ClipboardService &operator=(const ClipboardService &) = delete;
    virtual ~ClipboardService() = default;

    // Starts polling the clipboard, or restarts it when it runs: what the clipboard holds now
    // counts as seen, and expired entries are pruned.
    virtual void startMonitoring() = 0;
    // Stops the polling timer.
    virtual void stopMonitoring() = 0;
    // Whether the polling timer runs.
    virtual bool isMonitoring() const = 0;
    // Writes the whole history now.
    virtual void saveNow() = 0;
    // Removes at once the entries older than the auto-delete setting allows.
    virtual void pruneToAutoDelete() {}

    // Forwards every call to the service installed at the time of the call.
    static ClipboardService &shared();
    // The caller keeps ownership; nullptr restores the stand-in.
    static void setShared(ClipboardService *service);
};

} // namespace quillet
