#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ProcessorPause.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Sections under the lock are short: a thread that meets the other kind polls the word before
// it registers as a waiter and sleeps on a semaphore; the last polls hand the processor over,
// so a holder that was preempted can finish.
constexpr int kReadWriteLockSpins = 64;
constexpr int kReadWriteLockYields = 4;

void ReadWriteLockBackOff(int attempt)
{
    if (attempt < kReadWriteLockSpins)
        ProcessorPause();
    else
        Thread::YieldProcessor();
}
}

void ReadWriteLock::ReadLock()
{
    uint64_t observed = m_State.load(std::memory_order_relaxed);
    for (int attempt = 0; Writers(observed) != 0 && attempt < kReadWriteLockSpins + kReadWriteLockYields; ++attempt)
    {
        ReadWriteLockBackOff(attempt);
        observed = m_State.load(std::memory_order_relaxed);
    }
    uint64_t desired;
    bool mustWait;
    do
    {
        mustWait = Writers(observed) != 0;
        desired = observed + (mustWait ? kWaitingReaderUnit : kActiveReaderUnit);
    }
    while (!m_State.compare_exchange_weak(observed, desired));

    // The writer's unlock moves us from waiting to active before it signals.
    if (mustWait)
        m_ReadersSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t observed = m_State.load(std::memory_order_relaxed);
    uint64_t desired;
    do
    {
        desired = (observed & ~kReaderFieldMask) | ((observed - kActiveReaderUnit) & kReaderFieldMask);
    }
    while (!m_State.compare_exchange_weak(observed, desired));

    if (ActiveReaders(observed) == 1 && Writers(observed) != 0)
        m_WritersSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t observed = m_State.load(std::memory_order_relaxed);
    for (int attempt = 0; attempt < kReadWriteLockSpins + kReadWriteLockYields; ++attempt)
    {
        if (ActiveReaders(observed) == 0 && Writers(observed) == 0)
        {
            if (m_State.compare_exchange_weak(observed, observed + kWriterUnit))
                return;
            continue;
        }
        ReadWriteLockBackOff(attempt);
        observed = m_State.load(std::memory_order_relaxed);
    }
    const uint64_t previous = m_State.fetch_add(kWriterUnit);
    if (ActiveReaders(previous) != 0 || Writers(previous) != 0)
        m_WritersSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t observed = m_State.load(std::memory_order_relaxed);
    uint64_t desired;
    uint32_t wokenReaders;
    do
    {
        wokenReaders = WaitingReaders(observed);
        desired = observed - kWriterUnit;
        if (wokenReaders != 0)
            desired = (desired & ~(kReaderFieldMask | (kReaderFieldMask << kWaitingReadersShift))) | wokenReaders;
    }
    while (!m_State.compare_exchange_weak(observed, desired));

    if (wokenReaders != 0)
    {
        for (uint32_t i = 0; i < wokenReaders; ++i)
            m_ReadersSemaphore.Signal();
    }
    else if (Writers(desired) != 0)
    {
        m_WritersSemaphore.Signal();
    }
}
