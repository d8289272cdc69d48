#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Kits/LibSystem/Malloc.h"
#include <cstring>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}
IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return system_malloc(size);
    void* block = nullptr;
    return system_posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    const size_t oldSize = malloc_size(ptr);
    if (ptr != nullptr && oldSize == 0)
        return nullptr; // not ours: its size is unknown, so its contents cannot be carried over
    if (size == 0 || alignment <= 8)
        return system_realloc(ptr, size);
    void* block = nullptr;
    if (system_posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    if (ptr != nullptr)
    {
        memcpy(block, ptr, oldSize < size ? oldSize : size);
        system_free(ptr);
    }
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr) { system_free(ptr); }
bool IphoneNewLabelAllocator::Contains(const void* ptr) const { return ptr != nullptr && malloc_size(ptr) != 0; }
size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr) const { return malloc_size(ptr); }
