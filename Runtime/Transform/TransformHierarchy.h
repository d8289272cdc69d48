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
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/SimdMath.h"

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
