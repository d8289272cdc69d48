// Variable-size blocks in one circular buffer: freed in any order, reclaimed in allocation
// order. Each block starts with an 8-byte header; callers get the bytes after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class RingBufferAllocator
{
public:
    static constexpr uint16_t kBlockMagic = 0xABCD;
    static constexpr size_t kHeaderSize = 8;

    // capacity is rounded up to a multiple of 4; the buffer is aligned to 16.
    RingBufferAllocator(size_t capacity, MemLabelId label);
    ~RingBufferAllocator();
    RingBufferAllocator(const RingBufferAllocator&) = delete;
    RingBufferAllocator& operator=(const RingBufferAllocator&) = delete;

    // size bytes, or null when the buffer has no room for them now.
    void* Allocate(size_t size);
    // Marks the block freed; its room returns once every older block is freed too. Null is
    // ignored; a pointer this buffer did not hand out is reported and ignored.
    void Free(void* ptr);
    bool IsEmpty();

    uint32_t GetCapacity() const { return m_Capacity; }

private:
    struct BlockHeader
    {
        uint16_t magic;
        uint8_t freed;
        uint8_t wrap; // the next block in allocation order lies at the buffer start
        uint32_t size; // header included, a multiple of 4
    };
    static_assert(sizeof(BlockHeader) == kHeaderSize, "block header is 8 bytes");

    void Reclaim();
    uint32_t OffsetOf(const BlockHeader* block) const { return uint32_t(reinterpret_cast<const uint8_t*>(block) - m_Buffer); }

    BlockHeader* m_Newest; // null when empty
    BlockHeader* m_Oldest; // null when empty
    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    MemLabelId m_Label;
};
