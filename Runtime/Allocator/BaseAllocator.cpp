#include "Runtime/Allocator/BaseAllocator.h"
#include <cstring>
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
// Constant-initialised: allocators may be made before any dynamic initialiser has run.
std::atomic<uint32_t> s_NextAllocatorIdentifier{1};

class StatsLockScope
{
public:
    explicit StatsLockScope(std::atomic<uint64_t>& word) : m_Word(word) { ReadWriteSpinLock::WriteLock(m_Word); }
    ~StatsLockScope() { ReadWriteSpinLock::WriteUnlock(m_Word); }

private:
    std::atomic<uint64_t>& m_Word;
};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
    , m_StatsLock(0)
    , m_NumAllocations(0)
    , m_AllocatedBytes(0)
    , m_ReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_BookkeepingBytes(0)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void* BaseAllocator::ReallocateByCopy(void* ptr, size_t oldSize, size_t size, size_t alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}

size_t BaseAllocator::GetAllocatedMemorySize() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
size_t BaseAllocator::GetReservedMemorySize() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
size_t BaseAllocator::GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
size_t BaseAllocator::GetBookkeepingMemorySize() const { return m_BookkeepingBytes.load(std::memory_order_relaxed); }
uint32_t BaseAllocator::GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead, size_t reservedDelta)
{
    StatsLockScope lock(m_StatsLock);
    RegisterAllocationSingleWriter(size, overhead, reservedDelta);
}

void BaseAllocator::RegisterDeallocation(size_t size, size_t overhead, size_t reservedDelta)
{
    StatsLockScope lock(m_StatsLock);
    RegisterDeallocationSingleWriter(size, overhead, reservedDelta);
}

void BaseAllocator::AdjustReserved(int64_t delta)
{
    StatsLockScope lock(m_StatsLock);
    AddSingleWriter(m_ReservedBytes, delta);
}

void BaseAllocator::AdjustBookkeeping(int64_t delta)
{
    StatsLockScope lock(m_StatsLock);
    AddSingleWriter(m_BookkeepingBytes, delta);
}
