#pragma once

#include <functional>

namespace quillet {

// Runs a function when the process ends through exit() while the hook lives, provided exit()
// was called on the main thread. Qt's X11 plugin ends the application that way when the
// connection to the display breaks ("The X11 connection broke"): the event loop never
// returns and aboutToQuit is never emitted, so this is the last moment to save the user's work.
//
// One hook is armed at a time, the last one made. Make it as late as possible: objects with
// static storage that are first used after it are destroyed before it runs.
class ProcessExitHook final
{
public:
    explicit ProcessExitHook(std::function<void()> action);
    ~ProcessExitHook();
    ProcessExitHook(const ProcessExitHook &) = delete;
    ProcessExitHook &operator=(const ProcessExitHook &) = delete;

private:
    std::function<void()> m_action;
};

} // namespace quillet
