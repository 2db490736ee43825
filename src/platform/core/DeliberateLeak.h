#pragma once

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QUILLET_LEAK_CHECKER 1
#endif
#endif

#ifdef QUILLET_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace quillet {

// Gives up an object that must not be destroyed where its owner ends (a script context on a
// thread other than its own), and tells the leak checker of a sanitizer build that this leak is
// meant, so that it reports neither the object nor what only the object still reaches.
template<typename T>
void leakDeliberately(std::unique_ptr<T> object)
{
    [[maybe_unused]] T *leaked = object.release();
#ifdef QUILLET_LEAK_CHECKER
    __lsan_ignore_object(leaked);
#endif
}

} // namespace quillet
