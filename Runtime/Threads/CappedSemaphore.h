// Counting semaphore with a ceiling. A negative count is the number of sleeping waiters.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

class CappedSemaphore
{
public:
    explicit CappedSemaphore(int64_t maximumCount) : m_Count(0), m_MaximumCount(maximumCount) {}
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    // Adds n, capped at the maximum, and wakes as many sleepers as the rise covers.
    void Signal(int32_t n = 1);
    // Takes one, sleeping when none is available.
    void Wait();

    int32_t GetCount() const { return m_Count.load(); }
    int64_t GetMaximumCount() const { return m_MaximumCount; }

private:
    std::atomic<int32_t> m_Count;
    int64_t m_MaximumCount;
    Semaphore m_Semaphore;
};
