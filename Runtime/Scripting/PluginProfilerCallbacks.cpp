#include "Runtime/Scripting/PluginProfilerCallbacks.h"
#include <cstring>
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
class SpinLockScope
{
public:
    explicit SpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~SpinLockScope() { m_Lock.WriteUnlock(); }

private:
    ReadWriteSpinLock& m_Lock;
};
}

PluginProfilerCallbacks::PluginProfilerCallbacks()
    : m_FrameRegistry(GetProfilerNameRegistry())
    , m_CategorySlots()
    , m_MarkerCreated()
    , m_MarkerCreatedCount(0)
    , m_MarkerEvents(MemLabelIdentifier::Profiler)
    , m_PendingFree{dynamic_array<ProfilerEventCallbackNode*>(MemLabelIdentifier::Profiler), dynamic_array<ProfilerEventCallbackNode*>(MemLabelIdentifier::Profiler)}
    , m_PendingFreeIndex(0)
{
    if (m_FrameRegistry != nullptr)
        m_FrameRegistry->AddFrameCallback(&FreePendingOnFrame, this);
}

PluginProfilerCallbacks::~PluginProfilerCallbacks()
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry != nullptr)
        for (CategorySlot& slot : m_CategorySlots)
            if (slot.function != nullptr)
                registry->RemoveCategoryCallback(&CategoryAdapter, &slot);
    if (m_FrameRegistry != nullptr && m_FrameRegistry == registry)
        m_FrameRegistry->RemoveFrameCallback(&FreePendingOnFrame, this);
    dynamic_array<ProfilerEventCallbackNode*> nodes(MemLabelIdentifier::Profiler);
    for (const MarkerRecord& record : m_MarkerEvents)
    {
        if (registry != nullptr)
            registry->RemoveEventCallback(record.node, GetProfilerMarkerEventChain(record.marker));
        nodes.push_back(record.node);
    }
    for (dynamic_array<ProfilerEventCallbackNode*>& pending : m_PendingFree)
        for (ProfilerEventCallbackNode* node : pending)
            nodes.push_back(node);
    FreeNodes(nodes);
}

void PluginProfilerCallbacks::CategoryAdapter(const ProfilerCategoryDesc* category, void* slotPointer)
{
    const CategorySlot& slot = *static_cast<const CategorySlot*>(slotPointer);
    if (slot.function == nullptr)
        return;
    PluginProfilerCategoryDesc desc;
    desc.id = category->id;
    desc.flags = 0;
    std::memcpy(&desc.attributes, &category->color, sizeof(desc.attributes));
    desc.name = category->name;
    slot.function(&desc, slot.userData);
}

int32_t PluginProfilerCallbacks::AddCategoryCallback(PluginProfilerCategoryCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr || callback == nullptr)
        return -1;
    CategorySlot* slot = nullptr;
    {
        SpinLockScope lock(m_CategoryLock);
        for (CategorySlot& candidate : m_CategorySlots)
            if (candidate.function == nullptr)
            {
                candidate.function = callback;
                candidate.userData = userData;
                slot = &candidate;
                break;
            }
    }
    if (slot == nullptr)
        return -1;
    // The profiler now calls the adapter for every existing category.
    registry->AddCategoryCallback(&CategoryAdapter, slot);
    return 0;
}

int32_t PluginProfilerCallbacks::RemoveCategoryCallback(PluginProfilerCategoryCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr || callback == nullptr)
        return -1;
    CategorySlot* slot = nullptr;
    {
        SpinLockScope lock(m_CategoryLock);
        for (CategorySlot& candidate : m_CategorySlots)
            if (candidate.function == callback && candidate.userData == userData)
            {
                slot = &candidate;
                break;
            }
    }
    if (slot == nullptr)
        return -1;
    // Unregistered before the slot is freed, so no adapter call sees it half cleared.
    registry->RemoveCategoryCallback(&CategoryAdapter, slot);
    SpinLockScope lock(m_CategoryLock);
    slot->function = nullptr;
    slot->userData = nullptr;
    return 0;
}

int32_t PluginProfilerCallbacks::AddMarkerCreatedCallback(ProfilerMarkerCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr || callback == nullptr)
        return -1;
    {
        SpinLockScope lock(m_MarkerCreatedLock);
        if (m_MarkerCreatedCount >= kMaxMarkerCallbacks)
            return -1;
        m_MarkerCreated[m_MarkerCreatedCount++] = MarkerCreatedPair{callback, userData};
    }
    registry->AddMarkerCallback(callback, userData);
    return 0;
}

int32_t PluginProfilerCallbacks::RemoveMarkerCreatedCallback(ProfilerMarkerCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr)
        return -1;
    bool found = false;
    {
        SpinLockScope lock(m_MarkerCreatedLock);
        for (int32_t i = 0; i < m_MarkerCreatedCount; ++i)
            if (m_MarkerCreated[i].function == callback && m_MarkerCreated[i].userData == userData)
            {
                m_MarkerCreated[i] = m_MarkerCreated[--m_MarkerCreatedCount];
                found = true;
                break;
            }
    }
    if (found)
        registry->RemoveMarkerCallback(callback, userData);
    return 0;
}

int32_t PluginProfilerCallbacks::AddMarkerEventCallback(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr || marker == nullptr || callback == nullptr)
        return -1;
    ProfilerEventCallbackNode* node = KESTU_NEW(ProfilerEventCallbackNode, MemLabelIdentifier::Profiler);
    node->next = nullptr;
    node->callback = callback;
    node->userData = userData;
    ProfilerMarker* target = const_cast<ProfilerMarker*>(marker);
    {
        ReadWriteLock::AutoWriteLock lock(m_MarkerEventLock);
        m_MarkerEvents.push_back(MarkerRecord{target, node});
    }
    registry->AddEventCallback(node, GetProfilerMarkerEventChain(target));
    return 0;
}

int32_t PluginProfilerCallbacks::RemoveMarkerEventCallbacks(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr)
        return -1;
    dynamic_array<MarkerRecord> removed(MemLabelIdentifier::Profiler);
    {
        ReadWriteLock::AutoWriteLock lock(m_MarkerEventLock);
        for (size_t i = 0; i < m_MarkerEvents.size();)
        {
            const MarkerRecord& record = m_MarkerEvents[i];
            const bool matches = (marker == nullptr || record.marker == marker) && record.node->callback == callback
                && (userData == nullptr || record.node->userData == userData);
            if (!matches)
            {
                ++i;
                continue;
            }
            removed.push_back(record);
            m_MarkerEvents[i] = m_MarkerEvents.back();
            m_MarkerEvents.pop_back();
            if (marker != nullptr)
                break;
        }
    }
    if (removed.empty())
        return -1;
    for (const MarkerRecord& record : removed)
        registry->RemoveEventCallback(record.node, GetProfilerMarkerEventChain(record.marker));
    // A thread inside the chain may still hold a record: it is freed after the next frame.
    MutexLockScope lock(m_PendingFreeMutex);
    for (const MarkerRecord& record : removed)
        m_PendingFree[m_PendingFreeIndex].push_back(record.node);
    return 0;
}

void PluginProfilerCallbacks::FreePendingOnFrame(void* selfPointer)
{
    PluginProfilerCallbacks& self = *static_cast<PluginProfilerCallbacks*>(selfPointer);
    dynamic_array<ProfilerEventCallbackNode*> nodes(MemLabelIdentifier::Profiler);
    {
        MutexLockScope lock(self.m_PendingFreeMutex);
        const int32_t other = 1 - self.m_PendingFreeIndex;
        nodes.swap(self.m_PendingFree[other]);
        self.m_PendingFreeIndex = other;
    }
    self.FreeNodes(nodes);
}

void PluginProfilerCallbacks::FreeNodes(dynamic_array<ProfilerEventCallbackNode*>& nodes)
{
    for (ProfilerEventCallbackNode* node : nodes)
        KESTU_DELETE(node, MemLabelIdentifier::Profiler);
    nodes.clear();
}

size_t PluginProfilerCallbacks::GetPendingFreeCount()
{
    MutexLockScope lock(m_PendingFreeMutex);
    return m_PendingFree[0].size() + m_PendingFree[1].size();
}

int32_t PluginProfilerCallbacks::AddFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr || callback == nullptr)
        return -1;
    registry->AddFrameCallback(callback, userData);
    return 0;
}

int32_t PluginProfilerCallbacks::RemoveFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    ProfilerNameRegistry* registry = GetProfilerNameRegistry();
    if (registry == nullptr)
        return -1;
    registry->RemoveFrameCallback(callback, userData);
    return 0;
}

int32_t PluginProfilerCallbacks::AddThreadCallback(ProfilerThreadCallback callback, void* userData)
{
    ProfilerThreadRegistry* threads = GetProfilerThreadRegistry();
    if (GetProfilerNameRegistry() == nullptr || threads == nullptr || callback == nullptr)
        return -1;
    threads->AddThreadCallback(callback, userData);
    return 0;
}

int32_t PluginProfilerCallbacks::RemoveThreadCallback(ProfilerThreadCallback callback, void* userData)
{
    ProfilerThreadRegistry* threads = GetProfilerThreadRegistry();
    if (GetProfilerNameRegistry() == nullptr || threads == nullptr)
        return -1;
    threads->RemoveThreadCallback(callback, userData);
    return 0;
}

namespace
{
LazyStaticObject s_PluginProfilerCallbacks(MemLabelIdentifier::Profiler, 64);

PluginProfilerCallbacks* Instance()
{
    return s_PluginProfilerCallbacks.Get<PluginProfilerCallbacks>();
}

// Each entry answers -1 outside the instance's life.

const PluginProfilerCallbacksInterface s_Interface = {
    [](PluginProfilerCategoryCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->AddCategoryCallback(f, u) : -1; },
    [](PluginProfilerCategoryCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->RemoveCategoryCallback(f, u) : -1; },
    [](ProfilerMarkerCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->AddMarkerCreatedCallback(f, u) : -1; },
    [](ProfilerMarkerCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->RemoveMarkerCreatedCallback(f, u) : -1; },
    [](const ProfilerMarker* m, PluginProfilerMarkerEventCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->AddMarkerEventCallback(m, f, u) : -1; },
    [](const ProfilerMarker* m, PluginProfilerMarkerEventCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->RemoveMarkerEventCallbacks(m, f, u) : -1; },
    [](ProfilerFrameCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->AddFrameCallback(f, u) : -1; },
    [](ProfilerFrameCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->RemoveFrameCallback(f, u) : -1; },
    [](ProfilerThreadCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->AddThreadCallback(f, u) : -1; },
    [](ProfilerThreadCallback f, void* u) -> int32_t { PluginProfilerCallbacks* s = Instance(); return s != nullptr ? s->RemoveThreadCallback(f, u) : -1; },
};

void PluginProfilerCallbacksCreate(void*)
{
    s_PluginProfilerCallbacks.Create<PluginProfilerCallbacks>();
    GetPluginInterfaceRegistry().RegisterInterfaceSplit(kPluginProfilerCallbacksGUIDHigh, kPluginProfilerCallbacksGUIDLow,
        const_cast<PluginProfilerCallbacksInterface*>(&s_Interface));
}
void PluginProfilerCallbacksDestroy(void*) { s_PluginProfilerCallbacks.Destroy<PluginProfilerCallbacks>(); }
InitCleanupCallback s_PluginProfilerCallbacksNode(&PluginProfilerCallbacksCreate, &PluginProfilerCallbacksDestroy, -9);
}

const PluginProfilerCallbacksInterface& GetPluginProfilerCallbacksInterface() { return s_Interface; }
