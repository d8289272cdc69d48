#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Spinning this many times without success hands the processor to someone else.
constexpr int kSpinsBeforeYield = 100;
}

void ReadWriteSpinLock::ReadLock(std::atomic<uint64_t>& word)
{
    int failures = 0;
    for (;;)
    {
        uint64_t observed = word.load(std::memory_order_relaxed);
        if (observed != kWriterHeld && word.compare_exchange_weak(observed, observed + 1))
            return;
        if (++failures % kSpinsBeforeYield == 0)
            Thread::YieldProcessor();
    }
}

void ReadWriteSpinLock::WriteLock(std::atomic<uint64_t>& word)
{
    int failures = 0;
    for (;;)
    {
        uint64_t expected = 0;
        if (word.compare_exchange_weak(expected, kWriterHeld))
            return;
        if (++failures % kSpinsBeforeYield == 0)
            Thread::YieldProcessor();
    }
}

void ReadWriteSpinLock::ReadLock() { ReadLock(m_Word); }
void ReadWriteSpinLock::WriteLock() { WriteLock(m_Word); }
