#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Utilities/BitUtility.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace sorvel::memory
{
namespace
{
// Alignment 0 means none; anything else must be a power of two.
inline size_t UsableAlignment(size_t alignment)
{
    AssertMsg((alignment & (alignment - 1)) == 0, "animation allocator: the alignment is not a power of two");
    return alignment != 0 ? alignment : 1;
}

}

void* HeapAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, m_Label, UsableAlignment(alignment), __FILE__, __LINE__);
}

void HeapAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeMemory(pointer, m_Label);
}

InPlaceAllocator::InPlaceAllocator(void* block, size_t size)
    : m_Cursor(reinterpret_cast<uintptr_t>(block))
    , m_Start(reinterpret_cast<uintptr_t>(block))
    , m_Size(size)
{
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t end = m_Start + m_Size;
    const uintptr_t address = RoundUpToAlignment(m_Cursor, UsableAlignment(alignment));
    if (address < m_Cursor || address > end || size > end - address)
        return nullptr;
    m_Cursor = address + size;
    return reinterpret_cast<void*>(address);
}

ChainedAllocator::ChainedAllocator(size_t blockSize, MemLabelId label)
    : m_First(nullptr)
    , m_Current(nullptr)
    , m_Cursor(0)
    , m_BlockSize(blockSize)
    , m_TotalCapacity(0)
    , m_CapacityLimit(0)
    , m_LimitReported(false)
    , m_Label(label)
{
}

void ChainedAllocator::SetCapacityLimit(size_t limit)
{
    m_CapacityLimit = limit;
    m_LimitReported = false;
}

ChainedAllocator::~ChainedAllocator()
{
    ChainedAllocator::Reset();
}

size_t ChainedAllocator::BlockAllocationSize(size_t capacity, size_t alignment)
{
    const size_t header = sizeof(Block);
    if (alignment <= 16)
    {
        // Blocks are 16-aligned engine allocations: with the header's 24 bytes this keeps the
        // data area 16-aligned (capacity + 32 for a capacity that is a multiple of 16).
        const size_t a = 16;
        return capacity + ((a - 1) & ~size_t(23)) + ((a - 1) & (size_t(0) - capacity)) + header;
    }
    // A larger alignment (value arrays ask for 64) may put the data area up to alignment - 1
    // bytes past the header.
    return capacity + (alignment - 1) + header;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = UsableAlignment(alignment);
    if (m_First == nullptr && !AllocateBlock(size, alignment))
        return nullptr;
    uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->data) + m_Current->capacity;
    uintptr_t address = RoundUpToAlignment(m_Cursor, alignment);
    if (address > end || size > end - address)
    {
        if (!AllocateBlock(size, alignment))
            return nullptr;
        address = RoundUpToAlignment(m_Cursor, alignment);
    }
    m_Cursor = address + size;
    return reinterpret_cast<void*>(address);
}

bool ChainedAllocator::AllocateBlock(size_t& size, size_t& alignment)
{
    return AddBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
}

void ChainedAllocator::Reserve(size_t n)
{
    if (n != 0)
        AddBlock(n, 16);
}

bool ChainedAllocator::AddBlock(size_t capacity, size_t alignment)
{
    const size_t usable = UsableAlignment(alignment);
    if (capacity > SIZE_MAX / 2 || usable > SIZE_MAX / 4)
    {
        ErrorString("animation allocator: a block of this size cannot be allocated");
        return false;
    }
    if (m_CapacityLimit != 0 && (capacity > m_CapacityLimit || m_TotalCapacity > m_CapacityLimit - capacity))
    {
        if (!m_LimitReported)
            ErrorString("animation allocator: the data asks for more memory than its size allows");
        m_LimitReported = true;
        return false;
    }
    void* memory = AllocateMemory(BlockAllocationSize(capacity, usable), m_Label, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    Block* block = new (memory) Block{nullptr, nullptr, capacity};
    block->data = reinterpret_cast<uint8_t*>(RoundUpToAlignment(reinterpret_cast<uintptr_t>(memory) + sizeof(Block), usable));
    if (m_Current != nullptr)
        m_Current->next = block;
    else
        m_First = block;
    m_Current = block;
    m_Cursor = reinterpret_cast<uintptr_t>(block->data);
    m_TotalCapacity += capacity;
    return true;
}

void ChainedAllocator::Reset()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        Block* next = block->next;
        FreeMemory(block, m_Label);
        block = next;
    }
    m_First = nullptr;
    m_Current = nullptr;
    m_Cursor = 0;
    m_TotalCapacity = 0;
}
} // namespace sorvel::memory
