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

    KESTU_ALLOCATOR_OVERRIDES
    // Always true: pointers outside the block are handed to the overflow allocator.
    bool TryDeallocate(void* ptr) override;
    void FrameMaintenance(bool cleanup) override;

    // Drops every live allocation at once (for owners of a private stack allocator).
    void ReleaseAll();

    // The common push and pop, inline so that the TempAlloc path costs a few instructions.
    // A push of size bytes with 16-byte alignment when it fits in the block (null otherwise:
    // the caller takes the full path, which overflows).
    void* TryAllocateInBlock(size_t size)
    {
        const uintptr_t candidate = (uintptr_t(Top()) + 15) & ~uintptr_t(15);
        const size_t used = candidate - uintptr_t(m_Block);
        if (size > kMaxSize || m_Capacity <= used || m_Capacity - used < ((size + kHeaderSize + 15) & ~size_t(15)))
            return nullptr;
        return Push(reinterpret_cast<char*>(candidate + kHeaderSize), size);
    }
    // Frees an allocation that lies inside the block (InBlock(ptr) must hold).
    void DeallocateInBlock(void* ptr)
    {
        if (IsFreed(ptr))
            return; // freed before and still waiting below the top
        RegisterDeallocationSingleWriter(SizeOf(ptr), kHeaderSize);
        HeaderOf(ptr)->sizeAndFreed |= 1;
        if (ptr != m_LastAllocation)
            return;
        // Pop the top and every freed allocation right below it.
        do
            m_LastAllocation = HeaderOf(m_LastAllocation)->previous;
        while (m_LastAllocation != nullptr && IsFreed(m_LastAllocation));
    }

    bool InBlock(const void* ptr) const { return ptr >= m_Block && ptr < m_Block + m_Capacity; }
    size_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }

private:
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kMaxSize = 0x7FFFFFFF; // the header keeps size * 2 in 32 bits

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
    // Makes ptr (room for its header right before it) the new top allocation of size bytes.
    void* Push(char* ptr, size_t size)
    {
        Header* header = HeaderOf(ptr);
        header->previous = m_LastAllocation;
        header->sizeAndFreed = uint32_t(size * 2);
        m_LastAllocation = ptr;
        RegisterAllocationSingleWriter(size, kHeaderSize);
        return ptr;
    }
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_Capacity;
    size_t m_DesiredCapacity;
    MemLabelId m_OverflowLabel;
    char* m_LastAllocation;
};
