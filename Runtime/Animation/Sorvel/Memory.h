// The four allocators of the animation runtime's records (RuntimeBaseAllocator): the engine heap
// under a label, a caller's block carved from its start, and chains of blocks released at once.
// None is thread safe: each belongs to one object and the thread working on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/RuntimeBaseAllocator.h"

namespace sorvel::memory
{
// Engine allocations with the label; a failure is the engine's out-of-memory report.
class HeapAllocator : public RuntimeBaseAllocator
{
public:
    explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
};

// Carves requests from the start of a block the caller owns; nothing is given back one by one.
class InPlaceAllocator : public RuntimeBaseAllocator
{
public:
    InPlaceAllocator(void* block, size_t size);
    // Null, cursor unchanged, when the request does not fit before the block's end.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Bytes used so far, alignment padding included.
    size_t GetUsedSize() const { return size_t(m_Cursor - m_Start); }

private:
    uintptr_t m_Cursor;
    uintptr_t m_Start;
    size_t m_Size;
};

// Serves requests from a chain of engine blocks of at least blockSize bytes each (a larger
// request opens a block of its own size), freed all together by Reset or destruction.
class ChainedAllocator : public RuntimeBaseAllocator
{
public:
    ChainedAllocator(size_t blockSize, MemLabelId label);
    virtual ~ChainedAllocator();
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Frees every block; the next request opens a new chain.
    virtual void Reset();
    // Adds a block that holds size bytes at alignment; false when the engine gave nothing or the
    // limit would be passed.
    virtual bool AllocateBlock(size_t& size, size_t& alignment);
    // Opens a block of exactly n bytes (16-aligned) after the current one, so that what follows
    // (a stored run-time form and its arrays) fits in one block; nothing for 0, and nothing
    // changes when the engine gives no memory or the limit would be passed.
    void Reserve(size_t n);
    // The most the blocks may hold together (0: no limit). Reading untrusted data sets one, so
    // that what a file can make the allocator take stays in proportion to its size; the first
    // refusal is logged.
    void SetCapacityLimit(size_t limit);
    // What the blocks hold together.
    size_t GetTotalCapacity() const { return m_TotalCapacity; }

    // Each block is one engine allocation starting with this header.
    struct Block
    {
        Block* next;
        uint8_t* data;
        size_t capacity;
    };
    const Block* GetFirstBlock() const { return m_First; }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelId GetLabel() const { return m_Label; }
    // The engine allocation that holds a block whose data area takes capacity bytes at alignment.
    static size_t BlockAllocationSize(size_t capacity, size_t alignment);

private:
    bool AddBlock(size_t capacity, size_t alignment);

    Block* m_First;
    Block* m_Current;
    uintptr_t m_Cursor;
    size_t m_BlockSize;
    size_t m_TotalCapacity;
    size_t m_CapacityLimit;
    bool m_LimitReported;
    MemLabelId m_Label;
};

// The allocator every animation playable owns: block size 0, so each block is sized by the
// request that opens it.
class BlockAllocator : public ChainedAllocator
{
public:
    explicit BlockAllocator(MemLabelId label) : ChainedAllocator(0, label) {}
};
} // namespace sorvel::memory
