// The allocator of the JSON documents: stateless, so any number of instances may be embedded.
// Every block is TempAlloc memory with alignment 16; the documents free value by value, there
// is no pool. A document belongs to the thread that made it (TempAlloc is per thread).
// Only the module's .cpp files include this (through RapidJson.h); the calls are inline so that
// the TempAlloc push and pop stay a few instructions per node.
#pragma once
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"

class JsonAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        return AllocateMemory(size, MemLabelIdentifier::TempAlloc, 16, __FILE__, __LINE__);
    }

    void* Realloc(void* originalPtr, size_t originalSize, size_t newSize);

    // The documents free the empty member and element arrays of every node too: nothing to do.
    static void Free(void* ptr)
    {
        if (ptr != nullptr)
            FreeMemory(ptr, MemLabelIdentifier::TempAlloc);
    }
};
