#include "Runtime/Allocator/PoolAllocator.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include <atomic>
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
constexpr uint32_t kMinBlockSize = 8;
constexpr uint64_t kChunkGranularity = 4096;

// Free blocks may sit at any multiple of the block size, so links are moved byte-wise.
inline void* ReadLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next) { memcpy(block, &next, sizeof(next)); }

uint32_t RoundChunkSize(uint32_t bytesPerChunk, uint32_t blockSize)
{
    uint64_t bytes = bytesPerChunk < blockSize ? blockSize : bytesPerChunk;
    bytes = (bytes + kChunkGranularity - 1) & ~(kChunkGranularity - 1);
    const uint64_t largest = uint64_t(UINT32_MAX) & ~(kChunkGranularity - 1);
    return uint32_t(bytes > largest ? largest : bytes);
}

// The pool list: pointers with label PoolAlloc, created by the initialise callback below and
// freed by its clean-up. Registration may come first; it creates the array itself then.
struct PoolList
{
    PoolAllocator** pools;
    size_t count;
    size_t capacity;
};
PoolList s_PoolList = { nullptr, 0, 0 };

// Constant-initialised so that pools living in static storage may register and leave the list
// at any point of static construction and destruction.
std::atomic_flag s_PoolListLock = ATOMIC_FLAG_INIT;

class PoolListLockScope
{
public:
    PoolListLockScope()
    {
        while (s_PoolListLock.test_and_set(std::memory_order_acquire))
            s_PoolListLock.wait(true, std::memory_order_relaxed);
    }
    ~PoolListLockScope()
    {
        s_PoolListLock.clear(std::memory_order_release);
        s_PoolListLock.notify_one();
    }
};
constexpr size_t kInitialPoolListCapacity = 16;

void GrowPoolList(size_t needed)
{
    size_t capacity = s_PoolList.capacity * 2;
    if (capacity < needed)
        capacity = needed;
    void* grown = ReallocateMemory(s_PoolList.pools, capacity * sizeof(PoolAllocator*), alignof(PoolAllocator*),
        MemLabelIdentifier::PoolAlloc, AllocateOptionNone, __FILE__, __LINE__);
    s_PoolList.pools = static_cast<PoolAllocator**>(grown);
    s_PoolList.capacity = capacity;
}

void InitializePoolList(void*)
{
    PoolListLockScope lock;
    if (s_PoolList.capacity < kInitialPoolListCapacity)
        GrowPoolList(kInitialPoolListCapacity);
}

void CleanupPoolList(void*)
{
    PoolListLockScope lock;
    if (s_PoolList.pools != nullptr)
        FreeMemory(s_PoolList.pools, MemLabelIdentifier::PoolAlloc);
    s_PoolList = { nullptr, 0, 0 };
}

InitCleanupCallback s_PoolListCallbacks(&InitializePoolList, &CleanupPoolList);

void UnregisterPoolAllocator(PoolAllocator* pool)
{
    PoolListLockScope lock;
    size_t kept = 0;
    for (size_t i = 0; i < s_PoolList.count; ++i)
        if (s_PoolList.pools[i] != pool)
            s_PoolList.pools[kept++] = s_PoolList.pools[i];
    s_PoolList.count = kept;
}
}

PoolAllocator::PoolAllocator(MemLabelId label, bool /*threadSafe*/, const char* name, uint32_t blockSize, uint32_t bytesPerChunk, uint32_t chunkAlignment)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize)
    , m_ChunkSize(RoundChunkSize(bytesPerChunk, m_BlockSize))
    , m_BlocksPerChunk(m_ChunkSize / m_BlockSize)
    , m_Chunks(label)
    , m_FreeHead(nullptr)
    , m_Enabled(true)
    , m_ChunkAlignment(chunkAlignment)
    , m_Label(label)
    , m_Name()
{
    if (name != nullptr)
        std::strncpy(m_Name, name, sizeof(m_Name) - 1);
}

PoolAllocator::~PoolAllocator()
{
    FreeAllChunks();
    m_Chunks.free_storage();
    UnregisterPoolAllocator(this);
}

void* PoolAllocator::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0,
            "requested larger amount than block size! requested: %d, blocksize: %d", int(size), int(m_BlockSize));
        return nullptr;
    }
    if (m_FreeHead == nullptr && !AddChunk())
        return nullptr;
    void* block = m_FreeHead;
    m_FreeHead = ReadLink(block);
    return block;
}

void PoolAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteLink(block, m_FreeHead);
    m_FreeHead = block;
}

bool PoolAllocator::AddChunk()
{
    if (!m_Enabled)
        return false;
    char* chunk = static_cast<char*>(AllocateMemoryWithOptions(m_ChunkSize, m_ChunkAlignment, m_Label, AllocateOptionNone, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        ErrorString("out of memory!");
        return false;
    }
    m_Chunks.push_back(chunk);
    // Address order within the chunk; the new blocks go in front of any older free ones.
    const uint32_t count = m_BlocksPerChunk;
    for (uint32_t i = 0; i + 1 < count; ++i)
        WriteLink(chunk + size_t(i) * m_BlockSize, chunk + size_t(i + 1) * m_BlockSize);
    WriteLink(chunk + size_t(count - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = chunk;
    return true;
}

void PoolAllocator::FreeAllChunks()
{
    for (void* chunk : m_Chunks)
        FreeMemory(chunk, m_Label);
    m_Chunks.clear();
    m_FreeHead = nullptr;
}

void RegisterPoolAllocator(PoolAllocator* pool)
{
    if (pool == nullptr)
        return;
    PoolListLockScope lock;
    if (s_PoolList.count == s_PoolList.capacity)
        GrowPoolList(s_PoolList.count + 1);
    s_PoolList.pools[s_PoolList.count++] = pool;
}

size_t GetRegisteredPoolAllocatorCount()
{
    PoolListLockScope lock;
    return s_PoolList.count;
}

PoolAllocator* GetRegisteredPoolAllocator(size_t index)
{
    PoolListLockScope lock;
    return index < s_PoolList.count ? s_PoolList.pools[index] : nullptr;
}
