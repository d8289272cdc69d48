// Tells up to 31 systems at once, through a callback, of structural events on the transforms
// they watch: a transform moved to another storage or slot, got a new parent, is about to be
// destroyed, had its Transform component replaced, its storage is being cleared, or something
// changed below it. Every transform carries a mask of the systems watching it.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"

struct TransformHierarchy;
struct TransformAccess;
struct TypeRecord;

class TransformHierarchyChangeDispatch
{
public:
    // Event kinds (bits); a system's entry holds the kinds it wants.
    enum InterestKind : uint32_t
    {
        kInterestedInTransformAccess = 1,   // the subtree moved to another storage or slot
        kInterestedInChildHierarchy = 2,    // a child was added, removed or reordered below
        kInterestedInParent = 4,            // the subtree got a new parent
        kInterestedInDestroy = 8,           // the subtree is about to be destroyed
        kInterestedInTransformReplaced = 16, // the slot's Transform component was replaced
        kInterestedInHierarchyClear = 32,   // the storage is being cleared
    };
    static constexpr int32_t kMaxSystems = 31;

    typedef void (*Callback)(const TransformAccess* transforms, uint32_t count);

    TransformHierarchyChangeDispatch();
    ~TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // The first free entry 0..30; -1 (reported) when all are taken. Kinds must not be 0.
    int32_t RegisterSystem(const char* name, uint32_t kinds, Callback callback);
    // Also makes transforms of the class (or carrying a component of it) permanently watched.
    int32_t RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds, Callback callback);
    // Frees the entry and sets the handle to -1; -1 is ignored.
    void UnregisterSystem(int32_t& handle);

    void SetSystemInterested(TransformHierarchy& hierarchy, uint32_t index, int32_t system, bool interested) const;
    bool GetSystemInterested(const TransformHierarchy& hierarchy, uint32_t index, int32_t system) const;
    void AddPermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const;
    void RemovePermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const;
    void RecalculatePermanentInterest(TransformHierarchy& hierarchy, uint32_t index) const;

    // Each system whose kinds meet `kinds` is called once with the transforms concerned that it
    // watches, when there is at least one: the slot alone; the slot and its ancestors (index -1:
    // none); the slot and its descendants.
    void DispatchTransform(TransformHierarchy& hierarchy, uint32_t index, uint32_t kinds) const;
    void DispatchParentChain(TransformHierarchy& hierarchy, int32_t index, uint32_t kinds) const;
    void DispatchSubtree(TransformHierarchy& hierarchy, uint32_t index, uint32_t kinds) const;

    uint32_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    // Systems registered together with a component class.
    uint32_t GetPermanentInterestSystems() const { return m_PermanentInterestSystems; }
    const char* GetSystemName(int32_t system) const;

private:
    struct SystemEntry
    {
        uint32_t kinds; // 0: free
        Callback callback;
        basic_string name;
    };

    uint32_t PermanentInterestOf(uint32_t typeIndex) const;
    // The registered systems with a callback that want any of the kinds.
    uint32_t SystemsWantingKinds(uint32_t kinds) const;

    uint32_t m_RegisteredSystems;
    // Per kind bit: the registered systems with a callback that want it.
    uint32_t m_SystemsByKind[32];
    SystemEntry m_Systems[kMaxSystems];
    uint32_t m_PermanentInterestSystems;
    HashMap<uint32_t, uint32_t> m_PermanentInterestByType;
};

// The engine's instance, made with the change dispatch; null outside start-up and clean-up.
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
