#include "Runtime/GI/Enlighten/GIDataRegistry.h"

namespace
{
template<class Record, class Map>
void AddPendingRecord(Map& pending, uint32_t request, const Record& record)
{
    dynamic_array<Record>*& list = pending.FindOrInsert(request);
    if (list == nullptr)
        list = KESTU_NEW(dynamic_array<Record>, MemLabelIdentifier::GI, MemLabelIdentifier::GI);
    list->push_back(record);
}

template<class Record, class Map, class LiveMap, class GuidOf>
void CommitPendingRecords(Map& pending, uint32_t request, LiveMap& live, SortedGuidSet& liveSet, GuidOf guidOf)
{
    auto it = pending.Find(request);
    if (it == pending.end())
        return;
    dynamic_array<Record>* list = it->value;
    for (Record& record : *list)
    {
        const Hash128 guid = guidOf(record);
        if (live.emplace(guid, record).second)
            liveSet.Add(guid);
        else
            record.Destroy();
    }
    KESTU_DELETE(list, MemLabelIdentifier::GI);
    pending.Erase(it);
}

template<class LiveMap>
void RemoveLiveRecord(LiveMap& live, SortedGuidSet& liveSet, const Hash128& guid)
{
    auto it = live.find(guid);
    if (it != live.end())
    {
        it->second.Destroy();
        live.erase(it);
    }
    liveSet.Remove(guid);
}

template<class Record, class Map>
void DestroyPendingRecords(Map& pending)
{
    for (auto& entry : pending)
    {
        for (Record& record : *entry.value)
            record.Destroy();
        KESTU_DELETE(entry.value, MemLabelIdentifier::GI);
    }
    pending.Clear();
}

template<class Record, class Map>
void FreePendingRecordLists(Map& pending)
{
    for (auto& entry : pending)
        KESTU_DELETE(entry.value, MemLabelIdentifier::GI);
}
} // namespace

GIDataRegistry::GIDataRegistry()
    : m_PendingSystems(MemLabelIdentifier::HashMap)
    , m_PendingProbeSets(MemLabelIdentifier::HashMap)
    , m_LiveSystemSet(MemLabelIdentifier::Default)
    , m_LiveProbeSetSet(MemLabelIdentifier::Default)
{
}

GIDataRegistry::~GIDataRegistry()
{
    WaitForAccess();
    // The lists go; the records in them and in the live tables are the owner's to remove first.
    FreePendingRecordLists<ProbeSetData>(m_PendingProbeSets);
    FreePendingRecordLists<RadiosityData>(m_PendingSystems);
}

void GIDataRegistry::AddPendingSystem(uint32_t request, const RadiosityData& data)
{
    MutexLockScope lock(m_Mutex);
    AddPendingRecord(m_PendingSystems, request, data);
}

void GIDataRegistry::AddPendingProbeSet(uint32_t request, const ProbeSetData& data)
{
    MutexLockScope lock(m_Mutex);
    AddPendingRecord(m_PendingProbeSets, request, data);
}

void GIDataRegistry::CommitPending(uint32_t request)
{
    MutexLockScope lock(m_Mutex);
    CommitPendingRecords<RadiosityData>(m_PendingSystems, request, m_LiveSystems, m_LiveSystemSet, [](const RadiosityData& r) { return r.systemGuid; });
    CommitPendingRecords<ProbeSetData>(m_PendingProbeSets, request, m_LiveProbeSets, m_LiveProbeSetSet, [](const ProbeSetData& r) { return r.probeSetGuid; });
}

void GIDataRegistry::RemoveSystem(const Hash128& guid)
{
    RemoveLiveRecord(m_LiveSystems, m_LiveSystemSet, guid);
}

void GIDataRegistry::RemoveProbeSet(const Hash128& guid)
{
    RemoveLiveRecord(m_LiveProbeSets, m_LiveProbeSetSet, guid);
}

int32_t GIDataRegistry::RemoveSystemsNotIn(SortedGuidSet& wanted)
{
    dynamic_array<Hash128> removed(MemLabelIdentifier::TempAlloc), added(MemLabelIdentifier::TempAlloc);
    DiffSets(m_LiveSystemSet, wanted, removed, added);
    for (const Hash128& guid : removed)
        RemoveSystem(guid);
    return int32_t(removed.size());
}

int32_t GIDataRegistry::RemoveProbeSetsNotIn(SortedGuidSet& wanted)
{
    dynamic_array<Hash128> removed(MemLabelIdentifier::TempAlloc), added(MemLabelIdentifier::TempAlloc);
    DiffSets(m_LiveProbeSetSet, wanted, removed, added);
    for (const Hash128& guid : removed)
        RemoveProbeSet(guid);
    return int32_t(removed.size());
}

int32_t GIDataRegistry::RemoveUnusedSystems(const IGIKitContents& kit)
{
    dynamic_array<Hash128> unused(MemLabelIdentifier::TempAlloc);
    for (const auto& entry : m_LiveSystems)
        if (!kit.IsSystemInKit(entry.first))
            unused.push_back(entry.first);
    for (const Hash128& guid : unused)
        RemoveSystem(guid);
    return int32_t(unused.size());
}

int32_t GIDataRegistry::RemoveUnusedProbeSets(const IGIKitContents& kit)
{
    dynamic_array<Hash128> unused(MemLabelIdentifier::TempAlloc);
    for (const auto& entry : m_LiveProbeSets)
        if (!kit.IsProbeSetInKit(entry.first))
            unused.push_back(entry.first);
    for (const Hash128& guid : unused)
        RemoveProbeSet(guid);
    return int32_t(unused.size());
}

void GIDataRegistry::Clear()
{
    MutexLockScope lock(m_Mutex);
    DestroyPendingRecords<RadiosityData>(m_PendingSystems);
    DestroyPendingRecords<ProbeSetData>(m_PendingProbeSets);
    for (auto& entry : m_LiveSystems)
        entry.second.Destroy();
    m_LiveSystems.clear();
    m_LiveSystemSet.Clear();
    for (auto& entry : m_LiveProbeSets)
        entry.second.Destroy();
    m_LiveProbeSets.clear();
    m_LiveProbeSetSet.Clear();
}

RadiosityData* GIDataRegistry::FindSystem(const Hash128& guid)
{
    auto it = m_LiveSystems.find(guid);
    return it != m_LiveSystems.end() ? &it->second : nullptr;
}

Enlighten::InputWorkspace** GIDataRegistry::FindSystemInputWorkspace(const Hash128& guid)
{
    RadiosityData* data = FindSystem(guid);
    return data != nullptr ? &data->inputWorkspace : nullptr;
}

ProbeSetData* GIDataRegistry::FindProbeSet(const Hash128& guid)
{
    auto it = m_LiveProbeSets.find(guid);
    return it != m_LiveProbeSets.end() ? &it->second : nullptr;
}

void GIDataRegistry::WaitForAccess()
{
    m_Mutex.Lock();
    m_Mutex.Unlock();
}
