// Tells engine systems which transforms changed, without a callback per write. Up to 64 change
// systems register for kinds of change; every transform carries a mask of the systems
// interested in it and a mask of the systems for which it changed. Transform writes only set
// bits and queue their hierarchy storage; each system later gathers and clears the transforms
// that changed for it in one bulk call that runs as jobs over the queued storages.
//
// Main thread only, except for the gather's jobs, which each touch the storages of their own
// range of the queue.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"

struct TransformHierarchy;
struct TransformAccess;
struct TypeRecord;

class TransformChangeDispatch
{
public:
    // Interest kinds; a system registers for a set of them, bit n = kind n.
    enum InterestKind : uint32_t
    {
        kInterestedInGlobalTranslation = 0, // own local position, or any ancestor's position, rotation or scale
        kInterestedInGlobalRotation = 1,    // own local rotation, or an ancestor's rotation or scale
        kInterestedInGlobalScale = 2,       // own local scale or an ancestor's scale
        kInterestedInExplicitChange = 3,    // marked by the system's owner
        kInterestedInParent = 4,            // the transform or an ancestor got a new parent
        kInterestedInSiblingOrder = 5,      // sibling order changed for it or an ancestor
        kInterestedInAnimation = 6,         // written by animation
        kInterestedInLocalChange = 7,       // its own local values (never told to descendants)
        kInterestedInReserved = 8,
        kInterestKindCount = 9,
    };
    static constexpr int32_t kMaxSystems = 64;

    // Called on job threads with up to 32 transforms and the bits that were cleared on each.
    typedef void (*ChangedTransformsCallback)(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t* changedBits, uint32_t count);
    typedef void (*FinishedCallback)(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The lowest free handle 0..63; -1 (reported) when all are taken.
    int32_t RegisterSystem(const char* name, uint32_t kinds);
    // Also makes every transform of the class or a non-abstract descendant, and every transform
    // whose game object carries such a component, permanently interested.
    int32_t RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds);
    // Frees the handle and sets it to -1; -1 is ignored. Per-storage bits are left as they are.
    void UnregisterSystem(int32_t& handle);
    // The systems registered for any of the kinds (bit n = kind n).
    uint64_t GetSystemsInterestedIn(uint32_t kinds) const;

    void SetSystemInterested(TransformHierarchy& hierarchy, uint32_t index, int32_t system, bool interested) const;
    bool GetSystemInterested(const TransformHierarchy& hierarchy, uint32_t index, int32_t system) const;
    // A component of the class was added to, or removed from, the game object of the slot's
    // transform; the recalculation reads the transform's class and its game object's components.
    void AddPermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const;
    void RemovePermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const;
    void RecalculatePermanentInterest(TransformHierarchy& hierarchy, uint32_t index) const;

    // After a marking write: remembers the storage's systems as changed and queues it once,
    // unless its only marks are for the has-changed system.
    void QueueHierarchyChanges(TransformHierarchy& hierarchy);
    void QueueTransformAccessChanges(const TransformAccess& access);
    // Before a storage is freed.
    void DequeueHierarchy(TransformHierarchy& hierarchy);

    // Clears the marks of the systems on every queued transform, handing the transforms that
    // had any to callback in batches of 32 from up to 16 jobs, then compacts the queue. finished
    // (optional) is called on the calling thread at the end. Returns after every job is done.
    void ForEachChangedTransform(uint64_t systems, ChangedTransformsCallback callback, void* userData, FinishedCallback finished);
    // The changed transforms of one system, cleared; answers their count.
    uint32_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out);
    // The same for several systems, with the bits cleared on each transform.
    uint32_t GetAndClearChangedTransformsWithMasks(uint64_t systems, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& outBits);
    // The number of transforms in the queued storages that are interested in and changed for
    // any of the systems; completes those storages' fences.
    uint64_t CountChangedTransformsUpperBound(uint64_t systems);
    // Whether any transform was marked for the systems; those marks are cleared.
    bool HasChanges(uint64_t systems);

    // Copies the per-kind masks a storage caches (kinds 7, 0, 1, 2).
    void CopyCachedSystemMasks(TransformHierarchy& hierarchy) const;

    uint64_t GetHasChangedSystem() const { return m_HasChangedSystem; }
    void SetHasChangedSystem(uint64_t systemBit) { m_HasChangedSystem = systemBit; }
    uint64_t GetChangedSystems() const { return m_ChangedSystems; }
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    // Systems registered together with a component class.
    uint64_t GetPermanentInterestSystems() const { return m_PermanentInterestSystems; }
    const char* GetSystemName(int32_t system) const;
    const dynamic_array<TransformHierarchy*>& GetQueuedHierarchies() const { return m_QueuedHierarchies; }

private:
    uint64_t PermanentInterestOf(uint32_t typeIndex) const;

    uint64_t m_ChangedSystems;
    dynamic_array<TransformHierarchy*> m_QueuedHierarchies;
    uint64_t m_KindSystems[kInterestKindCount];
    uint64_t m_RegisteredSystems;
    basic_string m_SystemNames[kMaxSystems]; // empty when free
    uint64_t m_PermanentInterestSystems;
    HashMap<uint32_t, uint64_t> m_PermanentInterestByType;
    uint64_t m_HasChangedSystem;
};

// The engine's instance: made by an initialise callback before the modules that register
// systems, destroyed at clean-up; null outside.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
TransformChangeDispatch& GetTransformChangeDispatch();
