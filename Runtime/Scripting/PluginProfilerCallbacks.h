// The profiler-callbacks interface of native plugins: category, marker-created, marker event,
// frame and thread callbacks on the running profiler. Plugins may call it from any thread. Every
// function answers 0 on success and -1 when no profiler runs or a limit is reached.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Profiler/ProfilerNameRegistry.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

constexpr uint64_t kPluginProfilerCallbacksGUIDHigh = 0x572FDB38CE3C4B1Full;
constexpr uint64_t kPluginProfilerCallbacksGUIDLow = 0xA6071A9A7C4F52D8ull;

// What category-created callbacks receive.
struct PluginProfilerCategoryDesc
{
    uint16_t id;
    uint16_t flags; // always 0
    uint32_t attributes;
    const char* name;
};

typedef void (*PluginProfilerCategoryCallback)(const PluginProfilerCategoryDesc* category, void* userData);
typedef void (*PluginProfilerMarkerEventCallback)(const ProfilerMarker* marker, int32_t eventType, void* userData);

// The table plugins receive, in this order.
struct PluginProfilerCallbacksInterface
{
    int32_t (*RegisterCreateCategoryCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*UnregisterCreateCategoryCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*RegisterCreateMarkerCallback)(ProfilerMarkerCallback callback, void* userData);
    int32_t (*UnregisterCreateMarkerCallback)(ProfilerMarkerCallback callback, void* userData);
    int32_t (*RegisterMarkerEventCallback)(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    // A null marker matches every marker, a user value of 0 any user value.
    int32_t (*UnregisterMarkerEventCallback)(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    int32_t (*RegisterFrameCallback)(ProfilerFrameCallback callback, void* userData);
    int32_t (*UnregisterFrameCallback)(ProfilerFrameCallback callback, void* userData);
    int32_t (*RegisterCreateThreadCallback)(ProfilerThreadCallback callback, void* userData);
    int32_t (*UnregisterCreateThreadCallback)(ProfilerThreadCallback callback, void* userData);
};

class alignas(64) PluginProfilerCallbacks
{
public:
    static constexpr int kMaxCategoryCallbacks = 4;
    static constexpr int kMaxMarkerCallbacks = 4;

    // Registers the frame callback that frees removed marker records with the running
    // profiler, if any; destruction unregisters what it registered and frees every record.
    PluginProfilerCallbacks();
    ~PluginProfilerCallbacks();
    PluginProfilerCallbacks(const PluginProfilerCallbacks&) = delete;
    PluginProfilerCallbacks& operator=(const PluginProfilerCallbacks&) = delete;

    int32_t AddCategoryCallback(PluginProfilerCategoryCallback callback, void* userData);
    int32_t RemoveCategoryCallback(PluginProfilerCategoryCallback callback, void* userData);
    int32_t AddMarkerCreatedCallback(ProfilerMarkerCallback callback, void* userData);
    int32_t RemoveMarkerCreatedCallback(ProfilerMarkerCallback callback, void* userData);
    int32_t AddMarkerEventCallback(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    int32_t RemoveMarkerEventCallbacks(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    int32_t AddFrameCallback(ProfilerFrameCallback callback, void* userData);
    int32_t RemoveFrameCallback(ProfilerFrameCallback callback, void* userData);
    int32_t AddThreadCallback(ProfilerThreadCallback callback, void* userData);
    int32_t RemoveThreadCallback(ProfilerThreadCallback callback, void* userData);

    // Records removed and not yet freed (they wait for a profiler frame).
    size_t GetPendingFreeCount();

private:
    struct CategorySlot
    {
        PluginProfilerCategoryCallback function;
        void* userData;
    };
    struct MarkerCreatedPair
    {
        ProfilerMarkerCallback function;
        void* userData;
    };
    struct MarkerRecord
    {
        ProfilerMarker* marker;
        ProfilerEventCallbackNode* node;
    };

    static void CategoryAdapter(const ProfilerCategoryDesc* category, void* slot);
    static void FreePendingOnFrame(void* self);
    void FreeNodes(dynamic_array<ProfilerEventCallbackNode*>& nodes);

    ProfilerNameRegistry* m_FrameRegistry; // where the frame callback is registered
    ReadWriteSpinLock m_CategoryLock;
    CategorySlot m_CategorySlots[kMaxCategoryCallbacks];
    ReadWriteSpinLock m_MarkerCreatedLock;
    MarkerCreatedPair m_MarkerCreated[kMaxMarkerCallbacks];
    int32_t m_MarkerCreatedCount;
    ReadWriteLock m_MarkerEventLock;
    dynamic_array<MarkerRecord> m_MarkerEvents;
    Mutex m_PendingFreeMutex;
    dynamic_array<ProfilerEventCallbackNode*> m_PendingFree[2];
    int32_t m_PendingFreeIndex;
};

// The table registered under the GUID above, over the instance made at engine initialisation
// (order -9).
const PluginProfilerCallbacksInterface& GetPluginProfilerCallbacksInterface();
