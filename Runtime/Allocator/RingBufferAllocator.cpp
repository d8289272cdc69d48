#include "Runtime/Allocator/RingBufferAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr size_t kBufferAlignment = 16;
}

RingBufferAllocator::RingBufferAllocator(size_t capacity, MemLabelId label)
    : m_Newest(nullptr), m_Oldest(nullptr), m_Buffer(nullptr), m_Capacity(0), m_Label(label)
{
    if (capacity > UINT32_MAX - 3)
        capacity = UINT32_MAX & ~uint32_t(3);
    m_Capacity = uint32_t((capacity + 3) & ~size_t(3));
    m_Buffer = static_cast<uint8_t*>(AllocateMemory(m_Capacity, m_Label, kBufferAlignment, __FILE__, __LINE__));
}

RingBufferAllocator::~RingBufferAllocator()
{
    m_Newest = nullptr;
    m_Oldest = nullptr;
    FreeMemory(m_Buffer, m_Label);
}

void RingBufferAllocator::Reclaim()
{
    while (m_Oldest != nullptr && m_Oldest->freed)
    {
        if (m_Oldest == m_Newest)
        {
            m_Oldest = nullptr;
            m_Newest = nullptr;
            return;
        }
        m_Oldest = m_Oldest->wrap ? reinterpret_cast<BlockHeader*>(m_Buffer)
                                  : reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(m_Oldest) + m_Oldest->size);
    }
}

bool RingBufferAllocator::IsEmpty()
{
    Reclaim();
    return m_Oldest == nullptr;
}

void* RingBufferAllocator::Allocate(size_t size)
{
    Reclaim();
    if (m_Buffer == nullptr || size > m_Capacity)
        return nullptr;
    const uint32_t needed = uint32_t((size + kHeaderSize + 3) & ~size_t(3));
    uint32_t offset;
    if (m_Oldest == nullptr)
    {
        if (m_Capacity < needed)
            return nullptr;
        offset = 0;
    }
    else
    {
        const uint32_t end = OffsetOf(m_Newest) + m_Newest->size;
        const uint32_t tail = OffsetOf(m_Oldest);
        if (m_Newest < m_Oldest)
        {
            // Live blocks wrap: the only room is between the newest and the oldest.
            if (tail - end < needed)
                return nullptr;
            offset = end;
        }
        else if (m_Capacity - end >= needed)
            offset = end;
        else if (tail >= needed)
            offset = 0;
        else
            return nullptr;
    }

    BlockHeader* block = reinterpret_cast<BlockHeader*>(m_Buffer + offset);
    block->magic = kBlockMagic;
    block->freed = 0;
    block->wrap = 0;
    block->size = needed;
    if (m_Newest != nullptr)
        m_Newest->wrap = offset == 0 ? 1 : 0;
    else
        m_Oldest = block;
    m_Newest = block;
    return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
}

void RingBufferAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_Buffer);
    BlockHeader* block = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(ptr) - kHeaderSize);
    if (m_Buffer == nullptr || address < start + kHeaderSize || address > start + m_Capacity
        || ((address - start) & 3) != 0 || block->magic != kBlockMagic)
    {
        ErrorString("RingBufferAllocator: freeing a block that this buffer did not hand out");
        return;
    }
    block->freed = 1;
}
