#include "Modules/JSONSerialize/JsonAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

void* JsonAllocator::Malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return AllocateMemory(size, MemLabelIdentifier::TempAlloc, 16, __FILE__, __LINE__);
}

void* JsonAllocator::Realloc(void* originalPtr, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        Free(originalPtr);
        return nullptr;
    }
    return ReallocateMemory(originalPtr, newSize, 16, MemLabelIdentifier::TempAlloc, AllocateOptionNone, __FILE__, __LINE__);
}

void JsonAllocator::Free(void* ptr)
{
    FreeMemory(ptr, MemLabelIdentifier::TempAlloc);
}
