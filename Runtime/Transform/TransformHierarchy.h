// The packed storage of one hierarchy of transforms: parallel arrays with one slot per
// transform, slot 0 the root, the used slots chained in depth-first order through nextIndices
// and the free slots in a second chain from firstFree. One labelled block holds the header and
// every array.
//
// Main thread only, except for job code that reaches slots as TransformAccess and records its
// pending work in the fence; everything that reads or writes a storage waits for the fence first.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

class Transform;
class Matrix4x4f;
struct Quaternionf;

// Local translation (x, y, z, 0), rotation quaternion (x, y, z, w) and scale (x, y, z, 0).
struct TransformTRS
{
    math::float4 t;
    math::float4 q;
    math::float4 s;
};

struct TransformHierarchy
{
    JobGroupHandle fence;          // job work still pending on this storage
    uint32_t capacity;
    int32_t firstFree;             // first slot of the free chain, -1 when none
    TransformTRS* localTRS;
    int32_t* parentIndices;        // -1 for the root
    uint32_t* deepChildCounts;     // size of the slot's subtree, the slot included
    Transform** transforms;        // back pointers to the components
    int32_t changeDispatchIndex;   // position in the change dispatch's queue; -1 not queued

    uint64_t combinedSystemChanged; // union of the per-slot change bits not yet collected
    // Systems told of any change of a transform's own values, of translations, rotations, scales.
    uint64_t localChangeSystems;
    uint64_t translationSystems;
    uint64_t rotationSystems;
    uint64_t scaleSystems;

    uint64_t* systemChanged;       // per slot: bit per change system that has to hear of it
    uint64_t* systemInterested;    // per slot: bit per change system that watches the transform
    uint64_t combinedSystemInterest; // union of every systemInterested value stored so far
    uint32_t* hierarchySystemInterested; // per slot: bit per hierarchy-change system
    uint32_t* transformType;       // per slot: TransformType bits of the local scale
    int32_t* nextIndices;          // next slot in depth-first order (or free chain); -1 ends it
    int32_t* prevIndices;          // previous slot of the same chain; -1 at a chain's start

    MemLabelId memLabel;

    // Recomputes and stores the slot's TransformType bits from its local scale (tolerance 1e-4).
    static uint32_t UpdateTransformType(TransformHierarchy& hierarchy, uint32_t index);
    // The slot's bits combined with its ancestors': mirroring by exclusive or, the others by or;
    // uniform scale is dropped when the result is non-uniform.
    static uint32_t CalculateGlobalTransformType(const TransformHierarchy& hierarchy, uint32_t index);

    // The world-to-local matrix of the slot: the inverses of every level from the slot up to the
    // root; a scale component below 1e-9 in magnitude gets the reciprocal 0.
    static void CalculateWorldToLocalMatrix(const TransformHierarchy& hierarchy, uint32_t index, Matrix4x4f& out);

    // Stores the local position and rotation that give the slot this world pose (the rotation
    // normalised), marks the change systems of what changed on the slot and its descendants and
    // answers whether anything changed. Does not queue.
    static bool SetWorldPositionAndRotation(TransformHierarchy& hierarchy, uint32_t index, const math::float4& position, const Quaternionf& rotation);

    // After the cloning code copied slots: for every slot of the chain from firstSlot, points the
    // transform in it at this storage and slot, sets its father from parentIndices (null for -1)
    // and rebuilds its children like those of the source transform of the same slot, each child
    // being the transform now in the slot that sourceToNewSlot gives for the source child's slot.
    static void RebindClonedTransforms(TransformHierarchy& hierarchy, Transform* const* sourceTransforms, const int32_t* sourceToNewSlot, uint32_t firstSlot);

    // Local value stores (the transform's setters and the animation writers): each compares the
    // value with the stored one exactly and, when it differs, stores it and marks the slot (its
    // kind of change, local change and the extra systems) and its descendants (that kind of change
    // and what follows from it, and the extra systems); the rotation is stored normalised, a
    // scale recomputes the type bits. True when stored. Neither waits for the fence nor queues.
    static bool SetLocalTranslation(TransformHierarchy& hierarchy, uint32_t index, math::float4 t, uint64_t extraSystems, uint64_t excludedSystems = 0);
    static bool SetLocalRotation(TransformHierarchy& hierarchy, uint32_t index, math::float4 q, uint64_t extraSystems);
    static bool SetLocalScale(TransformHierarchy& hierarchy, uint32_t index, math::float4 s, uint64_t extraSystems);
    // The three stores above in one call; true when any of them stored.
    static bool SetLocalTRS(TransformHierarchy& hierarchy, uint32_t index, math::float4 t, math::float4 q, math::float4 s, uint64_t extraSystems);

    // Waits for the job work still pending on the storage.
    static void SyncFence(TransformHierarchy& hierarchy)
    {
        if (hierarchy.fence.IsValid())
            SyncJobGroupHandle(hierarchy.fence);
    }
    // Hands the storage's marks to the change dispatch (queued once).
    static void QueueChanges(TransformHierarchy& hierarchy)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->QueueHierarchyChanges(hierarchy);
    }
    // The parent slot of a slot; -1 for the root (slot 0).
    static int32_t ParentSlot(const TransformHierarchy& hierarchy, int32_t slot)
    {
        return slot != 0 ? hierarchy.parentIndices[slot] : -1;
    }

    // --- Storage surgery. A run is `count` elements of the used chain from `first`: a slot and
    // its descendants. The callers have waited for the fences of the storages they touch.

    // Copies one slot into another storage; its interest and marks join the destination's
    // combined masks, so that a gather sized by them always has room.
    static void CopySlot(const TransformHierarchy& from, int32_t source, TransformHierarchy& to, int32_t destination);
    // Adds delta to the deep child counts of the slot and its ancestors (none for slot -1).
    static void AddToAncestorCounts(TransformHierarchy& hierarchy, int32_t slot, int32_t delta);
    // Takes the run first..last out of the used chain and puts it at the head of the free chain.
    static void FreeRun(TransformHierarchy& hierarchy, int32_t first, int32_t last);
    // Takes the run first..last out of the used chain, its ends unlinked.
    static void UnlinkRun(TransformHierarchy& hierarchy, int32_t first, int32_t last);
    // Links the unlinked run first..last into the used chain after the slot.
    static void LinkRunAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
    // Takes the first slot off the free chain (there is one), unlinked.
    static int32_t PopFreeSlot(TransformHierarchy& hierarchy);
    // The last slot of the run.
    static int32_t LastOfRun(const TransformHierarchy& hierarchy, int32_t first, uint32_t count);
    // Copies the run into the destination slots (null: 0, 1, 2 ...), in chain order, re-pointing
    // the transforms; parent slots follow the copy (the run's first element gets rootParent).
    // Answers the run's last source slot.
    static int32_t CopyRun(TransformHierarchy& from, int32_t first, uint32_t count, TransformHierarchy& to, const int32_t* destinations, int32_t rootParent);
    // Whether any transform still lives in the storage.
    static bool IsReferenced(const TransformHierarchy& hierarchy);
    // The members of the run leave the storage with their values in their serialized fields.
    static void ReleaseMembers(TransformHierarchy& hierarchy, int32_t first, uint32_t count);
    // Every member leaves the storage with its values in its serialized fields; the storage is
    // freed.
    static void ReleaseAllMembersAndDestroy(TransformHierarchy& hierarchy);
    // The same, but the storage is only made unreachable (no member, out of the change dispatch);
    // FreeReleasedTransformHierarchy frees it later, from any thread.
    static void ReleaseAllMembersAndDetach(TransformHierarchy& hierarchy);
    // The members of the run leave the storage with their values; the run's slots become free
    // and its ancestors' counts shrink.
    static void ReleaseRun(TransformHierarchy& hierarchy, int32_t first, uint32_t count);
    // Moves the run below newParent of the same storage, after the slot insertAfter.
    static void MoveRunWithin(TransformHierarchy& hierarchy, int32_t first, uint32_t count, int32_t newParent, int32_t insertAfter);
    // Moves the run into free slots of target (it has enough), below newParent and after the slot
    // insertAfter. The source storage frees the run's slots; when the run began at its root, the
    // source storage is freed instead once no transform lives in it.
    static void MoveRunToStorage(TransformHierarchy& from, int32_t first, uint32_t count, TransformHierarchy& target, int32_t newParent, int32_t insertAfter);

    // For the cloning code: takes `count` free slots (the storage has room for them) and chains
    // them, in the order taken, as a run of their own, written to slots. A new storage gives 0,
    // 1, ..., count - 1.
    static void TakeFreeRun(TransformHierarchy& hierarchy, uint32_t count, int32_t* slots);
    // Links the run first..last of `count` slots into the used chain after the last descendant
    // of parentSlot; the parent and its ancestors count the run as theirs.
    static void LinkRunBelow(TransformHierarchy& hierarchy, int32_t parentSlot, int32_t first, int32_t last, uint32_t count);
};

// A storage of `capacity` slots in one block with the given label: identity local values,
// parents -1, counts, masks and type bits 0, every slot on the free chain (slot i linked to
// i + 1 and i - 1, firstFree 0), not queued, and the change dispatch's cached system masks.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
// Takes the storage out of the change dispatch's queue and frees the block with its label. The
// caller has waited for the fence.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);
// Frees a storage left by ReleaseAllMembersAndDetach; null does nothing.
void FreeReleasedTransformHierarchy(TransformHierarchy* hierarchy);

// Change marking: the systems are restricted to those interested in each transform, and every
// bit set is also added to the storage's combined mask.
inline void MarkTransformChanged(TransformHierarchy& hierarchy, uint32_t index, uint64_t systems)
{
    const uint64_t bits = systems & hierarchy.systemInterested[index];
    hierarchy.systemChanged[index] |= bits;
    hierarchy.combinedSystemChanged |= bits;
}

// The deep child count minus one slots that follow `index` in depth-first order.
inline void MarkDescendantsChanged(TransformHierarchy& hierarchy, uint32_t index, uint64_t systems)
{
    const uint32_t count = hierarchy.deepChildCounts[index];
    int32_t slot = hierarchy.nextIndices[index];
    uint64_t combined = 0;
    for (uint32_t n = 1; n < count && slot >= 0; ++n)
    {
        const uint64_t bits = systems & hierarchy.systemInterested[slot];
        hierarchy.systemChanged[slot] |= bits;
        combined |= bits;
        slot = hierarchy.nextIndices[slot];
    }
    hierarchy.combinedSystemChanged |= combined;
}
