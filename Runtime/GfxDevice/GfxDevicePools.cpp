#include "Runtime/GfxDevice/GfxDevicePools.h"
#include <atomic>
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/IdAllocator.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct TextureIDPool
{
    IdAllocator ids{kTextureIDReuseThreshold, MemLabelIdentifier::GfxDevice};
    SimpleLock lock;
};

// Made on first use; its queue's storage goes at engine shutdown, so that no static destructor
// frees memory.
TextureIDPool& GetTextureIDPool()
{
    static TextureIDPool s_Pool;
    return s_Pool;
}

void CleanupTextureIDPool(void*)
{
    TextureIDPool& pool = GetTextureIDPool();
    pool.lock.Lock();
    pool.ids.Clear();
    pool.lock.Unlock();
}

InitCleanupCallback s_TextureIDPoolNode(nullptr, &CleanupTextureIDPool, 0);

std::atomic<uint32_t> s_LastComputeBufferID{0};
} // namespace

TextureID CreateTextureID()
{
    TextureIDPool& pool = GetTextureIDPool();
    pool.lock.Lock();
    const TextureID texture = pool.ids.Allocate() + kFirstTextureID;
    pool.lock.Unlock();
    return texture;
}

void FreeTextureID(TextureID texture)
{
    // Below the first id lies nothing the pool handed out (0 among them).
    if (texture < kFirstTextureID)
        return;
    TextureIDPool& pool = GetTextureIDPool();
    pool.lock.Lock();
    pool.ids.Free(texture - kFirstTextureID);
    pool.lock.Unlock();
}

size_t GetFreeTextureIDCount()
{
    TextureIDPool& pool = GetTextureIDPool();
    pool.lock.Lock();
    const size_t count = pool.ids.GetFreeCount();
    pool.lock.Unlock();
    return count;
}

ComputeBufferID AllocateComputeBufferID()
{
    return s_LastComputeBufferID.fetch_add(1, std::memory_order_relaxed) + 1;
}

void FreeComputeBufferID(ComputeBufferID)
{
}
