// Keeps transform access arrays in step with the transform hierarchy: every array position that
// holds a transform is listed under the transform's instance ID, and three hierarchy-change
// systems ("kTransformAccessArrayChangeHandle" for moves, "kTransformAccessArrayDestroyHandle"
// for destruction, "kTransformAccessArrayClearHandle" for a cleared storage) rewrite those
// positions. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/Transform.h"

// The transforms a job reads, by access.
struct TransformAccessArray
{
    TransformAccessArray() : accesses(MemLabelIdentifier::Transform), dirty(false) {}

    dynamic_array<TransformAccess> accesses;
    bool dirty;
};

namespace TransformAccessArrayHandles
{
// Static initialise and clean-up callbacks: the three systems are registered, and unregistered
// in reverse order (clear, destroy, change).
void Register(void* = nullptr);
void Unregister(void* = nullptr);

// Appends the transform to the array, lists the position under the transform and sets the
// three systems' interest on its slot. The transform has a storage.
void Add(TransformAccessArray& array, Transform& transform);
// Forgets every position of the array (before the array goes).
void RemoveArray(const TransformAccessArray& array);

// Stores newAccess into every listed position of the transform and marks the arrays dirty; with
// clearInterest the three systems' interest bits leave the transform's current slot; with remove
// the transform's entries go.
void UpdateEntries(int32_t instanceID, TransformAccess newAccess, bool clearInterest, bool remove);

// Listed positions of the transform.
size_t CountEntries(int32_t instanceID);
}
