#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

#if defined(TLA_DEBUG_STACK_LEAK)
#include <execinfo.h>
#include <unistd.h>
#endif

namespace
{
constexpr uint64_t kClosedUsed = 0x7FFFFFFF; // added to a block's used bytes while its memory is swapped
// The distance in the header is below alignment + 16.
constexpr size_t kMaxAlignment = size_t(1) << (ThreadsafeLinearAllocator::kDistanceBits - 1);
constexpr int32_t kLeakWarningMode = kLogModeNoStacktrace | kLogModeScriptingWarning;

const char kDebugStackLeakLine[] =
    "Internal: build with TLA_DEBUG_STACK_LEAK defined to print the call stacks of the allocations that leaked";

// Frame counter slots: a thread claims a free slot on its first allocation or free and gives
// it back when it ends (the key's destructor); the next owner carries on with the counts in it.
constexpr uint32_t kNoSlot = ~uint32_t(0);
constexpr uint32_t kSlotCount = ThreadsafeLinearAllocator::kFrameCounterSlots;
std::atomic<bool> s_SlotTaken[kSlotCount];
__thread uint32_t t_FrameCounterSlot = kNoSlot;
pthread_key_t s_SlotKey;
bool s_SlotKeyCreated = false;
pthread_once_t s_SlotKeyOnce = PTHREAD_ONCE_INIT;

void ReleaseFrameCounterSlot(void* value)
{
    const uint32_t slot = uint32_t(reinterpret_cast<uintptr_t>(value)) - 1;
    t_FrameCounterSlot = kNoSlot;
    if (slot < kSlotCount)
        s_SlotTaken[slot].store(false, std::memory_order_release);
}

void CreateSlotKey() { s_SlotKeyCreated = pthread_key_create(&s_SlotKey, &ReleaseFrameCounterSlot) == 0; }

__attribute__((noinline)) uint32_t ClaimFrameCounterSlot()
{
    pthread_once(&s_SlotKeyOnce, CreateSlotKey);
    uint32_t slot = kSlotCount; // the shared line, when no slot is free or none can be given back
    for (uint32_t i = 0; s_SlotKeyCreated && i < kSlotCount; ++i)
    {
        bool expected = false;
        if (!s_SlotTaken[i].load(std::memory_order_relaxed) && s_SlotTaken[i].compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        {
            if (pthread_setspecific(s_SlotKey, reinterpret_cast<void*>(uintptr_t(i) + 1)) != 0)
            {
                s_SlotTaken[i].store(false, std::memory_order_release);
                break;
            }
            slot = i;
            break;
        }
    }
    t_FrameCounterSlot = slot;
    return slot;
}

typedef ThreadsafeLinearAllocator TLA;
inline uint64_t Magic(uint64_t word) { return (word >> TLA::kMagicShift) & TLA::kMagicMask; }
inline uint32_t FrameOf(uint64_t word) { return uint32_t(word >> TLA::kFrameShift) & TLA::kFrameMask; }
inline uint32_t LifetimeOf(uint64_t word) { return uint32_t(word >> TLA::kLifetimeShift) & TLA::kLifetimeMask; }
inline size_t DistanceOf(uint64_t word) { return size_t(word >> TLA::kDistanceShift) & TLA::kDistanceMask; }
inline int64_t BlockIndexOf(uint64_t word) { return int64_t(word & TLA::kBlockIndexMask); }

// The header word before a pointer that may not be ours (0 when it cannot be read).
__attribute__((no_sanitize_address, no_sanitize_thread)) uint64_t ReadHeaderWord(const void* ptr)
{
    const uintptr_t address = uintptr_t(ptr);
    if (address % 16 != 0)
        return 0;
    uint64_t word = 0;
    if ((address & 4095) >= sizeof(word))
        word = *reinterpret_cast<const volatile uint64_t*>(address - sizeof(word));
    else if (!ReadMemoryWithoutFault(reinterpret_cast<const void*>(address - sizeof(word)), &word, sizeof(word)))
        word = 0;
    return word;
}

#if defined(TLA_DEBUG_STACK_LEAK)
// Call stacks of live allocations, for the leak warnings.
struct StackRecord
{
    const void* ptr;
    const ThreadsafeLinearAllocator* owner;
    uint32_t frame;
    int depth;
    void* stack[16];
};
constexpr size_t kMaxStackRecords = 4096;
StackRecord s_StackRecords[kMaxStackRecords];
Mutex s_StackRecordMutex;

void RecordStack(const ThreadsafeLinearAllocator* owner, const void* ptr, uint32_t frame)
{
    MutexLockScope lock(s_StackRecordMutex);
    for (StackRecord& record : s_StackRecords)
    {
        if (record.ptr == nullptr)
        {
            record.ptr = ptr;
            record.owner = owner;
            record.frame = frame;
            record.depth = backtrace(record.stack, 16);
            return;
        }
    }
}

void ForgetStack(const void* ptr)
{
    MutexLockScope lock(s_StackRecordMutex);
    for (StackRecord& record : s_StackRecords)
    {
        if (record.ptr == ptr)
            record.ptr = nullptr;
    }
}

void PrintLeakedStacks(const ThreadsafeLinearAllocator* owner, uint32_t olderThan)
{
    MutexLockScope lock(s_StackRecordMutex);
    for (const StackRecord& record : s_StackRecords)
    {
        if (record.ptr != nullptr && record.owner == owner && record.frame <= olderThan)
        {
            DebugStringToFileFormat(kLeakWarningMode, __FILE__, __LINE__, 0, "Leaked allocation %p made in frame %u:", record.ptr, record.frame);
            backtrace_symbols_fd(const_cast<void* const*>(record.stack), record.depth, STDOUT_FILENO);
        }
    }
}
#endif
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlocks, bool leakChecks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxRequestFromBlocks(blockSize * 8)
    , m_MaxBlocks(maxBlocks < 64 ? maxBlocks : 64)
    , m_Frame(0)
    , m_LeakChecks(leakChecks)
    , m_LiveByFrame{}
{
    void* table = nullptr;
    if (posix_memalign(&table, alignof(Block), m_MaxBlocks * sizeof(Block)) != 0)
        table = nullptr;
    m_Blocks = static_cast<Block*>(table);
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (uint32_t i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{};
    MutexLockScope lock(m_Mutex);
    AcquireBlock(0);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    MutexLockScope lock(m_Mutex);
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
        free(m_Blocks[i].memory.load());
    free(m_Blocks);
    m_Blocks = nullptr;
    m_BlockCount.store(0);
    m_CurrentBlock.store(-1);
}

void ThreadsafeLinearAllocator::CountInFrame(uint32_t frame, uint32_t delta)
{
    uint32_t slot = t_FrameCounterSlot;
    if (__builtin_expect(slot == kNoSlot, 0))
        slot = ClaimFrameCounterSlot();
    std::atomic<uint32_t>& counter = m_LiveByFrame[slot].live[frame];
    if (slot < kSlotCount)
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    else
        counter.fetch_add(delta, std::memory_order_relaxed);
}

uint32_t ThreadsafeLinearAllocator::LiveInFrame(uint32_t frame) const
{
    uint32_t total = 0; // wraps: one line may be below zero, the sum is not
    for (const FrameCounters& counters : m_LiveByFrame)
        total += counters.live[frame & kFrameMask].load(std::memory_order_relaxed);
    return total;
}

bool ThreadsafeLinearAllocator::ResetEmptyBlock(int64_t index)
{
    Block& block = m_Blocks[index];
    uint64_t word = block.usedAndCount.load();
    if (LiveCountOf(word) != 0 || !block.usedAndCount.compare_exchange_strong(word, 0))
        return false;
    block.wasted.store(0);
    return true;
}

bool ThreadsafeLinearAllocator::AcquireBlock(size_t size)
{
    const int64_t current = m_CurrentBlock.load();
    const int64_t count = m_BlockCount.load();
    int64_t smallestEmpty = -1;
    for (int64_t i = 0; i < count; ++i)
    {
        if (i == current || LiveCountOf(m_Blocks[i].usedAndCount.load()) != 0)
            continue;
        if (m_Blocks[i].capacity.load() >= size)
        {
            if (!ResetEmptyBlock(i))
                continue;
            m_CurrentBlock.store(i);
            return true;
        }
        if (smallestEmpty < 0 || m_Blocks[i].capacity.load() < m_Blocks[smallestEmpty].capacity.load())
            smallestEmpty = i;
    }

    size_t newSize = m_BlockSize;
    if (size > m_BlockSize)
        newSize = size_t(m_BlockSize) * ((size + m_BlockSize - 1) / m_BlockSize);
    if (count < int64_t(m_MaxBlocks))
    {
        char* memory = static_cast<char*>(malloc(newSize));
        if (memory == nullptr)
            return false;
        Block& block = m_Blocks[count];
        block.memory.store(memory);
        block.capacity.store(uint32_t(newSize));
        block.wasted.store(0);
        block.usedAndCount.store(0);
        AdjustReserved(int64_t(newSize));
        m_BlockCount.store(count + 1);
        m_CurrentBlock.store(count);
        return true;
    }
    if (smallestEmpty < 0 || m_Blocks[smallestEmpty].capacity.load() >= m_MaxRequestFromBlocks)
        return false;

    // Swap the empty block's memory for a larger one. While it is swapped the block looks
    // full, so a thread that still adds to it (it read the index earlier) backs out.
    Block& block = m_Blocks[smallestEmpty];
    uint64_t word = block.usedAndCount.load();
    if (LiveCountOf(word) != 0 || !block.usedAndCount.compare_exchange_strong(word, word + kClosedUsed))
        return false;
    char* memory = static_cast<char*>(malloc(newSize));
    if (memory == nullptr)
    {
        block.usedAndCount.fetch_sub(kClosedUsed);
        return false;
    }
    const uint32_t oldCapacity = block.capacity.load();
    free(block.memory.load());
    block.memory.store(memory);
    block.capacity.store(uint32_t(newSize));
    block.wasted.store(0);
    AdjustReserved(int64_t(newSize) - int64_t(oldCapacity));
    block.usedAndCount.fetch_sub(word + kClosedUsed); // keeps whatever backing-out threads added
    m_CurrentBlock.store(smallestEmpty);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    if (alignment > kMaxAlignment || size > ~size_t(0) - alignment - 15)
        return nullptr;
    const size_t reserve = size + alignment + 15;

    char* span = nullptr;
    int64_t index = -1;
    while (reserve <= m_MaxRequestFromBlocks)
    {
        index = m_CurrentBlock.load();
        if (index < 0)
            break;
        Block& block = m_Blocks[index];
        const uint64_t old = block.usedAndCount.fetch_add(kCountOne | reserve);
        const uint64_t oldUsed = UsedBytesOf(old);
        if (oldUsed + reserve <= block.capacity.load())
        {
            span = block.memory.load() + oldUsed;
            break;
        }
        // Full: take the add back, or count it as wasted when others added meanwhile.
        MutexLockScope lock(m_Mutex);
        uint64_t mine = old + (kCountOne | reserve);
        if (!block.usedAndCount.compare_exchange_strong(mine, old))
        {
            block.usedAndCount.fetch_sub(kCountOne);
            block.wasted.fetch_add(uint32_t(reserve));
        }
        if (m_CurrentBlock.load() == index && !AcquireBlock(reserve))
        {
            int64_t expected = index;
            m_CurrentBlock.compare_exchange_strong(expected, -1);
            index = -1;
            break;
        }
    }

    uint64_t location;
    if (span != nullptr)
        location = uint64_t(index);
    else
    {
        m_OverflowCount.fetch_add(1);
        span = static_cast<char*>(AllocateOverflow(reserve));
        if (span == nullptr)
        {
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        location = kOverflowBit;
    }

    char* ptr = reinterpret_cast<char*>((uintptr_t(span) + alignment + 15) & ~uintptr_t(alignment - 1));
    const uint32_t frame = m_Frame.load(std::memory_order_relaxed) & kFrameMask;
    // Counted before the header is written: the header may share a cache line with another
    // thread's allocation, and a locked add (on the shared counter line) after that store
    // would wait for the line.
    CountInFrame(frame, 1);
    uint64_t* header = reinterpret_cast<uint64_t*>(ptr) - 2;
    header[0] = size;
    header[1] = location | (uint64_t(ptr - span) << kDistanceShift) | (kLiveMagic << kMagicShift) | (uint64_t(frame) << kFrameShift) |
                (uint64_t(kLifetimeFrames) << kLifetimeShift);
#if defined(TLA_DEBUG_STACK_LEAK)
    RecordStack(this, ptr, m_Frame.load());
#endif
    return ptr;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    uint64_t* header = static_cast<uint64_t*>(ptr) - 2;
    const uint64_t word = header[1];
    if (Magic(word) != kLiveMagic)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    const uint32_t frame = FrameOf(word);
    if (m_LeakChecks)
    {
        const uint32_t lifetime = LifetimeOf(word);
        uint32_t now = m_Frame.load(std::memory_order_relaxed) & kFrameMask;
        if (frame > now)
            now += kFrameMask + 1;
        if (frame + lifetime < now)
            WarningStringMsg("Internal: deleting an allocation that is older than its permitted lifetime of %d frames (age = %d)", int(lifetime), int(now - frame));
    }
    header[1] = (word & ~(kMagicMask << kMagicShift)) | (kFreedMagic << kMagicShift);
    CountInFrame(frame, ~uint32_t(0));
#if defined(TLA_DEBUG_STACK_LEAK)
    ForgetStack(ptr);
#endif

    if (word & kOverflowBit)
    {
        DeallocateOverflow(static_cast<char*>(ptr) - DistanceOf(word));
        m_OverflowCount.fetch_sub(1);
        return;
    }
    const int64_t index = BlockIndexOf(word);
    const uint64_t old = m_Blocks[index].usedAndCount.fetch_sub(kCountOne);
    if (LiveCountOf(old) == 1 && m_CurrentBlock.load() < 0)
    {
        // The allocator was out of blocks: the emptied block takes over.
        MutexLockScope lock(m_Mutex);
        if (m_CurrentBlock.load() < 0 && ResetEmptyBlock(index))
            m_CurrentBlock.store(index);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = GetPtrSize(ptr);
    if (oldSize >= size && uintptr_t(ptr) % (alignment < 16 ? 16 : alignment) == 0)
        return ptr;
    return ReallocateByCopy(ptr, oldSize, size, alignment);
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr) const
{
    if (ptr == nullptr)
        return false;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        const char* memory = m_Blocks[i].memory.load(std::memory_order_relaxed);
        if (ptr >= memory && ptr < memory + m_Blocks[i].capacity.load(std::memory_order_relaxed))
            return true;
    }
    return m_OverflowCount.load(std::memory_order_relaxed) > 0 && IsOverflowAllocation(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr) const
{
    return size_t(static_cast<const uint64_t*>(ptr)[-2]);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        const uint64_t word = m_Blocks[i].usedAndCount.load(std::memory_order_relaxed);
        if (LiveCountOf(word) != 0)
            total += size_t(UsedBytesOf(word)) - m_Blocks[i].wasted.load(std::memory_order_relaxed);
    }
    return total;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t frame = m_Frame.load();
    if (m_LeakChecks && frame >= kLifetimeFrames && LiveInFrame(frame - kLifetimeFrames) != 0)
    {
        DebugStringToFile("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", kLeakWarningMode, __FILE__, __LINE__);
        DebugStringToFile(kDebugStackLeakLine, kLeakWarningMode, __FILE__, __LINE__);
#if defined(TLA_DEBUG_STACK_LEAK)
        PrintLeakedStacks(this, frame - kLifetimeFrames);
#endif
    }
    m_Frame.store(frame + 1);
    if (!cleanup)
        return;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        if (LiveCountOf(m_Blocks[i].usedAndCount.load()) != 0)
        {
            DebugStringToFile("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", kLeakWarningMode, __FILE__, __LINE__);
            DebugStringToFile(kDebugStackLeakLine, kLeakWarningMode, __FILE__, __LINE__);
            break;
        }
    }
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size)
{
    // May fail: whether running out is fatal is the original caller's choice, made by the manager.
    return GetMemoryManager().Allocate(size, 16, MemLabelIdentifier::TempOverflow, AllocateOptionMayFail, __FILE__, __LINE__);
}

void ThreadsafeLinearAllocator::DeallocateOverflow(void* ptr)
{
    GetMemoryManager().Deallocate(ptr, MemLabelIdentifier::TempOverflow);
}

bool ThreadsafeLinearAllocator::IsOverflowAllocation(const void* ptr) const
{
    // Overflow pointers lie inside the span taken from TempOverflow: ask about the span.
    const uint64_t word = ReadHeaderWord(ptr);
    if (Magic(word) != kLiveMagic || (word & kOverflowBit) == 0)
        return false;
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempOverflow);
    return overflow != nullptr && overflow->Contains(static_cast<const char*>(ptr) - DistanceOf(word));
}
