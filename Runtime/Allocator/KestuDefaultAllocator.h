// The default heap: one system block per allocation with an 8-byte header before the user
// pointer, and an exact map of the live user pointers, so ownership questions never touch
// the blocks themselves.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include <cstring>

// Live user pointers at 16-byte granularity: per 4 GB region (upper 32 address bits) a
// four-level radix tree over the lower 32 bits. The region table grows as needed.
// Not thread-safe: the owning allocator locks around it.
class DefaultAllocatorPointerMap
{
public:
    DefaultAllocatorPointerMap();
    ~DefaultAllocatorPointerMap();
    DefaultAllocatorPointerMap(const DefaultAllocatorPointerMap&) = delete;
    DefaultAllocatorPointerMap& operator=(const DefaultAllocatorPointerMap&) = delete;

    // False when the system heap had no memory for a node (ptr stays out of the map).
    // nodeBytes receives the bytes of tree nodes created (added) or freed (subtracted).
    bool Insert(const void* ptr, int64_t& nodeBytes);
    void Remove(const void* ptr, int64_t& nodeBytes);
    // Looking up an address in a region not seen before claims an entry for that region.
    bool Contains(const void* ptr);

    size_t GetRegionCount() const { return m_RegionCount; }

private:
    struct Region
    {
        uint32_t upper;
        uint64_t* root;
    };
    static constexpr size_t kInlineRegions = 5;

    // The region table itself (a few entries) is not counted as bookkeeping.
    Region* FindRegion(uint32_t upper, bool claim);

    Region m_InlineRegions[kInlineRegions];
    Region* m_Regions;
    size_t m_LastRegion; // the region found last: blocks tend to come from the same one
    size_t m_RegionCount;
    size_t m_RegionCapacity;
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

    static size_t Pad(const void* blockStart, size_t alignment);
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

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    // The ownership test and the free under one lock (the manager's common free path).
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override { return DefaultAllocatorBlock::Size(ptr); }

private:
    // Enters ptr in the statistics and the map; false (and nothing entered) when the map had
    // no memory for it.
    bool Register(void* ptr, size_t size);
    void Unregister(void* ptr, size_t size);

    // Guards the map and serialises every statistics update (so they need no spin lock).
    mutable Mutex m_Mutex;
    mutable DefaultAllocatorPointerMap m_Map;
};

struct LowLevelAllocator;
extern template class KestuDefaultAllocator<LowLevelAllocator>;

// Reports a reallocated block that could not be entered in the map: nothing will know it.
void ReportDefaultAllocatorUntrackedBlock(const void* ptr);

template<class LowLevel>
bool KestuDefaultAllocator<LowLevel>::Register(void* ptr, size_t size)
{
    MutexLockScope lock(m_Mutex);
    int64_t nodeBytes = 0;
    const bool entered = m_Map.Insert(ptr, nodeBytes);
    if (nodeBytes != 0)
        AdjustBookkeepingSingleWriter(nodeBytes);
    if (entered)
        RegisterAllocationSingleWriter(size, DefaultAllocatorBlock::kOverheadPerAllocation, size + DefaultAllocatorBlock::kOverheadPerAllocation);
    return entered;
}

template<class LowLevel>
void KestuDefaultAllocator<LowLevel>::Unregister(void* ptr, size_t size)
{
    MutexLockScope lock(m_Mutex);
    RegisterDeallocationSingleWriter(size, DefaultAllocatorBlock::kOverheadPerAllocation, size + DefaultAllocatorBlock::kOverheadPerAllocation);
    int64_t nodeBytes = 0;
    m_Map.Remove(ptr, nodeBytes);
    if (nodeBytes != 0)
        AdjustBookkeepingSingleWriter(nodeBytes);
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
    void* ptr = DefaultAllocatorBlock::Place(block, DefaultAllocatorBlock::Pad(block, alignment), size);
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
    if (ptr == nullptr)
        return false;
    size_t size;
    {
        MutexLockScope lock(m_Mutex);
        if (!m_Map.Contains(ptr))
            return false;
        size = DefaultAllocatorBlock::Size(ptr);
        RegisterDeallocationSingleWriter(size, DefaultAllocatorBlock::kOverheadPerAllocation, size + DefaultAllocatorBlock::kOverheadPerAllocation);
        int64_t nodeBytes = 0;
        m_Map.Remove(ptr, nodeBytes);
        if (nodeBytes != 0)
            AdjustBookkeepingSingleWriter(nodeBytes);
    }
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
    const size_t pad = DefaultAllocatorBlock::Pad(block, alignment);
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
    if (ptr == nullptr)
        return false;
    MutexLockScope lock(m_Mutex);
    return m_Map.Contains(ptr);
}
