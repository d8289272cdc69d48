// The allocator of the JSON documents: stateless, so any number of instances may be embedded.
// Every block is TempAlloc memory with alignment 16; the documents free value by value, there
// is no pool. A document belongs to the thread that made it (TempAlloc is per thread).
#pragma once
#include <cstddef>

class JsonAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size);
    void* Realloc(void* originalPtr, size_t originalSize, size_t newSize);
    static void Free(void* ptr);
};
