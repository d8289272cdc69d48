#include "Modules/JSONSerialize/JsonAllocator.h"

void* JsonAllocator::Realloc(void* originalPtr, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        Free(originalPtr);
        return nullptr;
    }
    // A container's first block: the plain push, not the reallocation path.
    if (originalPtr == nullptr)
        return Malloc(newSize);
    return ReallocateMemory(originalPtr, newSize, 16, MemLabelIdentifier::TempAlloc, AllocateOptionNone, __FILE__, __LINE__);
}
