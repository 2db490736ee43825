#pragma once

#include <chrono>
#include <functional>

namespace quillet {

// Runs a function on the main thread when the display server goes away under the process,
// while the hook lives; the event loop never returns then and aboutToQuit is never emitted, so
// this is the last moment to save the user's work. The process is ended in two ways:
// - Qt's X11 plugin calls exit() when the connection to the display breaks ("The X11
//   connection broke"): the function runs then, provided exit() was called on the main thread.
// - Qt's Wayland plugin, when the connection to the compositor breaks (the compositor crashed,
//   or the session ended without a session manager), logs why and ends the process with _exit(),
//   which runs nothing, on whichever thread noticed. The function runs when that line is
//   logged: at once on the main thread; from another thread, the main thread is asked to run it
//   and that thread waits for it, at most kWaitLimit, before the process ends.
//
// One hook is armed at a time, the last one made. Make it as late as possible: objects with
// static storage that are first used after it are destroyed before it runs.
class ProcessExitHook final
{
public:
    static constexpr std::chrono::seconds kWaitLimit{10};

    explicit ProcessExitHook(std::function<void()> action);
    ~ProcessExitHook();
    ProcessExitHook(const ProcessExitHook &) = delete;
    ProcessExitHook &operator=(const ProcessExitHook &) = delete;

private:
    std::function<void()> m_action;
};

} // namespace quillet
