// The plain system heap that the default heap allocator takes its blocks from.
#pragma once
#include <cstddef>
#include <cstdlib>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return malloc(size); }
    static void* Realloc(void* ptr, size_t newSize, size_t oldSize) { return realloc(ptr, newSize); }
    static void Free(void* ptr, size_t size)
    {
        if (ptr != nullptr)
            free(ptr);
    }
};
