#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/SystemHeap.h"
#include <cstring>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}
IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return systemheap::Malloc(size);
    void* block = nullptr;
    return systemheap::PosixMemalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    const size_t oldSize = systemheap::MallocSize(ptr);
    if (ptr != nullptr && oldSize == 0)
        return nullptr; // not ours: its size is unknown, so its contents cannot be carried over
    if (size == 0 || alignment <= 8)
        return systemheap::Realloc(ptr, size);
    void* block = nullptr;
    if (systemheap::PosixMemalign(&block, alignment, size) != 0)
        return nullptr;
    if (ptr != nullptr)
    {
        memcpy(block, ptr, oldSize < size ? oldSize : size);
        systemheap::Free(ptr);
    }
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr) { systemheap::Free(ptr); }
bool IphoneNewLabelAllocator::TryDeallocate(void* ptr) { return systemheap::FreeIfLive(ptr); }
bool IphoneNewLabelAllocator::Contains(const void* ptr) const { return ptr != nullptr && systemheap::MallocSize(ptr) != 0; }
size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr) const { return systemheap::MallocSize(ptr); }
