#pragma once

#include <functional>

namespace quillet {

bool isMainThread();

// Stops the process when called off the main thread. Used where running elsewhere would
// corrupt shared state without a lock.
void requireMainThread(const char *where);

// Runs the work on the main thread: at once when already there, else queued to it.
void runOnMainThread(std::function<void()> work);

} // namespace quillet
