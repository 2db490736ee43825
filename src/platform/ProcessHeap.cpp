#include "platform/ProcessHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillet {

void ProcessHeap::giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, not only the calling thread's; whole free pages inside a heap go back too.
    malloc_trim(0);
#endif
}

} // namespace quillet
