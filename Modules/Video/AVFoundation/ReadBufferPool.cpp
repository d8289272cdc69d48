#include "Modules/Video/AVFoundation/ReadBufferPool.h"
#include <algorithm>
#include "Kits/Foundation/NSRunLoop.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_ReadBufferPool(MemLabelIdentifier::Video, 64);
// Serialises the pool's creation and destruction with the lookups of returning buffers.
ReadWriteSpinLock s_ReadBufferPoolLifetime;

InitCleanupCallback s_ReadBufferPoolCleanup(nullptr, [](void*) {
    s_ReadBufferPoolLifetime.WriteLock();
    s_ReadBufferPool.Destroy<ReadBufferPool>();
    s_ReadBufferPoolLifetime.WriteUnlock();
});

struct ReadBufferScopedWrite
{
    explicit ReadBufferScopedWrite(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ReadBufferScopedWrite() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

size_t ReadBufferClassBytes(int32_t sizeClass)
{
    return ReadBufferPool::kSmallestBuffer << sizeClass;
}
}

ReadBufferPool::ReadBufferPool()
    : m_PooledCount(0)
    , m_TrimTimer(nullptr)
{
}

ReadBufferPool::~ReadBufferPool()
{
    m_TimerLock.Lock();
    if (m_TrimTimer != nullptr)
    {
        dispatch_source_cancel(m_TrimTimer);
        dispatch_release(m_TrimTimer);
        m_TrimTimer = nullptr;
    }
    m_TimerLock.Unlock();
    for (SizeClass& sizeClass : m_Classes)
        for (const Entry& entry : sizeClass.free)
            KESTU_FREE(MemLabelIdentifier::Video, entry.buffer);
}

ReadBufferPool& ReadBufferPool::Get()
{
    if (ReadBufferPool* pool = s_ReadBufferPool.Get<ReadBufferPool>())
        return *pool;
    return *s_ReadBufferPool.Create<ReadBufferPool>();
}

ReadBufferPool* ReadBufferPool::GetExisting()
{
    return s_ReadBufferPool.Get<ReadBufferPool>();
}

void ReadBufferPool::ReleaseToPool(void* buffer, size_t size)
{
    s_ReadBufferPoolLifetime.ReadLock();
    if (ReadBufferPool* pool = GetExisting())
        pool->Release(buffer, size);
    else
        KESTU_FREE(MemLabelIdentifier::Video, buffer);
    s_ReadBufferPoolLifetime.ReadUnlock();
}

int32_t ReadBufferPool::ClassOf(size_t size)
{
    int32_t sizeClass = 0;
    while (sizeClass < kClassCount && size > ReadBufferClassBytes(sizeClass))
        ++sizeClass;
    return sizeClass;
}

void* ReadBufferPool::Acquire(size_t size)
{
    const int32_t sizeClass = ClassOf(size);
    if (sizeClass >= kClassCount)
        return KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Video, size, 16);
    {
        ReadBufferScopedWrite lock(m_Classes[sizeClass].lock);
        auto& free = m_Classes[sizeClass].free;
        if (!free.empty())
        {
            void* buffer = free.back().buffer;
            free.pop_back();
            m_PooledCount.fetch_sub(1);
            return buffer;
        }
    }
    return KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Video, ReadBufferClassBytes(sizeClass), 16);
}

void ReadBufferPool::Release(void* buffer, size_t size)
{
    if (buffer == nullptr)
        return;
    const int32_t sizeClass = ClassOf(size);
    if (sizeClass >= kClassCount)
    {
        KESTU_FREE(MemLabelIdentifier::Video, buffer);
        return;
    }
    {
        ReadBufferScopedWrite lock(m_Classes[sizeClass].lock);
        m_Classes[sizeClass].free.push_back(Entry{buffer, 0});
    }
    if (m_PooledCount.fetch_add(1) + 1 == 1)
        UpdateTrimTimer();
}

void ReadBufferPool::UpdateTrimTimer()
{
    m_TimerLock.Lock();
    const int32_t pooled = m_PooledCount.load();
    if (pooled > 0 && m_TrimTimer == nullptr)
    {
        m_TrimTimer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0));
        dispatch_source_set_timer(m_TrimTimer, dispatch_time(DISPATCH_TIME_NOW, 0), NSEC_PER_SEC, NSEC_PER_SEC);
        dispatch_source_set_event_handler(m_TrimTimer, [] {
            // The pool may have been destroyed since the firing was handed to the queue.
            s_ReadBufferPoolLifetime.ReadLock();
            if (ReadBufferPool* pool = GetExisting())
                pool->Trim();
            s_ReadBufferPoolLifetime.ReadUnlock();
        });
        dispatch_resume(m_TrimTimer);
    }
    else if (pooled <= 0 && m_TrimTimer != nullptr)
    {
        dispatch_source_cancel(m_TrimTimer);
        dispatch_release(m_TrimTimer);
        m_TrimTimer = nullptr;
    }
    m_TimerLock.Unlock();
}

void ReadBufferPool::Trim()
{
    dynamic_array<void*> freed(MemLabelIdentifier::Video);
    for (SizeClass& sizeClass : m_Classes)
    {
        {
            ReadBufferScopedWrite lock(sizeClass.lock);
            const int32_t count = int32_t(sizeClass.free.size());
            if (count == 0)
                continue;
            int32_t threshold = 10 - count;
            while (!sizeClass.free.empty() && sizeClass.free.front().age > std::max(threshold, 1))
            {
                freed.push_back(sizeClass.free.front().buffer);
                sizeClass.free.pop_front();
                m_PooledCount.fetch_sub(1);
                ++threshold;
            }
            for (Entry& entry : sizeClass.free)
                ++entry.age;
        }
        for (void* buffer : freed)
            KESTU_FREE(MemLabelIdentifier::Video, buffer);
        freed.clear();
    }
    if (m_PooledCount.load() == 0)
        UpdateTrimTimer();
}

size_t ReadBufferPool::GetFreeCount(int32_t sizeClass) const
{
    if (sizeClass < 0 || sizeClass >= kClassCount)
        return 0;
    SizeClass& entry = const_cast<SizeClass&>(m_Classes[sizeClass]);
    ReadBufferScopedWrite lock(entry.lock);
    return entry.free.size();
}

bool ReadBufferPool::HasTrimTimer() const
{
    m_TimerLock.Lock();
    const bool running = m_TrimTimer != nullptr;
    m_TimerLock.Unlock();
    return running;
}
