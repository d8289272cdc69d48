#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include <cstdlib>
#include <cstring>

namespace
{
inline uintptr_t AlignUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) & ~uintptr_t(alignment - 1); }
inline size_t AtLeast16(size_t alignment) { return alignment < 16 ? 16 : alignment; }
}

StackAllocator::StackAllocator(size_t capacity, MemLabelId overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(malloc(capacity)))
    , m_Capacity(m_Block ? capacity : 0)
    , m_DesiredCapacity(m_Capacity)
    , m_OverflowLabel(overflowLabel)
    , m_LastAllocation(nullptr)
{
    AdjustReserved(int64_t(m_Capacity));
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = AtLeast16(alignment);
    const uintptr_t candidate = AlignUp(uintptr_t(Top()), alignment);
    const size_t headerSize = AlignUp(kHeaderSize, alignment);
    const size_t used = candidate - uintptr_t(m_Block);
    if (size <= kMaxSize && m_Capacity > used && m_Capacity - used >= AlignUp(size + headerSize, alignment))
        return Push(reinterpret_cast<char*>(candidate + headerSize), size);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->Allocate(size, AlignUp(alignment, 16)) : nullptr;
}

bool StackAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void StackAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (!InBlock(ptr))
    {
        if (BaseAllocator* overflow = OverflowAllocator())
            overflow->Deallocate(ptr);
        return;
    }
    DeallocateInBlock(ptr);
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    alignment = AtLeast16(alignment);
    if (!InBlock(ptr))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow ? overflow->Reallocate(ptr, size, AlignUp(alignment, 16)) : nullptr;
    }
    const size_t oldSize = SizeOf(ptr);
    const size_t topOffset = AlignUp(uintptr_t(Top()), alignment) - uintptr_t(m_Block);
    const size_t room = m_Capacity > topOffset ? m_Capacity - topOffset : 0;
    if ((size <= oldSize || ptr == m_LastAllocation) && uintptr_t(ptr) % alignment == 0 && oldSize + room > size && size <= kMaxSize)
    {
        Header* header = HeaderOf(ptr);
        header->sizeAndFreed = uint32_t(size * 2) | (header->sizeAndFreed & 1);
        RegisterDeallocationSingleWriter(oldSize, kHeaderSize);
        RegisterAllocationSingleWriter(size, kHeaderSize);
        return ptr;
    }
    return ReallocateByCopy(ptr, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* ptr) const
{
    if (ptr != nullptr && ptr == m_LastAllocation)
        return true;
    if (m_LastAllocation != nullptr && InBlock(ptr))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(ptr);
}

size_t StackAllocator::GetPtrSize(const void* ptr) const
{
    if (InBlock(ptr))
        return SizeOf(ptr);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetPtrSize(ptr) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    if (m_Capacity == m_DesiredCapacity || m_LastAllocation != nullptr)
        return;
    char* block = static_cast<char*>(malloc(m_DesiredCapacity));
    if (block == nullptr)
        return;
    free(m_Block);
    AdjustReserved(int64_t(m_DesiredCapacity) - int64_t(m_Capacity));
    m_Block = block;
    m_Capacity = m_DesiredCapacity;
}

void StackAllocator::ReleaseAll()
{
    for (char* ptr = m_LastAllocation; ptr != nullptr; ptr = HeaderOf(ptr)->previous)
    {
        if (!IsFreed(ptr))
        {
            RegisterDeallocationSingleWriter(SizeOf(ptr), kHeaderSize);
            HeaderOf(ptr)->sizeAndFreed |= 1;
        }
    }
    m_LastAllocation = nullptr;
}
