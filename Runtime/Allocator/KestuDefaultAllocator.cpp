#include "Runtime/Allocator/KestuDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>

template class KestuDefaultAllocator<LowLevelAllocator>;

namespace
{
// Where the lower 32 bits of an address lead in its region's tree: the root's child (bits
// 25-31), that node's child (18-24), the third level's leaf (13-17), the leaf's word (9-12) and
// the word's bit (4-8). Bits 0-3 are zero in every block start. Word 0 of each node is its count
// of used children (set bits in a leaf), so the child indices start at 1.
struct RadixPath
{
    static constexpr int kGranuleBits = 4;
    static constexpr int kBitBits = 5;
    static constexpr int kWordBits = 4;
    static constexpr int kLeafBits = 5;
    static constexpr int kSecondChildBits = 7;
    static constexpr int kBitShift = kGranuleBits;
    static constexpr int kWordShift = kBitShift + kBitBits;
    static constexpr int kLeafShift = kWordShift + kWordBits;
    static constexpr int kSecondChildShift = kLeafShift + kLeafBits;
    static constexpr int kRootChildShift = kSecondChildShift + kSecondChildBits;
    static constexpr uint32_t kGranuleMask = (1u << kGranuleBits) - 1;

    static uint32_t Digit(uint32_t lower, int shift, int bits) { return (lower >> shift) & ((1u << bits) - 1); }
    static uint32_t RootDigit(uint32_t lower) { return lower >> kRootChildShift; }

    explicit RadixPath(uint32_t lower)
        : root(1 + RootDigit(lower))
        , second(1 + Digit(lower, kSecondChildShift, kSecondChildBits))
        , third(1 + Digit(lower, kLeafShift, kLeafBits))
        , word(1 + Digit(lower, kWordShift, kWordBits))
        , bit(uint32_t(1) << Digit(lower, kBitShift, kBitBits))
    {
    }

    size_t root;   // in the root
    size_t second; // in the second-level node
    size_t third;  // in the third-level node
    size_t word;   // in the leaf
    uint32_t bit;  // in that word
};
static_assert(RadixPath::kRootChildShift + RadixPath::kSecondChildBits == 32, "the root digit is as wide as the second");

// Node sizes in words: the count, then the children.
constexpr size_t kUpperNodeWords = 1 + (size_t(1) << RadixPath::kSecondChildBits);
constexpr size_t kThirdNodeWords = 1 + (size_t(1) << RadixPath::kLeafBits);
constexpr size_t kLeafWords = 1 + (size_t(1) << RadixPath::kWordBits);

class MapLockScope
{
public:
    explicit MapLockScope(std::atomic<uint64_t>& word) : m_Word(word)
    {
        if (!ReadWriteSpinLock::TryWriteLock(m_Word))
            ReadWriteSpinLock::WriteLock(m_Word);
    }
    ~MapLockScope() { ReadWriteSpinLock::WriteUnlock(m_Word); }
    MapLockScope(const MapLockScope&) = delete;
    MapLockScope& operator=(const MapLockScope&) = delete;

private:
    std::atomic<uint64_t>& m_Word;
};

// The region a thread found last, per map: blocks of one thread tend to come from one region.
std::atomic<uint64_t> s_NextMapSerial{1};
struct MapRegionHint
{
    uint64_t serial;
    uint32_t upper;
    size_t index;
};
thread_local MapRegionHint t_MapRegionHint = {0, 0, 0};

inline uint32_t Upper(const void* ptr) { return uint32_t(uintptr_t(ptr) >> 32); }
inline uint32_t Lower(const void* ptr) { return uint32_t(uintptr_t(ptr)); }

template<typename T>
T* NewNode(size_t words, int64_t& nodeBytes)
{
    T* node = static_cast<T*>(CallocChecked(words, sizeof(T)));
    if (node != nullptr)
        nodeBytes += int64_t(words * sizeof(T));
    return node;
}

void FreeTree(uint64_t* root)
{
    if (root == nullptr)
        return;
    for (size_t a = 1; a < kUpperNodeWords; ++a)
    {
        uint64_t* second = reinterpret_cast<uint64_t*>(root[a]);
        if (second == nullptr)
            continue;
        for (size_t b = 1; b < kUpperNodeWords; ++b)
        {
            uint64_t* third = reinterpret_cast<uint64_t*>(second[b]);
            if (third == nullptr)
                continue;
            for (size_t c = 1; c < kThirdNodeWords; ++c)
                free(reinterpret_cast<uint32_t*>(third[c]));
            free(third);
        }
        free(second);
    }
    free(root);
}
}

DefaultAllocatorPointerMap::DefaultAllocatorPointerMap()
    : m_Stripes{}
    , m_InlineRegions{}
    , m_Chunks{}
    , m_RegionCount(1) // entry 0 serves every address below 4 GB
    , m_RegionLock(0)
    , m_Serial(s_NextMapSerial.fetch_add(1, std::memory_order_relaxed))
{
    m_Chunks[0].store(m_InlineRegions, std::memory_order_relaxed);
}

DefaultAllocatorPointerMap::~DefaultAllocatorPointerMap()
{
    const size_t count = m_RegionCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
        FreeTree(RegionAt(i)->root.load(std::memory_order_relaxed));
    for (size_t chunk = 1; chunk < kMaxChunks; ++chunk)
        free(m_Chunks[chunk].load(std::memory_order_relaxed));
}

DefaultAllocatorPointerMap::Region* DefaultAllocatorPointerMap::RegionAt(size_t index) const
{
    return m_Chunks[index / kRegionsPerChunk].load(std::memory_order_acquire) + index % kRegionsPerChunk;
}

DefaultAllocatorPointerMap::Stripe& DefaultAllocatorPointerMap::StripeOf(Stripe* stripes, size_t regionIndex, uint32_t lower)
{
    return stripes[(RadixPath::RootDigit(lower) + regionIndex * 5) & (kStripes - 1)];
}

// The hint test inline in every walk; the table is searched out of line.
inline DefaultAllocatorPointerMap::Region* DefaultAllocatorPointerMap::FindRegion(uint32_t upper, bool claim, size_t& index)
{
    if (upper == 0)
    {
        index = 0;
        return &m_InlineRegions[0];
    }
    const MapRegionHint& hint = t_MapRegionHint;
    if (__builtin_expect(hint.serial == m_Serial && hint.upper == upper, 1))
    {
        index = hint.index;
        return RegionAt(index);
    }
    return FindRegionInTable(upper, claim, index);
}

__attribute__((noinline)) DefaultAllocatorPointerMap::Region* DefaultAllocatorPointerMap::FindRegionInTable(uint32_t upper, bool claim, size_t& index)
{
    MapRegionHint& hint = t_MapRegionHint;
    size_t count = m_RegionCount.load(std::memory_order_acquire);
    // The last entry that matches wins; regions are only ever appended.
    for (size_t i = count; i-- > 1;)
    {
        Region* region = RegionAt(i);
        if (region->upper.load(std::memory_order_relaxed) == upper)
        {
            index = i;
            hint = {m_Serial, upper, i};
            return region;
        }
    }
    if (!claim)
        return nullptr;
    MapLockScope lock(m_RegionLock);
    // Another thread may have claimed it meanwhile.
    const size_t seen = count;
    count = m_RegionCount.load(std::memory_order_acquire);
    for (size_t i = count; i-- > seen;)
    {
        Region* region = RegionAt(i);
        if (region->upper.load(std::memory_order_relaxed) == upper)
        {
            index = i;
            return region;
        }
    }
    // Grows instead of giving up: heap, mmap'd blocks and per-thread arenas of a 64-bit
    // process easily span more than a handful of 4 GB windows.
    const size_t chunk = count / kRegionsPerChunk;
    if (chunk >= kMaxChunks)
        return nullptr;
    if (m_Chunks[chunk].load(std::memory_order_relaxed) == nullptr)
    {
        Region* regions = static_cast<Region*>(CallocChecked(kRegionsPerChunk, sizeof(Region)));
        if (regions == nullptr)
            return nullptr;
        m_Chunks[chunk].store(regions, std::memory_order_release);
    }
    Region* region = RegionAt(count);
    region->upper.store(upper, std::memory_order_relaxed);
    region->root.store(nullptr, std::memory_order_relaxed);
    region->rootChildren.store(0, std::memory_order_relaxed);
    m_RegionCount.store(count + 1, std::memory_order_release);
    index = count;
    return region;
}

uint64_t* DefaultAllocatorPointerMap::RootOf(Region* region)
{
    if (uint64_t* root = region->root.load(std::memory_order_acquire))
        return root;
    MapLockScope lock(m_RegionLock);
    uint64_t* root = region->root.load(std::memory_order_acquire);
    if (root == nullptr)
    {
        root = static_cast<uint64_t*>(CallocChecked(kUpperNodeWords, sizeof(uint64_t)));
        region->root.store(root, std::memory_order_release);
    }
    return root;
}

bool DefaultAllocatorPointerMap::Insert(const void* ptr)
{
    size_t regionIndex;
    Region* region = FindRegion(Upper(ptr), true, regionIndex);
    if (region == nullptr)
        return false;
    uint64_t* root = RootOf(region);
    if (root == nullptr)
        return false;
    const uint32_t lower = Lower(ptr);
    const RadixPath path(lower);

    Stripe& stripe = StripeOf(m_Stripes, regionIndex, lower);
    MapLockScope lock(stripe.lock);
    // Create every missing node first, so that a failure leaves the counts untouched.
    int64_t nodeBytes = 0;
    uint64_t* second = reinterpret_cast<uint64_t*>(root[path.root]);
    uint64_t* third = second ? reinterpret_cast<uint64_t*>(second[path.second]) : nullptr;
    uint32_t* leaf = third ? reinterpret_cast<uint32_t*>(third[path.third]) : nullptr;
    uint64_t* newSecond = second ? nullptr : NewNode<uint64_t>(kUpperNodeWords, nodeBytes);
    uint64_t* newThird = third ? nullptr : NewNode<uint64_t>(kThirdNodeWords, nodeBytes);
    uint32_t* newLeaf = leaf ? nullptr : NewNode<uint32_t>(kLeafWords, nodeBytes);
    if ((!second && !newSecond) || (!third && !newThird) || (!leaf && !newLeaf))
    {
        // Only nodes just made are released.
        free(newSecond);
        free(newThird);
        free(newLeaf);
        return false;
    }
    if (newSecond)
    {
        root[path.root] = reinterpret_cast<uint64_t>(second = newSecond);
        // The root counts as made again when its first child comes back.
        if (region->rootChildren.fetch_add(1, std::memory_order_relaxed) == 0)
            nodeBytes += int64_t(kUpperNodeWords * sizeof(uint64_t));
    }
    if (newThird)
    {
        second[path.second] = reinterpret_cast<uint64_t>(third = newThird);
        ++second[0];
    }
    if (newLeaf)
    {
        third[path.third] = reinterpret_cast<uint64_t>(leaf = newLeaf);
        ++third[0];
    }
    if ((leaf[path.word] & path.bit) == 0)
    {
        leaf[path.word] |= path.bit;
        ++leaf[0];
        stripe.entries.store(stripe.entries.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    if (nodeBytes != 0)
        stripe.nodeBytes.store(stripe.nodeBytes.load(std::memory_order_relaxed) + nodeBytes, std::memory_order_relaxed);
    return true;
}

bool DefaultAllocatorPointerMap::Remove(const void* ptr)
{
    const uint32_t lower = Lower(ptr);
    if ((lower & RadixPath::kGranuleMask) != 0)
        return false;
    size_t regionIndex;
    Region* region = FindRegion(Upper(ptr), false, regionIndex);
    if (region == nullptr)
        return false;
    uint64_t* root = region->root.load(std::memory_order_acquire);
    if (root == nullptr)
        return false;
    const RadixPath path(lower);

    Stripe& stripe = StripeOf(m_Stripes, regionIndex, lower);
    MapLockScope lock(stripe.lock);
    uint64_t* second = reinterpret_cast<uint64_t*>(root[path.root]);
    uint64_t* third = second ? reinterpret_cast<uint64_t*>(second[path.second]) : nullptr;
    uint32_t* leaf = third ? reinterpret_cast<uint32_t*>(third[path.third]) : nullptr;
    if (leaf == nullptr || (leaf[path.word] & path.bit) == 0)
        return false;
    stripe.entries.store(stripe.entries.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    leaf[path.word] &= ~path.bit;
    if (--leaf[0] != 0)
        return true;
    int64_t nodeBytes = -int64_t(kLeafWords * sizeof(uint32_t));
    free(leaf);
    third[path.third] = 0;
    if (--third[0] == 0)
    {
        free(third);
        nodeBytes -= int64_t(kThirdNodeWords * sizeof(uint64_t));
        second[path.second] = 0;
        if (--second[0] == 0)
        {
            free(second);
            nodeBytes -= int64_t(kUpperNodeWords * sizeof(uint64_t));
            root[path.root] = 0;
            if (region->rootChildren.fetch_sub(1, std::memory_order_relaxed) == 1)
                nodeBytes -= int64_t(kUpperNodeWords * sizeof(uint64_t));
        }
    }
    stripe.nodeBytes.store(stripe.nodeBytes.load(std::memory_order_relaxed) + nodeBytes, std::memory_order_relaxed);
    return true;
}

bool DefaultAllocatorPointerMap::Contains(const void* ptr)
{
    size_t regionIndex;
    const Region* region = FindRegion(Upper(ptr), true, regionIndex);
    if (region == nullptr)
        return false;
    const uint32_t lower = Lower(ptr);
    const uint64_t* root = region->root.load(std::memory_order_acquire);
    if (root == nullptr || (lower & RadixPath::kGranuleMask) != 0)
        return false;
    const RadixPath path(lower);
    Stripe& stripe = StripeOf(m_Stripes, regionIndex, lower);
    MapLockScope lock(stripe.lock);
    const uint64_t* second = reinterpret_cast<const uint64_t*>(root[path.root]);
    if (second == nullptr)
        return false;
    const uint64_t* third = reinterpret_cast<const uint64_t*>(second[path.second]);
    if (third == nullptr)
        return false;
    const uint32_t* leaf = reinterpret_cast<const uint32_t*>(third[path.third]);
    if (leaf == nullptr)
        return false;
    return (leaf[path.word] & path.bit) != 0;
}

uint64_t DefaultAllocatorPointerMap::GetEntryCount() const
{
    uint64_t total = 0;
    for (const Stripe& stripe : m_Stripes)
        total += stripe.entries.load(std::memory_order_relaxed);
    return total;
}

int64_t DefaultAllocatorPointerMap::GetNodeBytes() const
{
    int64_t total = 0; // one stripe may be below zero (a root made in one, freed in another)
    for (const Stripe& stripe : m_Stripes)
        total += stripe.nodeBytes.load(std::memory_order_relaxed);
    return total;
}

size_t DefaultAllocatorBlock::Pad(uintptr_t blockStart, size_t alignment)
{
    return (alignment - 1) & (uintptr_t(0) - (blockStart + 8));
}

void* DefaultAllocatorBlock::Place(void* blockStart, size_t pad, size_t size)
{
    // System blocks are at least 8-byte aligned, so pad is 0 or at least 8 and the padding
    // word always fits in front of the header.
    char* user = static_cast<char*>(blockStart) + pad + 8;
    uint64_t header = uint64_t(size) << 1;
    if (pad != 0)
    {
        header |= 1;
        const uint32_t padWord = uint32_t(pad * 2 + 1);
        memcpy(user - 12, &padWord, sizeof(padWord));
        // 16-byte alignment, the common case, pads 8 bytes: four of them are filled.
        static constexpr uint32_t kFill = 0xABABABABu;
        if (pad == 8)
            memcpy(blockStart, &kFill, sizeof(kFill));
        else if (pad >= 5)
            memset(blockStart, 0xAB, pad - 4);
    }
    memcpy(user - 8, &header, sizeof(header));
    return user;
}

size_t DefaultAllocatorBlock::PadOf(const void* user)
{
    if ((HeaderWord(user) & 1) == 0)
        return 0;
    uint32_t padWord;
    memcpy(&padWord, static_cast<const char*>(user) - 12, sizeof(padWord));
    return (padWord - 1) / 2;
}

void ReportDefaultAllocatorUntrackedBlock(const void* ptr)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0,
        "The default allocator had no memory to record the reallocated block %p; it will not be freed", ptr);
}
