// The process's pool of large read buffers for private-scheme reads: eight size classes of
// 2^(c + 17) bytes (128 KiB to 16 MiB). A buffer goes to AVFoundation inside an NSData and comes
// back to its class when the data goes, on whatever thread that happens. A one-second timer,
// running only while the pool holds buffers, frees buffers that stay unused, the sooner the more
// a class holds (an entry older than max(10 - k + f, 1) passes goes, for k pooled and f freed so
// far in the pass).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"

struct dispatch_source_s;

class ReadBufferPool
{
public:
    static constexpr int32_t kClassCount = 8;
    static constexpr size_t kSmallestBuffer = 131072;
    static constexpr size_t kLargestBuffer = kSmallestBuffer << (kClassCount - 1);

    ReadBufferPool();
    // Frees the pooled buffers and stops the timer.
    ~ReadBufferPool();
    ReadBufferPool(const ReadBufferPool&) = delete;
    ReadBufferPool& operator=(const ReadBufferPool&) = delete;

    // The pool, made on first use and destroyed at engine shutdown.
    static ReadBufferPool& Get();
    // Null before the first use and after shutdown.
    static ReadBufferPool* GetExisting();
    // Gives a buffer back to the pool, or frees it when the pool is gone.
    static void ReleaseToPool(void* buffer, size_t size);

    // The smallest class whose buffers hold size bytes (0 and 1 byte are class 0); kClassCount
    // for sizes above the largest class.
    static int32_t ClassOf(size_t size);
    // A buffer of the class's size, the one returned last when the class has any; sizes above
    // the largest class get a buffer of their own, which Release frees.
    void* Acquire(size_t size);
    // size is what the buffer was acquired for.
    void Release(void* buffer, size_t size);
    void UpdateTrimTimer();
    void Trim();

    int32_t GetPooledCount() const { return m_PooledCount.load(); }
    size_t GetFreeCount(int32_t sizeClass) const;
    bool HasTrimTimer() const;

private:
    struct Entry
    {
        void* buffer;
        int32_t age;
    };
    struct alignas(64) SizeClass
    {
        ReadWriteSpinLock lock;
        std::deque<Entry, StlLabelAllocator<Entry, MemLabelIdentifier::Video>> free;
    };

    SizeClass m_Classes[kClassCount];
    std::atomic<int32_t> m_PooledCount;
    mutable SimpleLock m_TimerLock;
    dispatch_source_s* m_TrimTimer;
};
