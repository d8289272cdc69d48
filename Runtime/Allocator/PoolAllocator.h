// Fixed-size blocks carved from large chunks, with an intrusive free list: allocation and
// release are a pointer pop and push. A pool belongs to one owner, which serialises access.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class PoolAllocator
{
public:
    // blockSize is raised to 8 (a free block holds the next-free link); bytesPerChunk is rounded
    // up to a multiple of 4096 and to at least one block. No chunk is taken before the first
    // allocation. threadSafe is the caller's request; pools never lock (the owner serialises
    // access). The name (cut to 63 bytes) is kept for the pool list's reports.
    PoolAllocator(MemLabelId label, bool threadSafe, const char* name, uint32_t blockSize, uint32_t bytesPerChunk, uint32_t chunkAlignment = 16);
    ~PoolAllocator();
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    // A block, or null (logged) when size exceeds the block size or no chunk could be added.
    void* Allocate(size_t size);
    void* AllocateBlock() { return Allocate(m_BlockSize); }
    // Null is ignored.
    void Deallocate(void* block);
    // Frees every chunk; the next allocation takes a fresh one.
    void FreeAllChunks();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    MemLabelId GetLabel() const { return m_Label; }
    const char* GetName() const { return m_Name; }

private:
    bool AddChunk();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    void* m_FreeHead;
    bool m_Enabled;
    uint32_t m_ChunkAlignment;
    MemLabelId m_Label;
    char m_Name[64];
};

// The process-wide list of pools (label PoolAlloc), kept for diagnosis. A destroyed pool
// leaves the list by itself.
void RegisterPoolAllocator(PoolAllocator* pool);
size_t GetRegisteredPoolAllocatorCount();
PoolAllocator* GetRegisteredPoolAllocator(size_t index);
