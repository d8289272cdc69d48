// Scratch memory of the Metal device: memory the CPU writes every frame (dynamic geometry,
// contents of dynamic buffers) handed out from large Metal buffers ("blocks"). A block serves one
// frame, is stamped with its frame number, then waits in a free queue until the GPU has completed
// a later frame (its stamp is below the completed-frame counter) before it is reused. The pool
// grows on demand, keeps about three frames' worth of blocks (three times the average a frame
// acquires) and frees idle blocks slowly: at most a third of them every 60 frames.
//
// Frame numbers are the process state's frame counter and completed-frame counter
// (GetMetalProcessState). Each scratch buffer serialises its allocations, trimming and alias
// queue on its own mutex; the rest runs on the device's owning thread.
#pragma once
#include <cstdint>
#include <deque>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Threads/Mutex.h"

// The kinds of scratch buffer.
enum MetalScratchKind : int32_t
{
    kMetalScratchGeneral = 0,
    kMetalScratchBufferOwned = 1,
    kMetalScratchCompute = 4,
    // GPU-private, from a heap when the device has heaps.
    kMetalScratchPrivate = 5,
    // Write-combined CPU memory.
    kMetalScratchWriteCombined = 6,
};

// What an allocation reports: the Metal buffer (a strong reference of the record), its storage
// mode, the CPU address of its contents (null for private storage), the allocation's offset and
// size inside it, and the frame number of its last use.
struct MetalScratchAllocation
{
    MetalScratchAllocation() = default;
    MetalScratchAllocation(const MetalScratchAllocation& other);
    MetalScratchAllocation& operator=(const MetalScratchAllocation& other);
    ~MetalScratchAllocation();
    // Releases the buffer and zeroes every field.
    void Reset();

    void* buffer = nullptr;
    uint64_t storageMode = 0;
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t frame = 0;
};

// One block: its scratch buffer's kind, the Metal buffer (strong), the frame stamp, the bytes used,
// the capacity (the buffer's length; 0 when Metal made no buffer) and the contents' address.
struct ScratchBlockMetal
{
    int32_t kind = 0;
    void* buffer = nullptr;
    uint32_t stamp = 0;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* contents = nullptr;
};

// The heap private blocks come from, and its fence (both strong).
struct ScratchHeapMetal
{
    void* fence = nullptr;
    void* heap = nullptr;
};

typedef std::deque<ScratchBlockMetal*, StlLabelAllocator<ScratchBlockMetal*, MemLabelIdentifier::GfxDevice>> ScratchBlockQueueMetal;
typedef std::deque<void*, StlLabelAllocator<void*, MemLabelIdentifier::GfxDevice>> ScratchAliasQueueMetal;

// Frees a block: its buffer released, the record freed (GfxDevice).
void FreeScratchBlockMetal(ScratchBlockMetal* block);

class MetalScratchBuffer
{
public:
    // Blocks of at least blockSize bytes; at most maxFreeBlocks wait in the free queue, and
    // trimming keeps minKeptBlocks. The heap size starts as the block size.
    MetalScratchBuffer(int32_t kind, uint32_t blockSize, uint32_t maxFreeBlocks, uint32_t minKeptBlocks);
    // Resets (a block still in flight goes to the device's retired-block queue).
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // Frees the free queue's blocks, empties the alias queue, frees the current block when the
    // GPU is done with it (else retires it), releases the heap.
    void Reset();
    // Gives the block a new buffer for a request of n bytes (the block size, or the next power of
    // two at or above n when n is larger), releasing its old one; labelled "ScratchBuffer%d_%i".
    void Grow(ScratchBlockMetal& block, uint32_t n);
    void SetHeapSize(uint32_t size) { m_HeapSize = size; }

    int32_t GetKind() const { return m_Kind; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetKeepLimit() const { return m_KeepLimit; }
    uint32_t GetHeapSize() const { return m_HeapSize; }
    const ScratchBlockMetal* GetCurrentBlock() const { return m_Current; }
    const ScratchBlockQueueMetal& GetFreeQueue() const { return m_FreeQueue; }
    const ScratchHeapMetal* GetHeap() const { return m_Heap; }
    size_t GetAliasQueueLength() const { return m_AliasQueue.size(); }

private:
    friend void* AllocateScratchMetal(MetalScratchBuffer& scratch, uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment);
    friend void AdvanceScratchFrameMetal(MetalScratchBuffer& scratch);
    friend bool ReleaseScratchHeapBufferMetal(MetalScratchBuffer& scratch, const MetalScratchAllocation& allocation);

    // A block for a request of n bytes becomes current (used 0, stamped with the frame).
    void AcquireBlock(uint32_t n);
    void Trim();

    int32_t m_Kind;
    int32_t m_BufferCounter = -1;
    uint32_t m_LastAdvancedFrame = 0xFFFFFFFFu;
    uint32_t m_BlockSize;
    uint32_t m_MaxFreeBlocks;
    uint32_t m_MinKeptBlocks;
    uint32_t m_KeepLimit = 0;
    uint32_t m_FramesCounted = 0;
    uint32_t m_BlocksCounted = 0;
    uint32_t m_BlocksThisFrame = 0;
    uint32_t m_AverageBlocks = 0;
    double m_WindowStart = 0.0;
    uint32_t m_TrimLimit = 0;
    uint32_t m_TrimFrameCounter = 0;
    ScratchBlockMetal* m_Current = nullptr;
    ScratchBlockQueueMetal m_FreeQueue;
    ScratchHeapMetal* m_Heap = nullptr;
    uint32_t m_HeapSize;
    ScratchAliasQueueMetal m_AliasQueue;
    Mutex m_Mutex;
};

// Takes size bytes at an offset rounded up to the alignment (none for 0) from the current block,
// or from a newly acquired one when the block is of an earlier frame or too full. The record, when
// given, receives the allocation. Returns the CPU address (null for private storage and when no
// block can hold the request).
void* AllocateScratchMetal(MetalScratchBuffer& scratch, uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment);
// Once per frame number: the statistics window (10 seconds), the keep limit from the frame's
// blocks, trimming every 60th advance, and the alias queue's buffers made aliasable.
void AdvanceScratchFrameMetal(MetalScratchBuffer& scratch);
// With heaps: a heap buffer not queued yet joins the alias queue (retained). Whether the
// allocation's buffer came from a heap.
bool ReleaseScratchHeapBufferMetal(MetalScratchBuffer& scratch, const MetalScratchAllocation& allocation);
// When forced, or on every tenth frame number: frees the queue's blocks (forced: all of them,
// else those the GPU is done with).
void ReleaseRetiredScratchBlocksMetal(ScratchBlockQueueMetal& queue, bool force);

class BufferMetal;

// The dynamic-geometry buffer's memory: each fresh region is taken (alignment 64) from the
// device's general scratch buffer and becomes the buffer's current allocation.
class MetalDynamicVBOScratchMemory : public GfxScratchMemory
{
public:
    explicit MetalDynamicVBOScratchMemory(MetalScratchBuffer& scratch) : m_Scratch(&scratch) {}
    ~MetalDynamicVBOScratchMemory() override;
    // The buffer must be the device's BufferMetal; a size past 32 bits is refused.
    void MapFreshRegion(GfxBuffer* buffer, uint64_t size) override;

    const MetalScratchAllocation& GetAllocation() const { return m_Allocation; }
    uint64_t GetRequestedSize() const { return m_Size; }

private:
    MetalScratchBuffer* m_Scratch;
    MetalScratchAllocation m_Allocation;
    // The reference handed to the buffer with the last region.
    void* m_HandedOut = nullptr;
    uint64_t m_Size = 0;
};
