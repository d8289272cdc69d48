#include "Runtime/Threads/CappedSemaphore.h"
#include <algorithm>
#include <climits>

// Every access to the count is sequentially consistent, which gives the full barriers on both
// sides: writes before Signal are seen by the thread its signal lets through.
void CappedSemaphore::Signal(int32_t n)
{
    int32_t observed = m_Count.load();
    int32_t desired;
    do
    {
        desired = static_cast<int32_t>(std::min<int64_t>(int64_t(observed) + n, m_MaximumCount));
        if (desired == observed)
            return;
    }
    while (!m_Count.compare_exchange_weak(observed, desired));

    const int32_t wake = std::min(desired, 0) - std::min(observed, 0);
    for (int32_t i = 0; i < wake; ++i)
        m_Semaphore.Signal();
}

void CappedSemaphore::Wait()
{
    int32_t observed = m_Count.load();
    for (;;)
    {
        // The count cannot go lower: no room is left to count another sleeper.
        if (observed == INT_MIN + 1)
            return;
        if (m_Count.compare_exchange_weak(observed, observed - 1))
            break;
    }
    if (observed <= 0)
        m_Semaphore.WaitForSignal();
}
