#include "Runtime/Profiler/ProfilerNameRegistry.h"
#include <atomic>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
// The registry whose callbacks of each kind this thread is running, if any.
thread_local const void* t_InCategoryCallbacks = nullptr;
thread_local const void* t_InMarkerCallbacks = nullptr;
thread_local const void* t_InFrameCallbacks = nullptr;
thread_local const void* t_InThreadCallbacks = nullptr;

class CallbackScope
{
public:
    CallbackScope(const void*& slot, const void* registry) : m_Slot(slot), m_Previous(slot) { m_Slot = registry; }
    ~CallbackScope() { m_Slot = m_Previous; }

private:
    const void*& m_Slot;
    const void* m_Previous;
};

// Adding or removing a callback from a callback of the same kind would wait for the lock the
// caller holds, or change the list being walked.
bool RefuseFromOwnCallback(const void* running, const void* registry)
{
    if (running != registry)
        return false;
    AssertMsg(false, "A profiler callback must not add or remove callbacks of its own kind");
    return true;
}

ProfilerMarker* MarkerFromEntry(uintptr_t entry)
{
    return reinterpret_cast<ProfilerMarker*>(entry & ~uintptr_t(1));
}
}

ProfilerNameRegistry::ProfilerNameRegistry(MemLabelId label)
    : m_Label(label), m_MarkerMap(label), m_MarkerCount(0), m_MarkerChunks(label), m_CategoryCallbacks(label),
      m_MarkerCallbacks(label), m_FrameCallbacks(label)
{
}

ProfilerNameRegistry::~ProfilerNameRegistry()
{
    for (uintptr_t* chunk : m_MarkerChunks)
        KESTU_FREE(m_Label, chunk);
}

ProfilerMarker* ProfilerNameRegistry::RegisterMarker(ProfilerMarker* marker, bool isStatic, bool merge)
{
    const basic_string name(marker->name != nullptr ? marker->name : "", m_Label);
    m_MarkerCallbackLock.ReadLock();
    m_MarkerMapLock.WriteLock();
    const auto inserted = m_MarkerMap.Insert(name, marker);
    ProfilerMarker* existing = inserted.first->value;
    if (merge && !inserted.second && existing->categoryId == marker->categoryId)
    {
        marker->id = existing->id;
        m_MarkerMapLock.WriteUnlock();
        m_MarkerCallbackLock.ReadUnlock();
        return existing;
    }
    const int32_t index = m_MarkerCount;
    if (index % kMarkerChunkSize == 0)
        m_MarkerChunks.push_back(static_cast<uintptr_t*>(KESTU_MALLOC(m_Label, sizeof(uintptr_t) * kMarkerChunkSize)));
    m_MarkerChunks[size_t(index / kMarkerChunkSize)][index % kMarkerChunkSize] = reinterpret_cast<uintptr_t>(marker) | (isStatic ? 1 : 0);
    marker->id = index + 1;
    m_MarkerCount = index + 1;
    m_MarkerMapLock.WriteUnlock();
    {
        CallbackScope scope(t_InMarkerCallbacks, this);
        for (const auto& entry : m_MarkerCallbacks.Entries())
            entry.function(marker, entry.userData);
    }
    m_MarkerCallbackLock.ReadUnlock();
    return marker;
}

ProfilerMarker* ProfilerNameRegistry::GetMarker(int32_t id, bool* isStatic) const
{
    m_MarkerMapLock.ReadLock();
    const uintptr_t entry = id >= 1 && id <= m_MarkerCount ? m_MarkerChunks[size_t((id - 1) / kMarkerChunkSize)][(id - 1) % kMarkerChunkSize] : 0;
    m_MarkerMapLock.ReadUnlock();
    if (entry == 0)
        return nullptr;
    if (isStatic != nullptr)
        *isStatic = (entry & 1) != 0;
    return MarkerFromEntry(entry);
}

void ProfilerNameRegistry::AddCategoryCallback(ProfilerCategoryCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InCategoryCallbacks, this))
        return;
    ReadWriteLock::AutoWriteLock lock(m_CategoryCallbackLock);
    m_CategoryCallbacks.Add(function, userData);
    CallbackScope scope(t_InCategoryCallbacks, this);
    for (uint16_t id = 0; id < kProfilerCategoryCount; ++id)
    {
        const ProfilerCategoryDesc desc = ProfilerCategoryTable::GetDesc(id);
        for (const auto& entry : m_CategoryCallbacks.Entries())
            entry.function(&desc, entry.userData);
    }
}

void ProfilerNameRegistry::RemoveCategoryCallback(ProfilerCategoryCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InCategoryCallbacks, this))
        return;
    ReadWriteLock::AutoWriteLock lock(m_CategoryCallbackLock);
    m_CategoryCallbacks.Remove(function, userData);
}

void ProfilerNameRegistry::AddMarkerCallback(ProfilerMarkerCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InMarkerCallbacks, this))
        return;
    ReadWriteLock::AutoWriteLock lock(m_MarkerCallbackLock);
    m_MarkerCallbacks.Add(function, userData);
    // Markers register under the read side of this lock: the table holds still meanwhile.
    const int32_t count = m_MarkerCount;
    CallbackScope scope(t_InMarkerCallbacks, this);
    for (int32_t id = 1; id <= count; ++id)
    {
        const ProfilerMarker* marker = GetMarker(id);
        for (const auto& entry : m_MarkerCallbacks.Entries())
            entry.function(marker, entry.userData);
    }
}

void ProfilerNameRegistry::RemoveMarkerCallback(ProfilerMarkerCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InMarkerCallbacks, this))
        return;
    ReadWriteLock::AutoWriteLock lock(m_MarkerCallbackLock);
    m_MarkerCallbacks.Remove(function, userData);
}

void ProfilerNameRegistry::AddEventCallback(ProfilerEventCallbackNode* node, ProfilerEventCallbackNode** chain)
{
    m_EventCallbackLock.WriteLock();
    node->next = *chain;
    *chain = node;
    m_EventCallbackLock.WriteUnlock();
}

void ProfilerNameRegistry::RemoveEventCallback(ProfilerEventCallbackNode* node, ProfilerEventCallbackNode** chain)
{
    m_EventCallbackLock.WriteLock();
    for (ProfilerEventCallbackNode** link = chain; *link != nullptr; link = &(*link)->next)
        if (*link == node)
        {
            *link = node->next;
            break;
        }
    m_EventCallbackLock.WriteUnlock();
}

void ProfilerNameRegistry::AddFrameCallback(ProfilerFrameCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InFrameCallbacks, this))
        return;
    MutexLockScope lock(m_FrameCallbackMutex);
    m_FrameCallbacks.Add(function, userData);
}

void ProfilerNameRegistry::RemoveFrameCallback(ProfilerFrameCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InFrameCallbacks, this))
        return;
    MutexLockScope lock(m_FrameCallbackMutex);
    m_FrameCallbacks.Remove(function, userData);
}

void ProfilerNameRegistry::InvokeFrameCallbacks()
{
    MutexLockScope lock(m_FrameCallbackMutex);
    CallbackScope scope(t_InFrameCallbacks, this);
    for (const auto& entry : m_FrameCallbacks.Entries())
        entry.function(entry.userData);
}

void ProfilerThreadRegistry::AddThreadCallback(ProfilerThreadCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InThreadCallbacks, this))
        return;
    MutexLockScope lock(m_Mutex);
    m_ThreadCallbacks.Add(function, userData);
}

void ProfilerThreadRegistry::RemoveThreadCallback(ProfilerThreadCallback function, void* userData)
{
    if (RefuseFromOwnCallback(t_InThreadCallbacks, this))
        return;
    MutexLockScope lock(m_Mutex);
    m_ThreadCallbacks.Remove(function, userData);
}

void ProfilerThreadRegistry::InvokeThreadCallbacks(const ProfilerThreadDesc* thread)
{
    MutexLockScope lock(m_Mutex);
    CallbackScope scope(t_InThreadCallbacks, this);
    for (const auto& entry : m_ThreadCallbacks.Entries())
        entry.function(thread, entry.userData);
}

namespace
{
std::atomic<ProfilerThreadRegistry*> s_ThreadRegistry{nullptr};
}

ProfilerThreadRegistry* GetProfilerThreadRegistry() { return s_ThreadRegistry.load(std::memory_order_acquire); }
void SetProfilerThreadRegistry(ProfilerThreadRegistry* registry) { s_ThreadRegistry.store(registry, std::memory_order_release); }
