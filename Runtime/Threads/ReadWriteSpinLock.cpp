#include "Runtime/Threads/ReadWriteSpinLock.h"
#include <sched.h>

void ReadWriteSpinLock::ReadLock(std::atomic<uint64_t>& word)
{
    int failures = 0;
    for (;;)
    {
        uint64_t observed = word.load(std::memory_order_relaxed);
        if (observed != kWriterHeld && word.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire))
            return;
        if (++failures % 100 == 0)
            sched_yield();
    }
}

void ReadWriteSpinLock::WriteLock(std::atomic<uint64_t>& word)
{
    int failures = 0;
    for (;;)
    {
        uint64_t expected = 0;
        if (word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire))
            return;
        if (++failures % 100 == 0)
            sched_yield();
    }
}

void ReadWriteSpinLock::ReadLock() { ReadLock(m_Word); }
void ReadWriteSpinLock::WriteLock() { WriteLock(m_Word); }
