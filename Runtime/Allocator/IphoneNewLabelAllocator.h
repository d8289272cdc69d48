// The system heap as an allocator: serves global new/delete and, as the memory manager's
// bootstrap allocator, every request made before the manager is active or after shutdown.
// Keeps no statistics.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // A non-null ptr that is not a live block of the system heap is refused (null).
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    // The ownership test and the free in one look at the block header.
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
};
