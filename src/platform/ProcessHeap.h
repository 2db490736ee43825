#pragma once

namespace quillet {

// The C library's heap of the whole process. After a burst of work that allocated and freed
// much (restoring the session, detecting the languages of every tab) glibc keeps the freed
// pages for later allocations, and the process stays as large as at its peak: giving them back
// brings the resident size down to what is still in use.
class ProcessHeap
{
public:
    // Returns the freed pages of every thread's heap to the system; safe from any thread.
    static void giveBackFreedMemory();

    ProcessHeap() = delete;
};

} // namespace quillet
