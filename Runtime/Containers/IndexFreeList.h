// IndexFreeList: hands out small integer handles. Each entry packs an 8-bit version (top byte)
// and a 24-bit index; a handed-out entry holds its own index, a free entry the next free one.
// Entry 0 is reserved and never handed out, so index 0 means "none".
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class IndexFreeList
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kVersionShift = 24;
    // Index kIndexMask would make the next-free link of its predecessor ambiguous.
    static constexpr uint32_t kMaxEntries = kIndexMask;
    static constexpr uint32_t kClearedHead = 0xFFFFFFFF;

    explicit IndexFreeList(MemLabelId label);

    // Handle: the index with the entry's new version in the top byte; 0 when all 24-bit
    // indices are in use.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    void Release(uint32_t index);
    // Tears the list down; it only hands out indices again after a fresh start.
    void Clear();

    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }

private:
    void Reset();

    dynamic_array<uint32_t> m_Entries;
    uint32_t m_FreeHead;
};
