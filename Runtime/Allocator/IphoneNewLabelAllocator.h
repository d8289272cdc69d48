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

    // Reallocate refuses (null) a non-null ptr that is not a live block of the system heap.
    KESTU_ALLOCATOR_OVERRIDES
    // The ownership test and the free in one look at the block header.
    bool TryDeallocate(void* ptr) override;
};
