// The registries a profiler creates when it runs (none does in this build): markers by name
// with their ids, and the callbacks of profiler clients (native plugins) for new categories,
// new markers, marker events, frames and threads.
//
// Callbacks run under the registry's locks: a category callback while the calling thread holds
// the category lock, a marker callback while it holds the marker-callback lock, frame and thread
// callbacks under their list's mutex. A callback must therefore never add or remove callbacks of
// its own kind; such a call is refused (and asserted in debug builds) instead of deadlocking or
// changing the list being walked.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/BasicString.h"

struct ProfilerMarker;
struct ProfilerThreadDesc;

// Each runs under its list's lock: it must not add or remove callbacks of its own kind.
typedef void (*ProfilerCategoryCallback)(const ProfilerCategoryDesc* category, void* userData);
typedef void (*ProfilerMarkerCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*ProfilerFrameCallback)(void* userData);
typedef void (*ProfilerThreadCallback)(const ProfilerThreadDesc* thread, void* userData);

// A node of an event callback chain; the chain is a pointer to its first node.
struct ProfilerEventCallbackNode
{
    ProfilerEventCallbackNode* next;
    void (*callback)(const ProfilerMarker* marker, int32_t eventType, void* userData);
    void* userData;
};

// (function, user data) pairs in the order they were added.
template<typename Function>
class ProfilerCallbackList
{
public:
    struct Entry
    {
        Function function;
        void* userData;
    };

    explicit ProfilerCallbackList(MemLabelId label) : m_Entries(label) {}

    void Add(Function function, void* userData) { m_Entries.push_back(Entry{function, userData}); }
    // Removes the first equal pair; a pair not present changes nothing.
    void Remove(Function function, void* userData)
    {
        for (Entry* entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
            if (entry->function == function && entry->userData == userData)
            {
                m_Entries.erase(entry);
                return;
            }
    }
    const dynamic_array<Entry>& Entries() const { return m_Entries; }

private:
    dynamic_array<Entry> m_Entries;
};

// The head of a marker's event callback chain: the marker's first spare word.
inline ProfilerEventCallbackNode** GetProfilerMarkerEventChain(ProfilerMarker* marker)
{
    return reinterpret_cast<ProfilerEventCallbackNode**>(marker);
}

class ProfilerNameRegistry
{
public:
    static constexpr int32_t kMarkerChunkSize = 1024;

    explicit ProfilerNameRegistry(MemLabelId label = MemLabelIdentifier::Profiler);
    ~ProfilerNameRegistry();
    ProfilerNameRegistry(const ProfilerNameRegistry&) = delete;
    ProfilerNameRegistry& operator=(const ProfilerNameRegistry&) = delete;

    // Numbers the marker (ids from 1) and tells the marker callbacks. With merge, a marker of a
    // name already registered with the same category takes that marker's id, and the earlier
    // marker is returned; otherwise the given one.
    ProfilerMarker* RegisterMarker(ProfilerMarker* marker, bool isStatic, bool merge);

    // Adding a callback calls every registered callback (old ones again) for each of the 29
    // categories, or for each registered marker in id order.
    void AddCategoryCallback(ProfilerCategoryCallback function, void* userData);
    void RemoveCategoryCallback(ProfilerCategoryCallback function, void* userData);
    void AddMarkerCallback(ProfilerMarkerCallback function, void* userData);
    void RemoveMarkerCallback(ProfilerMarkerCallback function, void* userData);

    // Pushes the node at the head of the chain, or unlinks the node from it.
    void AddEventCallback(ProfilerEventCallbackNode* node, ProfilerEventCallbackNode** chain);
    void RemoveEventCallback(ProfilerEventCallbackNode* node, ProfilerEventCallbackNode** chain);

    void AddFrameCallback(ProfilerFrameCallback function, void* userData);
    void RemoveFrameCallback(ProfilerFrameCallback function, void* userData);
    // The profiler's frame boundary: every frame callback in order, under the list's mutex.
    void InvokeFrameCallbacks();

    int32_t GetMarkerCount() const { return m_MarkerCount; }
    // The marker with the id (1 to GetMarkerCount()), and whether it was registered statically.
    ProfilerMarker* GetMarker(int32_t id, bool* isStatic = nullptr) const;

private:
    MemLabelId m_Label;
    mutable ReadWriteLock m_MarkerMapLock; // A: the map, the count and the table
    ReadWriteLock m_CategoryCallbackLock; // B
    ReadWriteLock m_MarkerCallbackLock;   // C
    HashMap<basic_string, ProfilerMarker*> m_MarkerMap;
    int32_t m_MarkerCount;
    // Chunks of kMarkerChunkSize marker addresses in id order, bit 0 set on static markers.
    dynamic_array<uintptr_t*> m_MarkerChunks;
    ProfilerCallbackList<ProfilerCategoryCallback> m_CategoryCallbacks;
    ProfilerCallbackList<ProfilerMarkerCallback> m_MarkerCallbacks;
    ReadWriteSpinLock m_EventCallbackLock;
    Mutex m_FrameCallbackMutex;
    ProfilerCallbackList<ProfilerFrameCallback> m_FrameCallbacks;
};

class ProfilerThreadRegistry
{
public:
    explicit ProfilerThreadRegistry(MemLabelId label = MemLabelIdentifier::Profiler) : m_ThreadCallbacks(label) {}

    void AddThreadCallback(ProfilerThreadCallback function, void* userData);
    void RemoveThreadCallback(ProfilerThreadCallback function, void* userData);
    // A thread became known to the profiler: every thread callback in order, under the mutex.
    void InvokeThreadCallbacks(const ProfilerThreadDesc* thread);

private:
    Mutex m_Mutex;
    ProfilerCallbackList<ProfilerThreadCallback> m_ThreadCallbacks;
};

// Null unless a profiler installed its thread registry (none does in this build).
ProfilerThreadRegistry* GetProfilerThreadRegistry();
void SetProfilerThreadRegistry(ProfilerThreadRegistry* registry);
