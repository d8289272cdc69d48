#include "Runtime/Transform/TransformAccessArrayHandles.h"
#include <algorithm>
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
struct AccessArrayEntry
{
    int32_t instanceID;
    TransformAccessArray* array;
    uint32_t position;
};

// Sorted by instance ID; several entries per ID.
struct AccessArrayRegistry
{
    AccessArrayRegistry() : entries(MemLabelIdentifier::Transform) {}
    dynamic_array<AccessArrayEntry> entries;
};

LazyStaticInstance<AccessArrayRegistry> s_AccessArrayRegistry(MemLabelIdentifier::Transform, 0);

int32_t s_AccessArrayChangeHandle = -1;
int32_t s_AccessArrayDestroyHandle = -1;
int32_t s_AccessArrayClearHandle = -1;

bool AccessEntryBefore(const AccessArrayEntry& entry, int32_t instanceID)
{
    return entry.instanceID < instanceID;
}

dynamic_array<AccessArrayEntry>& AccessEntries()
{
    return s_AccessArrayRegistry.Get()->entries;
}

// The range of the instance ID's entries.
AccessArrayEntry* AccessEntriesBegin(int32_t instanceID)
{
    dynamic_array<AccessArrayEntry>& entries = AccessEntries();
    return std::lower_bound(entries.begin(), entries.end(), instanceID, &AccessEntryBefore);
}

AccessArrayEntry* AccessEntriesEnd(AccessArrayEntry* from, int32_t instanceID)
{
    AccessArrayEntry* end = AccessEntries().end();
    while (from != end && from->instanceID == instanceID)
        ++from;
    return from;
}

uint32_t AccessArrayHandleBits()
{
    uint32_t bits = 0;
    for (int32_t handle : {s_AccessArrayChangeHandle, s_AccessArrayDestroyHandle, s_AccessArrayClearHandle})
        if (handle >= 0)
            bits |= 1u << handle;
    return bits;
}

void ForEachAccessInBatch(const TransformAccess* transforms, uint32_t count, TransformAccess (*newAccess)(const TransformAccess&), bool clearInterest, bool remove)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        if (transform != nullptr)
            TransformAccessArrayHandles::UpdateEntries(transform->GetInstanceID(), newAccess(transforms[i]), clearInterest, remove);
    }
}

TransformAccess SameAccess(const TransformAccess& access) { return access; }
TransformAccess EmptyAccess(const TransformAccess&) { return TransformAccess{nullptr, 0}; }

void OnAccessArrayChange(const TransformAccess* transforms, uint32_t count) { ForEachAccessInBatch(transforms, count, &SameAccess, false, false); }
void OnAccessArrayDestroy(const TransformAccess* transforms, uint32_t count) { ForEachAccessInBatch(transforms, count, &EmptyAccess, true, true); }
void OnAccessArrayClear(const TransformAccess* transforms, uint32_t count) { ForEachAccessInBatch(transforms, count, &EmptyAccess, true, false); }

// After both dispatchers (order -2).
InitCleanupCallback s_AccessArrayHandlesNode(&TransformAccessArrayHandles::Register, &TransformAccessArrayHandles::Unregister, 0);
} // namespace

void TransformAccessArrayHandles::Register(void*)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr || s_AccessArrayChangeHandle != -1)
        return;
    s_AccessArrayChangeHandle = dispatch->RegisterSystem("kTransformAccessArrayChangeHandle", TransformHierarchyChangeDispatch::kInterestedInTransformAccess, &OnAccessArrayChange);
    s_AccessArrayDestroyHandle = dispatch->RegisterSystem("kTransformAccessArrayDestroyHandle", TransformHierarchyChangeDispatch::kInterestedInDestroy, &OnAccessArrayDestroy);
    s_AccessArrayClearHandle = dispatch->RegisterSystem("kTransformAccessArrayClearHandle", TransformHierarchyChangeDispatch::kInterestedInHierarchyClear, &OnAccessArrayClear);
}

void TransformAccessArrayHandles::Unregister(void*)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_AccessArrayClearHandle);
        dispatch->UnregisterSystem(s_AccessArrayDestroyHandle);
        dispatch->UnregisterSystem(s_AccessArrayChangeHandle);
    }
    s_AccessArrayClearHandle = s_AccessArrayDestroyHandle = s_AccessArrayChangeHandle = -1;
}

void TransformAccessArrayHandles::Add(TransformAccessArray& array, Transform& transform)
{
    const TransformAccess access = transform.GetTransformAccess();
    const uint32_t position = static_cast<uint32_t>(array.accesses.size());
    array.accesses.push_back(access);
    array.dirty = true;
    const int32_t id = transform.GetInstanceID();
    dynamic_array<AccessArrayEntry>& entries = AccessEntries();
    AccessArrayEntry* at = AccessEntriesEnd(AccessEntriesBegin(id), id);
    entries.insert(at, AccessArrayEntry{id, &array, position});
    if (access.hierarchy != nullptr)
        access.hierarchy->hierarchySystemInterested[access.index] |= AccessArrayHandleBits();
}

void TransformAccessArrayHandles::RemoveArray(const TransformAccessArray& array)
{
    dynamic_array<AccessArrayEntry>& entries = AccessEntries();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&array](const AccessArrayEntry& e) { return e.array == &array; }), entries.end());
}

void TransformAccessArrayHandles::UpdateEntries(int32_t instanceID, TransformAccess newAccess, bool clearInterest, bool remove)
{
    AccessArrayEntry* begin = AccessEntriesBegin(instanceID);
    AccessArrayEntry* end = AccessEntriesEnd(begin, instanceID);
    if (begin == end)
        return;
    if (clearInterest)
    {
        const TransformAccess current = begin->array->accesses[begin->position];
        if (current.hierarchy != nullptr)
            current.hierarchy->hierarchySystemInterested[current.index] &= ~AccessArrayHandleBits();
    }
    for (AccessArrayEntry* entry = begin; entry != end; ++entry)
    {
        entry->array->accesses[entry->position] = newAccess;
        entry->array->dirty = true;
    }
    if (remove)
        AccessEntries().erase(begin, end);
}

size_t TransformAccessArrayHandles::CountEntries(int32_t instanceID)
{
    AccessArrayEntry* begin = AccessEntriesBegin(instanceID);
    return static_cast<size_t>(AccessEntriesEnd(begin, instanceID) - begin);
}
