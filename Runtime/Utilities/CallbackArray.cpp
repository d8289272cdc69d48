#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", kLogModeErrorBreak, __FILE__, __LINE__);
}

bool CallbackArrayBase::RegisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    if (function == nullptr)
        return false;
    if (m_NumRegistered >= kMaxCallback)
    {
        ReportCallbackRegistrationFailed();
        return false;
    }
    Entry& entry = m_Entries[m_NumRegistered++];
    entry.function = function;
    entry.userData = userData;
    entry.hasUserData = hasUserData;
    return true;
}

void CallbackArrayBase::UnregisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    for (uint32_t i = 0; i < m_NumRegistered; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.function != function || entry.userData != userData || entry.hasUserData != hasUserData)
            continue;
        entry = Entry();
        if (m_InvokeDepth != 0)
        {
            m_NeedsCompaction = true;
            return;
        }
        for (uint32_t j = i + 1; j < m_NumRegistered; ++j)
            m_Entries[j - 1] = m_Entries[j];
        m_Entries[--m_NumRegistered] = Entry();
        return;
    }
}

bool CallbackArrayBase::HasEntry(CallbackArrayFunction function, void* userData, bool hasUserData) const
{
    for (uint32_t i = 0; i < m_NumRegistered; ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.function == function && entry.userData == userData && entry.hasUserData == hasUserData)
            return true;
    }
    return false;
}

void CallbackArrayBase::Compact()
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_NumRegistered; ++i)
    {
        if (m_Entries[i].function != nullptr)
            m_Entries[kept++] = m_Entries[i];
    }
    for (uint32_t i = kept; i < m_NumRegistered; ++i)
        m_Entries[i] = Entry();
    m_NumRegistered = kept;
    m_NeedsCompaction = false;
}

// ---------------------------------------------------------------------------------------------
// Thread-safe lists.

namespace
{
// The thread-safe lists this thread is invoking, innermost last. A list found here is already
// read-locked by this thread: nested invocations do not lock again, and edits made from its
// callbacks happen in place instead of waiting for the write lock (which would never come).
constexpr int kMaxInvokeNesting = 16;
thread_local const void* t_InvokingLists[kMaxInvokeNesting];
thread_local int t_InvokingCount;

bool IsInvokingOnThisThread(const void* list)
{
    for (int i = 0; i < t_InvokingCount; ++i)
    {
        if (t_InvokingLists[i] == list)
            return true;
    }
    return false;
}
}

bool ThreadSafeCallbackArrayBase::InsertLocked(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    const uint32_t count = m_NumRegistered.load(std::memory_order_relaxed);
    if (count >= kMaxCallback)
        return false;
    Entry& entry = m_Entries[count];
    entry.userData = userData;
    entry.hasUserData = hasUserData;
    entry.function.store(function, std::memory_order_relaxed);
    m_NumRegistered.store(count + 1, std::memory_order_release);
    return true;
}

bool ThreadSafeCallbackArrayBase::ClearFirstMatch(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    const uint32_t count = m_NumRegistered.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.function.load(std::memory_order_relaxed) == function && entry.userData == userData && entry.hasUserData == hasUserData)
        {
            entry.function.store(nullptr, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void ThreadSafeCallbackArrayBase::CompactLocked()
{
    const uint32_t count = m_NumRegistered.load(std::memory_order_relaxed);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry& entry = m_Entries[i];
        const CallbackArrayFunction function = entry.function.load(std::memory_order_relaxed);
        if (function == nullptr)
            continue;
        Entry& target = m_Entries[kept++];
        target.userData = entry.userData;
        target.hasUserData = entry.hasUserData;
        target.function.store(function, std::memory_order_relaxed);
    }
    for (uint32_t i = kept; i < count; ++i)
    {
        m_Entries[i].function.store(nullptr, std::memory_order_relaxed);
        m_Entries[i].userData = nullptr;
        m_Entries[i].hasUserData = false;
    }
    m_NumRegistered.store(kept, std::memory_order_release);
    m_NeedsCompaction.store(false, std::memory_order_relaxed);
}

bool ThreadSafeCallbackArrayBase::RegisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    if (function == nullptr)
        return false;
    bool stored;
    if (IsInvokingOnThisThread(this))
    {
        // Called in the running pass, after the others; compaction waits for the pass to end.
        MutexLockScope lock(m_InPlaceMutex);
        stored = InsertLocked(function, userData, hasUserData);
    }
    else
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        if (m_NeedsCompaction.load(std::memory_order_relaxed))
            CompactLocked();
        stored = InsertLocked(function, userData, hasUserData);
    }
    // Reported with no lock held: the report may reach this very list.
    if (!stored)
        ReportCallbackRegistrationFailed();
    return stored;
}

void ThreadSafeCallbackArrayBase::UnregisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData)
{
    if (IsInvokingOnThisThread(this))
    {
        MutexLockScope lock(m_InPlaceMutex);
        if (ClearFirstMatch(function, userData, hasUserData))
            m_NeedsCompaction.store(true, std::memory_order_relaxed);
        return;
    }
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (ClearFirstMatch(function, userData, hasUserData))
        CompactLocked();
}

bool ThreadSafeCallbackArrayBase::BeginInvoke(bool& outermost)
{
    if (t_InvokingCount >= kMaxInvokeNesting)
        return false;
    outermost = !IsInvokingOnThisThread(this);
    if (outermost)
        m_Lock.ReadLock();
    t_InvokingLists[t_InvokingCount++] = this;
    return true;
}

void ThreadSafeCallbackArrayBase::EndInvoke(bool outermost)
{
    --t_InvokingCount;
    if (!outermost)
        return;
    m_Lock.ReadUnlock();
    if (m_NeedsCompaction.load(std::memory_order_relaxed))
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        if (m_NeedsCompaction.load(std::memory_order_relaxed))
            CompactLocked();
    }
}
