// The default heap: one system block per allocation with an 8-byte header before the user
// pointer, and an exact map of the live user pointers, so ownership questions never touch
// the blocks themselves.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include <atomic>
#include <cstring>

// Live user pointers at 16-byte granularity: per 4 GB region (upper 32 address bits) a
// four-level radix tree over the lower 32 bits. Thread-safe: the subtrees below the root are
// guarded by striped spin locks (chosen by region and the top radix digit), so threads whose
// blocks lie in different 32 MB windows do not meet; the region table is append-only.
class DefaultAllocatorPointerMap
{
public:
    static constexpr size_t kStripes = 32;

    DefaultAllocatorPointerMap();
    ~DefaultAllocatorPointerMap();
    DefaultAllocatorPointerMap(const DefaultAllocatorPointerMap&) = delete;
    DefaultAllocatorPointerMap& operator=(const DefaultAllocatorPointerMap&) = delete;

    // False when the system heap had no memory for a node (ptr stays out of the map).
    bool Insert(const void* ptr);
    // True when ptr was in the map (it is not any more): the ownership test and the removal
    // in one walk.
    bool Remove(const void* ptr);
    // Looking up an address in a region not seen before claims an entry for that region.
    bool Contains(const void* ptr);

    size_t GetRegionCount() const { return m_RegionCount.load(std::memory_order_acquire); }
    // Pointers in the map.
    uint64_t GetEntryCount() const;
    // Bytes of the tree nodes in use.
    int64_t GetNodeBytes() const;

private:
    struct Region
    {
        std::atomic<uint32_t> upper;
        // Made on first use and kept until the map goes; while none of its children is in
        // use it counts as freed (its bytes leave the bookkeeping).
        std::atomic<uint64_t*> root;
        std::atomic<uint32_t> rootChildren;
    };
    static constexpr size_t kRegionsPerChunk = 16;
    static constexpr size_t kMaxChunks = 64;
    // One lock word (ReadWriteSpinLock write locking) with the entries and node bytes it
    // guards, on a cache line of its own.
    struct alignas(64) Stripe
    {
        std::atomic<uint64_t> lock;
        std::atomic<uint64_t> entries;
        std::atomic<int64_t> nodeBytes;
    };

    // The region table itself is not counted as bookkeeping.
    Region* FindRegion(uint32_t upper, bool claim, size_t& index);
    Region* FindRegionInTable(uint32_t upper, bool claim, size_t& index);
    Region* RegionAt(size_t index) const;
    // The root of a region, made when missing; null when there was no memory for it.
    uint64_t* RootOf(Region* region);
    static Stripe& StripeOf(Stripe* stripes, size_t regionIndex, uint32_t lower);

    Stripe m_Stripes[kStripes];
    Region m_InlineRegions[kRegionsPerChunk];
    std::atomic<Region*> m_Chunks[kMaxChunks];
    std::atomic<size_t> m_RegionCount;
    std::atomic<uint64_t> m_RegionLock; // claims of regions and creation of roots
    // Tells this map apart from earlier ones at the same address in per-thread region hints.
    uint64_t m_Serial;
};

// Block layout for alignment A and size S: the system block is S + A + 7 bytes; the user
// pointer lies pad + 8 bytes in, pad = (A - 1) AND -(block start + 8). The 8-byte header right
// before it holds S << 1 with bit 0 set when pad is not 0; then the 32-bit word before the
// header holds pad * 2 + 1, and bytes from the block start up to that word are 0xAB.
struct DefaultAllocatorBlock
{
    static constexpr size_t kOverheadPerAllocation = 23;
    // The padding word holds pad * 2 + 1 in 32 bits.
    static constexpr size_t kMaxAlignment = size_t(1) << 30;

    // Takes the block's address, not a pointer: the fresh block's bytes are not read.
    static size_t Pad(uintptr_t blockStart, size_t alignment);
    // Lays out header and padding for a user pointer pad + 8 bytes into the block.
    static void* Place(void* blockStart, size_t pad, size_t size);
    static size_t Size(const void* user) { return size_t(HeaderWord(user) >> 1); }
    static size_t PadOf(const void* user);
    static void* BlockStart(void* user) { return static_cast<char*>(user) - 8 - PadOf(user); }
    static uint64_t HeaderWord(const void* user) { return *(static_cast<const uint64_t*>(user) - 1); }
};

template<class LowLevel>
class KestuDefaultAllocator : public BaseAllocator
{
public:
    explicit KestuDefaultAllocator(const char* name) : BaseAllocator(name) {}
    ~KestuDefaultAllocator() override = default;

    KESTU_ALLOCATOR_OVERRIDES
    // The ownership test and the free in one walk of the map (the manager's common free path).
    bool TryDeallocate(void* ptr) override;
    // Reserved bytes are the allocated bytes plus the overhead of each live block, and
    // bookkeeping is that overhead plus the map's nodes: both follow from the count and the
    // map, so an allocation updates only the allocated bytes and the peak.
    size_t GetReservedMemorySize() const override
    {
        return GetAllocatedMemorySize() + DefaultAllocatorBlock::kOverheadPerAllocation * m_Map.GetEntryCount();
    }
    size_t GetBookkeepingMemorySize() const override
    {
        return size_t(int64_t(DefaultAllocatorBlock::kOverheadPerAllocation * m_Map.GetEntryCount()) + m_Map.GetNodeBytes());
    }
    uint32_t GetNumberOfAllocations() const override { return uint32_t(m_Map.GetEntryCount()); }

private:
    // Enters ptr in the map and the statistics; false (and nothing entered) when the map had
    // no memory for it.
    bool Register(void* ptr, size_t size);
    void Unregister(void* ptr, size_t size);
    // Allocated bytes and their peak, exact under concurrent updates.
    void AddAllocated(size_t size)
    {
        const uint64_t allocated = m_AllocatedBytes.fetch_add(size, std::memory_order_relaxed) + size;
        uint64_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
        while (allocated > peak && !m_PeakAllocatedBytes.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
        {
        }
    }
    void SubtractAllocated(size_t size) { m_AllocatedBytes.fetch_sub(size, std::memory_order_relaxed); }

    mutable DefaultAllocatorPointerMap m_Map;
};

struct LowLevelAllocator;
extern template class KestuDefaultAllocator<LowLevelAllocator>;

// Reports a reallocated block that could not be entered in the map: nothing will know it.
void ReportDefaultAllocatorUntrackedBlock(const void* ptr);

template<class LowLevel>
bool KestuDefaultAllocator<LowLevel>::Register(void* ptr, size_t size)
{
    if (!m_Map.Insert(ptr))
        return false;
    AddAllocated(size);
    return true;
}

template<class LowLevel>
void KestuDefaultAllocator<LowLevel>::Unregister(void* ptr, size_t size)
{
    if (m_Map.Remove(ptr))
        SubtractAllocated(size);
}

template<class LowLevel>
void* KestuDefaultAllocator<LowLevel>::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16; // the map tracks 16-byte granules
    if (alignment > DefaultAllocatorBlock::kMaxAlignment || size > ~size_t(0) - alignment - 7)
        return nullptr;
    void* block = LowLevel::Malloc(size + alignment + 7);
    if (block == nullptr)
        return nullptr;
    void* ptr = DefaultAllocatorBlock::Place(block, DefaultAllocatorBlock::Pad(uintptr_t(block), alignment), size);
    if (!Register(ptr, size))
    {
        LowLevel::Free(block, size);
        return nullptr;
    }
    return ptr;
}

template<class LowLevel>
void KestuDefaultAllocator<LowLevel>::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    const size_t size = DefaultAllocatorBlock::Size(ptr);
    void* block = DefaultAllocatorBlock::BlockStart(ptr);
    Unregister(ptr, size);
    LowLevel::Free(block, size);
}

template<class LowLevel>
bool KestuDefaultAllocator<LowLevel>::TryDeallocate(void* ptr)
{
    // The header is read only once the map has said the block is ours.
    if (ptr == nullptr || !m_Map.Remove(ptr))
        return false;
    const size_t size = DefaultAllocatorBlock::Size(ptr);
    SubtractAllocated(size);
    LowLevel::Free(DefaultAllocatorBlock::BlockStart(ptr), size);
    return true;
}
template<class LowLevel>
void* KestuDefaultAllocator<LowLevel>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (alignment < 16)
        alignment = 16;
    if (alignment > DefaultAllocatorBlock::kMaxAlignment || size > ~size_t(0) - alignment - 7)
        return nullptr;
    const size_t oldSize = DefaultAllocatorBlock::Size(ptr);
    const size_t oldPad = DefaultAllocatorBlock::PadOf(ptr);
    const size_t kept = oldSize < size ? oldSize : size;
    // The block must still hold the kept bytes at their old offset (the old alignment may
    // have needed more padding than the new one) until they are moved into place.
    size_t blockSize = size + alignment + 7;
    if (blockSize < oldPad + 8 + kept)
        blockSize = oldPad + 8 + kept;
    Unregister(ptr, oldSize);
    char* block = static_cast<char*>(LowLevel::Realloc(DefaultAllocatorBlock::BlockStart(ptr), blockSize, oldSize + oldPad + 8));
    if (block == nullptr)
    {
        Register(ptr, oldSize);
        return nullptr;
    }
    const size_t pad = DefaultAllocatorBlock::Pad(uintptr_t(block), alignment);
    if (pad != oldPad)
        memmove(block + pad + 8, block + oldPad + 8, kept);
    void* moved = DefaultAllocatorBlock::Place(block, pad, size);
    if (!Register(moved, size))
        ReportDefaultAllocatorUntrackedBlock(moved); // the old block is gone: hand it out anyway
    return moved;
}

template<class LowLevel>
bool KestuDefaultAllocator<LowLevel>::Contains(const void* ptr) const
{
    return ptr != nullptr && m_Map.Contains(ptr);
}

template<class LowLevel>
size_t KestuDefaultAllocator<LowLevel>::GetPtrSize(const void* ptr) const
{
    return DefaultAllocatorBlock::Size(ptr);
}
