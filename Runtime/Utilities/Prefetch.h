// Cache hints for walks that wait on memory.
#pragma once
#include <cstddef>

// Asks for the cache lines of the Bytes starting at ptr. A hint: nothing is read, so ptr may
// even point at memory that is gone.
template<size_t Bytes>
inline void PrefetchLines(const void* ptr)
{
    for (size_t offset = 0; offset < Bytes; offset += 64)
        __builtin_prefetch(static_cast<const char*>(ptr) + offset);
}

// Asks for the line at ptr to own, for a write that follows: a plain prefetch of a line another
// core holds modified only brings a shared copy, and the first write then waits for that core
// once more. A hint: null or memory that is gone is harmless.
inline void PrefetchForWrite(const void* ptr)
{
    if (ptr == nullptr)
        return;
#if defined(__x86_64__)
    __asm__ volatile("prefetchw %0" : : "m"(*static_cast<const char*>(ptr)));
#else
    __builtin_prefetch(ptr, 1, 3);
#endif
}
