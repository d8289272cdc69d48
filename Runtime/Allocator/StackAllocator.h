// A thread's scratch stack: a bump allocator over one fixed block whose allocations are
// normally freed in reverse order; what does not fit goes to the overflow label's allocator.
// Used only by its own thread; other threads may read its statistics.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t capacity, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    // Always true: pointers outside the block are handed to the overflow allocator.
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    void FrameMaintenance(bool cleanup) override;

    // Drops every live allocation at once (for owners of a private stack allocator).
    void ReleaseAll();

    bool InBlock(const void* ptr) const { return ptr >= m_Block && ptr < m_Block + m_Capacity; }
    size_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }

private:
    // 16 bytes right before every user pointer in the block.
    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed; // size * 2, bit 0 set once freed
        uint32_t unused;
    };
    static Header* HeaderOf(const void* ptr) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(ptr))) - 1; }
    static size_t SizeOf(const void* ptr) { return HeaderOf(ptr)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* ptr) { return (HeaderOf(ptr)->sizeAndFreed & 1) != 0; }

    char* Top() const { return m_LastAllocation ? m_LastAllocation + SizeOf(m_LastAllocation) : m_Block; }
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_Capacity;
    size_t m_DesiredCapacity;
    MemLabelId m_OverflowLabel;
    char* m_LastAllocation;
};
