#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/PermanentInterest.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
// Made before the modules that register systems.
LazyStaticInstance<TransformHierarchyChangeDispatch> s_TransformHierarchyChangeDispatch(MemLabelIdentifier::Default, -2);

// Temporary arrays of up to this many entries live on the stack.
constexpr uint32_t kStackEntries = 124;
} // namespace

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return s_TransformHierarchyChangeDispatch.Get();
}

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *s_TransformHierarchyChangeDispatch.Get();
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_RegisteredSystems(0), m_PermanentInterestSystems(0), m_PermanentInterestByType(MemLabelIdentifier::HashMap)
{
    for (uint32_t& systems : m_SystemsByKind)
        systems = 0;
    for (SystemEntry& entry : m_Systems)
    {
        entry.kinds = 0;
        entry.callback = nullptr;
    }
}

TransformHierarchyChangeDispatch::~TransformHierarchyChangeDispatch()
{
}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kinds, Callback callback)
{
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        SystemEntry& entry = m_Systems[i];
        if (entry.kinds != 0)
            continue;
        // A free entry is recognised by its kinds: a system wanting nothing would stay free.
        AssertMsg(kinds != 0, "A hierarchy change system must name at least one kind");
        entry.kinds = kinds;
        entry.callback = callback;
        entry.name = name != nullptr ? name : "";
        m_RegisteredSystems |= 1u << i;
        if (callback != nullptr)
            for (uint32_t bits = kinds; bits != 0; bits &= bits - 1)
                m_SystemsByKind[__builtin_ctz(bits)] |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds, Callback callback)
{
    const int32_t handle = RegisterSystem(name, kinds, callback);
    if (handle < 0 || type == nullptr)
        return handle;
    const uint32_t bit = 1u << handle;
    m_PermanentInterestSystems |= bit;
    dynamic_array<const TypeRecord*, 0> classes(MemLabelIdentifier::TempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, classes, true);
    for (const TypeRecord* derived : classes)
        m_PermanentInterestByType[derived->typeIndex] |= bit;
    return handle;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle < 0 || handle >= kMaxSystems)
    {
        handle = -1;
        return;
    }
    const uint32_t bit = 1u << handle;
    m_RegisteredSystems &= ~bit;
    for (uint32_t& systems : m_SystemsByKind)
        systems &= ~bit;
    SystemEntry& entry = m_Systems[handle];
    entry.kinds = 0;
    entry.callback = nullptr;
    entry.name.assign("", 0);
    handle = -1;
    if ((m_PermanentInterestSystems & bit) != 0)
    {
        for (auto& mapped : m_PermanentInterestByType)
            mapped.value &= ~bit;
        m_PermanentInterestSystems &= ~bit;
    }
}

const char* TransformHierarchyChangeDispatch::GetSystemName(int32_t system) const
{
    return system >= 0 && system < kMaxSystems ? m_Systems[system].name.c_str() : "";
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, uint32_t index, int32_t system, bool interested) const
{
    if (system < 0 || system >= kMaxSystems)
        return;
    const uint32_t bit = 1u << system;
    if (interested)
        hierarchy.hierarchySystemInterested[index] |= bit;
    else
        hierarchy.hierarchySystemInterested[index] &= ~bit;
}

bool TransformHierarchyChangeDispatch::GetSystemInterested(const TransformHierarchy& hierarchy, uint32_t index, int32_t system) const
{
    if (system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.hierarchySystemInterested[index] & (1u << system)) != 0;
}

uint32_t TransformHierarchyChangeDispatch::PermanentInterestOf(uint32_t typeIndex) const
{
    HashMap<uint32_t, uint32_t>::const_iterator found = m_PermanentInterestByType.Find(typeIndex);
    return found != m_PermanentInterestByType.end() ? found->value : 0;
}

void TransformHierarchyChangeDispatch::AddPermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const
{
    if (componentClass != nullptr)
        hierarchy.hierarchySystemInterested[index] |= PermanentInterestOf(componentClass->typeIndex);
}

void TransformHierarchyChangeDispatch::RemovePermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const
{
    if (componentClass != nullptr && m_PermanentInterestByType.Find(componentClass->typeIndex) != m_PermanentInterestByType.end())
        RecalculatePermanentInterest(hierarchy, index);
}

void TransformHierarchyChangeDispatch::RecalculatePermanentInterest(TransformHierarchy& hierarchy, uint32_t index) const
{
    const uint32_t interest = (hierarchy.hierarchySystemInterested[index] & ~m_PermanentInterestSystems)
        | CollectPermanentInterest<uint32_t>(hierarchy.transforms[index], [this](uint32_t typeIndex) { return PermanentInterestOf(typeIndex); });
    hierarchy.hierarchySystemInterested[index] = interest;
}

uint32_t TransformHierarchyChangeDispatch::SystemsWantingKinds(uint32_t kinds) const
{
    uint32_t wanting = 0;
    for (uint32_t bits = kinds; bits != 0; bits &= bits - 1)
        wanting |= m_SystemsByKind[__builtin_ctz(bits)];
    return wanting;
}

void TransformHierarchyChangeDispatch::DispatchTransform(TransformHierarchy& hierarchy, uint32_t index, uint32_t kinds) const
{
    const uint32_t watching = hierarchy.hierarchySystemInterested[index];
    const TransformAccess access = {&hierarchy, index};
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        const SystemEntry& entry = m_Systems[i];
        if ((watching & (1u << i)) != 0 && (entry.kinds & kinds) != 0 && entry.callback != nullptr)
            entry.callback(&access, 1);
    }
}

void TransformHierarchyChangeDispatch::DispatchParentChain(TransformHierarchy& hierarchy, int32_t index, uint32_t kinds) const
{
    if (index < 0)
        return;
    // The chain from a slot to the root is never longer than the storage.
    uint32_t depth = 0;
    uint32_t interested = 0;
    for (int32_t slot = index; slot >= 0 && depth < hierarchy.capacity; slot = slot != 0 ? hierarchy.parentIndices[slot] : -1)
    {
        interested |= hierarchy.hierarchySystemInterested[slot];
        ++depth;
    }
    if ((interested & SystemsWantingKinds(kinds)) == 0)
        return;

    TempAllocScope scope;
    TransformAccess stackEntries[kStackEntries];
    TransformAccess* entries = depth <= kStackEntries ? stackEntries : static_cast<TransformAccess*>(scope.Allocate(depth * sizeof(TransformAccess), __FILE__, __LINE__));
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        const SystemEntry& entry = m_Systems[i];
        if ((entry.kinds & kinds) == 0 || entry.callback == nullptr)
            continue;
        const uint32_t bit = 1u << i;
        uint32_t count = 0, visited = 0;
        for (int32_t slot = index; slot >= 0 && visited < depth; slot = slot != 0 ? hierarchy.parentIndices[slot] : -1, ++visited)
            if ((hierarchy.hierarchySystemInterested[slot] & bit) != 0)
                entries[count++] = TransformAccess{&hierarchy, static_cast<uint32_t>(slot)};
        if (count != 0)
            entry.callback(entries, count);
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& hierarchy, uint32_t index, uint32_t kinds) const
{
    uint32_t n = hierarchy.deepChildCounts[index];
    if (n > hierarchy.capacity)
        n = hierarchy.capacity;
    if (n == 0)
        return;
    const uint32_t wanting = SystemsWantingKinds(kinds);
    if (wanting == 0)
        return;
    // A subtree no such system watches (a destroyed tree, usually) costs one walk.
    uint32_t interested = 0;
    int32_t walk = static_cast<int32_t>(index);
    for (uint32_t visited = 0; visited < n && walk >= 0; ++visited)
    {
        interested |= hierarchy.hierarchySystemInterested[walk];
        walk = hierarchy.nextIndices[walk];
    }
    if ((interested & wanting) == 0)
        return;

    TempAllocScope scope;
    TransformAccess stackEntries[kStackEntries];
    TransformAccess* entries = n <= kStackEntries ? stackEntries : static_cast<TransformAccess*>(scope.Allocate(n * sizeof(TransformAccess), __FILE__, __LINE__));
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        const SystemEntry& entry = m_Systems[i];
        if ((entry.kinds & kinds) == 0 || entry.callback == nullptr)
            continue;
        const uint32_t bit = 1u << i;
        uint32_t count = 0;
        int32_t slot = static_cast<int32_t>(index);
        for (uint32_t visited = 0; visited < n && slot >= 0; ++visited)
        {
            if ((hierarchy.hierarchySystemInterested[slot] & bit) != 0)
                entries[count++] = TransformAccess{&hierarchy, static_cast<uint32_t>(slot)};
            slot = hierarchy.nextIndices[slot];
        }
        if (count != 0)
            entry.callback(entries, count);
    }
}
