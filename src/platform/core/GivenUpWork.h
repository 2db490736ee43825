#pragma once

namespace quillet {

// Counts background work that was given up at a time limit and is still running on a thread
// that nobody waits for (see TimedQueue). Such a thread may still be inside an engine when the
// process ends; the destructors that run at exit would free what it uses under it, so a
// process with such work ends without them, once everything of its own has been saved.
class GivenUpWork final
{
public:
    GivenUpWork() = delete;

    // A thread was left running given-up work, and has finished it (any thread).
    static void began();
    static void ended();
    static bool isRunning();
    // Ends the process at once with the status when given-up work is still running; returns
    // otherwise. Call it where main() returns, after the application has shut down.
    static void endProcessIfRunning(int status);
};

} // namespace quillet
