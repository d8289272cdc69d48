// Job scratch memory: a lock-free linear allocator over a few large blocks shared by every
// thread. An allocation is one atomic add on the current block; blocks are recycled whole
// once all their allocations are freed. Allocations must be freed within 4 frames.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLifetimeFrames = 4;
    // The header word after the size, from bit 0: the block index, the overflow bit, the
    // distance from the reserved span's start to the pointer, the magic, the frame of the
    // allocation (modulo 16) and its permitted lifetime in frames.
    static constexpr int kBlockIndexBits = 8;
    static constexpr int kDistanceBits = 23;
    static constexpr int kMagicBits = 24;
    static constexpr int kFrameBits = 4;
    static constexpr int kLifetimeBits = 4;
    static constexpr uint64_t kBlockIndexMask = (uint64_t(1) << kBlockIndexBits) - 1;
    static constexpr uint64_t kOverflowBit = uint64_t(1) << kBlockIndexBits;
    static constexpr int kDistanceShift = kBlockIndexBits + 1;
    static constexpr uint64_t kDistanceMask = (uint64_t(1) << kDistanceBits) - 1;
    static constexpr int kMagicShift = kDistanceShift + kDistanceBits;
    static constexpr uint64_t kMagicMask = (uint64_t(1) << kMagicBits) - 1;
    static constexpr int kFrameShift = kMagicShift + kMagicBits;
    static constexpr uint32_t kFrameMask = (1u << kFrameBits) - 1; // frames are counted modulo 16
    static constexpr int kLifetimeShift = kFrameShift + kFrameBits;
    static constexpr uint32_t kLifetimeMask = (1u << kLifetimeBits) - 1;
    static_assert(kLifetimeShift + kLifetimeBits == 64, "the header fields fill one word");
    static constexpr uint64_t kLiveMagic = 0xD06F0D;
    static constexpr uint64_t kFreedMagic = 0xCDCDCD;
    // Threads that count live allocations per frame without locked instructions.
    static constexpr uint32_t kFrameCounterSlots = 32;

    ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlocks, bool leakChecks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    KESTU_ALLOCATOR_OVERRIDES
    bool TryDeallocate(void* ptr) override;
    // Bytes in use in blocks with live allocations (wasted bytes excluded).
    size_t GetAllocatedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    virtual void* AllocateOverflow(size_t size);
    virtual void DeallocateOverflow(void* ptr);
    virtual bool IsOverflowAllocation(const void* ptr) const;

    // The header word after the size: block index, overflow bit, distance, magic, frame, lifetime.
    static uint64_t GetHeaderWord(const void* ptr) { return static_cast<const uint64_t*>(ptr)[-1]; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    int64_t GetBlockCount() const { return m_BlockCount.load(); }
    int64_t GetCurrentBlockIndex() const { return m_CurrentBlock.load(); }

private:
    // One cache line each: the current block's word is the allocator's one contended spot.
    struct alignas(64) Block
    {
        std::atomic<char*> memory;
        std::atomic<uint32_t> capacity;
        std::atomic<uint32_t> wasted;
        // used bytes (low 32 bits) and live allocation count (high 32 bits), added to at once
        std::atomic<uint64_t> usedAndCount;
    };
    static constexpr int kCountShift = 32;
    static constexpr uint64_t kCountOne = uint64_t(1) << kCountShift;
    static constexpr uint64_t kUsedMask = kCountOne - 1;
    static uint64_t LiveCountOf(uint64_t usedAndCount) { return usedAndCount >> kCountShift; }
    static uint64_t UsedBytesOf(uint64_t usedAndCount) { return usedAndCount & kUsedMask; }

    bool AcquireBlock(size_t size);
    // Makes an empty block current again with its used and wasted bytes cleared; false when
    // an allocation raced in meanwhile.
    bool ResetEmptyBlock(int64_t index);

    Block* m_Blocks;
    std::atomic<int64_t> m_CurrentBlock;
    std::atomic<int64_t> m_BlockCount;
    std::atomic<int64_t> m_OverflowCount;
    uint32_t m_BlockSize;
    uint32_t m_MaxRequestFromBlocks;
    uint32_t m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_Frame;
    bool m_LeakChecks;
    // Live allocations per frame modulo 16, one cache line of counters per thread: a thread
    // that holds one of the process-wide counter slots is the only writer of that line in
    // every instance and updates it without a locked instruction; threads beyond the slots
    // share the last line and add to it atomically. A block may be freed on another thread
    // than the one that made it, so a single line can wrap below zero; the sum over all lines
    // is the count.
    struct alignas(64) FrameCounters
    {
        std::atomic<uint32_t> live[kFrameMask + 1];
    };
    void CountInFrame(uint32_t frame, uint32_t delta);
    uint32_t LiveInFrame(uint32_t frame) const;
    FrameCounters m_LiveByFrame[kFrameCounterSlots + 1];
};
