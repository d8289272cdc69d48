#include "Runtime/Allocator/KestuDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>

template class KestuDefaultAllocator<LowLevelAllocator>;

namespace
{
// Upper two levels: a count of used children, then 128 children (bits 25-31, then 18-24).
constexpr size_t kUpperNodeWords = 129;
// Third level: count, then 32 leaves (bits 13-17).
constexpr size_t kThirdNodeWords = 33;
// Leaf: count of set bits, then 16 words (bits 9-12) of 32 bits (bits 4-8).
constexpr size_t kLeafWords = 17;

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
    : m_InlineRegions{}
    , m_Regions(m_InlineRegions)
    , m_LastRegion(0)
    , m_RegionCount(1) // entry 0 serves every address below 4 GB
    , m_RegionCapacity(kInlineRegions)
{
}

DefaultAllocatorPointerMap::~DefaultAllocatorPointerMap()
{
    for (size_t i = 0; i < m_RegionCount; ++i)
        FreeTree(m_Regions[i].root);
    if (m_Regions != m_InlineRegions)
        free(m_Regions);
}

DefaultAllocatorPointerMap::Region* DefaultAllocatorPointerMap::FindRegion(uint32_t upper, bool claim)
{
    if (upper == 0)
        return &m_Regions[0];
    if (m_LastRegion != 0 && m_Regions[m_LastRegion].upper == upper)
        return &m_Regions[m_LastRegion];
    for (size_t i = m_RegionCount; i-- > 1;)
    {
        if (m_Regions[i].upper == upper)
        {
            m_LastRegion = i;
            return &m_Regions[i];
        }
    }
    if (!claim)
        return nullptr;
    if (m_RegionCount == m_RegionCapacity)
    {
        // Grows instead of giving up: heap, mmap'd blocks and per-thread arenas of a 64-bit
        // process easily span more than a handful of 4 GB windows.
        const size_t capacity = m_RegionCapacity * 2;
        Region* regions = static_cast<Region*>(CallocChecked(capacity, sizeof(Region)));
        if (regions == nullptr)
            return nullptr;
        memcpy(regions, m_Regions, m_RegionCount * sizeof(Region));
        if (m_Regions != m_InlineRegions)
            free(m_Regions);
        m_Regions = regions;
        m_RegionCapacity = capacity;
    }
    m_LastRegion = m_RegionCount;
    Region* region = &m_Regions[m_RegionCount++];
    region->upper = upper;
    region->root = nullptr;
    return region;
}

bool DefaultAllocatorPointerMap::Insert(const void* ptr, int64_t& nodeBytes)
{
    Region* region = FindRegion(Upper(ptr), true);
    if (region == nullptr)
        return false;
    const uint32_t lower = Lower(ptr);
    const size_t a = 1 + (lower >> 25);
    const size_t b = 1 + ((lower >> 18) & 127);
    const size_t c = 1 + ((lower >> 13) & 31);
    const size_t w = 1 + ((lower >> 9) & 15);
    const uint32_t bit = uint32_t(1) << ((lower >> 4) & 31);

    // Create every missing node first, so that a failure leaves the counts untouched.
    uint64_t* root = region->root;
    uint64_t* second = root ? reinterpret_cast<uint64_t*>(root[a]) : nullptr;
    uint64_t* third = second ? reinterpret_cast<uint64_t*>(second[b]) : nullptr;
    uint32_t* leaf = third ? reinterpret_cast<uint32_t*>(third[c]) : nullptr;
    uint64_t* newRoot = root ? nullptr : NewNode<uint64_t>(kUpperNodeWords, nodeBytes);
    uint64_t* newSecond = second ? nullptr : NewNode<uint64_t>(kUpperNodeWords, nodeBytes);
    uint64_t* newThird = third ? nullptr : NewNode<uint64_t>(kThirdNodeWords, nodeBytes);
    uint32_t* newLeaf = leaf ? nullptr : NewNode<uint32_t>(kLeafWords, nodeBytes);
    if ((!root && !newRoot) || (!second && !newSecond) || (!third && !newThird) || (!leaf && !newLeaf))
    {
        // Only nodes just made are released; their bytes leave the bookkeeping again.
        if (newRoot) { free(newRoot); nodeBytes -= int64_t(kUpperNodeWords * 8); }
        if (newSecond) { free(newSecond); nodeBytes -= int64_t(kUpperNodeWords * 8); }
        if (newThird) { free(newThird); nodeBytes -= int64_t(kThirdNodeWords * 8); }
        if (newLeaf) { free(newLeaf); nodeBytes -= int64_t(kLeafWords * 4); }
        return false;
    }
    if (newRoot)
        region->root = root = newRoot;
    if (newSecond)
    {
        root[a] = reinterpret_cast<uint64_t>(second = newSecond);
        ++root[0];
    }
    if (newThird)
    {
        second[b] = reinterpret_cast<uint64_t>(third = newThird);
        ++second[0];
    }
    if (newLeaf)
    {
        third[c] = reinterpret_cast<uint64_t>(leaf = newLeaf);
        ++third[0];
    }
    if ((leaf[w] & bit) == 0)
    {
        leaf[w] |= bit;
        ++leaf[0];
    }
    return true;
}

void DefaultAllocatorPointerMap::Remove(const void* ptr, int64_t& nodeBytes)
{
    Region* region = FindRegion(Upper(ptr), false);
    if (region == nullptr || region->root == nullptr)
        return;
    const uint32_t lower = Lower(ptr);
    const size_t a = 1 + (lower >> 25);
    const size_t b = 1 + ((lower >> 18) & 127);
    const size_t c = 1 + ((lower >> 13) & 31);
    const size_t w = 1 + ((lower >> 9) & 15);
    const uint32_t bit = uint32_t(1) << ((lower >> 4) & 31);

    uint64_t* root = region->root;
    uint64_t* second = reinterpret_cast<uint64_t*>(root[a]);
    uint64_t* third = second ? reinterpret_cast<uint64_t*>(second[b]) : nullptr;
    uint32_t* leaf = third ? reinterpret_cast<uint32_t*>(third[c]) : nullptr;
    if (leaf == nullptr || (leaf[w] & bit) == 0)
        return;
    leaf[w] &= ~bit;
    if (--leaf[0] != 0)
        return;
    free(leaf);
    nodeBytes -= int64_t(kLeafWords * 4);
    third[c] = 0;
    if (--third[0] != 0)
        return;
    free(third);
    nodeBytes -= int64_t(kThirdNodeWords * 8);
    second[b] = 0;
    if (--second[0] != 0)
        return;
    free(second);
    nodeBytes -= int64_t(kUpperNodeWords * 8);
    root[a] = 0;
    if (--root[0] != 0)
        return;
    free(root);
    nodeBytes -= int64_t(kUpperNodeWords * 8);
    region->root = nullptr;
}

bool DefaultAllocatorPointerMap::Contains(const void* ptr)
{
    const Region* region = FindRegion(Upper(ptr), true);
    if (region == nullptr || region->root == nullptr)
        return false;
    const uint32_t lower = Lower(ptr);
    if ((lower & 15) != 0)
        return false;
    const uint64_t* second = reinterpret_cast<const uint64_t*>(region->root[1 + (lower >> 25)]);
    if (second == nullptr)
        return false;
    const uint64_t* third = reinterpret_cast<const uint64_t*>(second[1 + ((lower >> 18) & 127)]);
    if (third == nullptr)
        return false;
    const uint32_t* leaf = reinterpret_cast<const uint32_t*>(third[1 + ((lower >> 13) & 31)]);
    if (leaf == nullptr)
        return false;
    return (leaf[1 + ((lower >> 9) & 15)] >> ((lower >> 4) & 31)) & 1;
}

size_t DefaultAllocatorBlock::Pad(const void* blockStart, size_t alignment)
{
    return (alignment - 1) & (uintptr_t(0) - (uintptr_t(blockStart) + 8));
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
        if (pad >= 5)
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
