// The loaded GI data: every RadiosityData and ProbeSetData the GI holds. A load parks its records
// under its request number (pending) and CommitPending moves them, in one step, into the live
// tables keyed by GUID, where the GI runtime looks them up and from which they are removed when
// no longer wanted. A record is destroyed when it leaves the registry; a second record of a GUID
// already live is destroyed at the commit and the live one stays.
//
// Loading threads add pending records and the main thread commits, both under the registry's
// lock. The live tables, their lookups and removals are the main thread's, between commits, and
// are not locked. The registry does not destroy live records when it is destroyed: its owner
// removes them first (Clear).
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedGuidSet.h"
#include "Runtime/Threads/Mutex.h"

// Whether the GI kit still holds a system or probe set of a data hash; the registry drops the live
// data of those it does not (the GI runtime answers).
class IGIKitContents
{
public:
    virtual bool IsSystemInKit(const Hash128& dataHash) const = 0;
    virtual bool IsProbeSetInKit(const Hash128& dataHash) const = 0;

protected:
    ~IGIKitContents() = default;
};

class GIDataRegistry
{
public:
    GIDataRegistry();
    ~GIDataRegistry();
    GIDataRegistry(const GIDataRegistry&) = delete;
    GIDataRegistry& operator=(const GIDataRegistry&) = delete;

    // Take ownership of the record; any thread.
    void AddPendingSystem(uint32_t request, const RadiosityData& data);
    void AddPendingProbeSet(uint32_t request, const ProbeSetData& data);
    // Everything pending under the request goes live, in the order it was added.
    void CommitPending(uint32_t request);

    // Destroy the live record of the GUID; nothing when it is not live.
    void RemoveSystem(const Hash128& guid);
    void RemoveProbeSet(const Hash128& guid);
    // Remove, ascending, every live GUID the wanted set lacks; the number removed.
    int32_t RemoveSystemsNotIn(SortedGuidSet& wanted);
    int32_t RemoveProbeSetsNotIn(SortedGuidSet& wanted);
    // Remove the live records the kit no longer holds; the number removed.
    int32_t RemoveUnusedSystems(const IGIKitContents& kit);
    int32_t RemoveUnusedProbeSets(const IGIKitContents& kit);
    // Destroys every record, live and pending.
    void Clear();

    // The live record, or null; valid until it is removed.
    RadiosityData* FindSystem(const Hash128& guid);
    // The address of the live record's input workspace field, or null.
    Enlighten::InputWorkspace** FindSystemInputWorkspace(const Hash128& guid);
    ProbeSetData* FindProbeSet(const Hash128& guid);
    // The GUIDs of the live records.
    SortedGuidSet& GetLiveSystems() { return m_LiveSystemSet; }
    SortedGuidSet& GetLiveProbeSets() { return m_LiveProbeSetSet; }

    // Returns once no other thread is inside the registry's lock.
    void WaitForAccess();

private:
    typedef std::map<Hash128, RadiosityData, Hash128KeyLess, StlLabelAllocator<std::pair<const Hash128, RadiosityData>, MemLabelIdentifier::GI>>
        SystemMap;
    typedef std::map<Hash128, ProbeSetData, Hash128KeyLess, StlLabelAllocator<std::pair<const Hash128, ProbeSetData>, MemLabelIdentifier::GI>>
        ProbeSetMap;

    Mutex m_Mutex;
    HashMap<uint32_t, dynamic_array<RadiosityData>*> m_PendingSystems;
    HashMap<uint32_t, dynamic_array<ProbeSetData>*> m_PendingProbeSets;
    SortedGuidSet m_LiveSystemSet;
    SystemMap m_LiveSystems;
    SortedGuidSet m_LiveProbeSetSet;
    ProbeSetMap m_LiveProbeSets;
};
