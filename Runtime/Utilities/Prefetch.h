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
