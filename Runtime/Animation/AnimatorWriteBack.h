// Writes an animator's evaluated values into the scene through the structures of
// AnimatorGenericBindings.h: floats, integers and object references into bound properties,
// local positions, rotations and scales into transform hierarchies, and the root transform's
// values on their own. Only values that differ from the stored ones are written, and only those
// mark transforms changed, so change dispatch and the objects' notifications see real changes.
//
// After a run of consecutive changed bindings on one object that object gets one PostLoad with
// mode 16. Bound-curve writers and the fenced transform writers run on the main thread; the
// NoFence forms run in animation jobs that own the hierarchy. Nothing allocates.
#pragma once
#include <cstdint>
#include "Runtime/Animation/AnimatorGenericBindings.h"

class Object;
struct TransformAccess;

typedef void (*AnimatedObjectNotify)(Object& object);

// The float section into the float curves.
void WriteFloatBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify = &NotifyObjectReferenceChanged);
// The integer bindings' values, as floats, into the integer curves.
void WriteIntBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify = &NotifyObjectReferenceChanged);
// The instance IDs after the integer values into the object-reference curves.
void WritePPtrBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify = &NotifyObjectReferenceChanged);

// Local translations and rotations of the pose's nodes from firstNode on (scale is not written;
// 1 leaves the root to root motion). The fenced form waits for the hierarchies' jobs and queues
// what changed for change dispatch.
void WriteAvatarSkeletonTransforms(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& pose, uint32_t firstNode, uint64_t extraSystems);
void WriteAvatarSkeletonTransformsNoFence(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& pose, uint32_t firstNode, uint64_t extraSystems);

// Optimised hierarchy: each exposed transform (a child of the animator's root) takes its node's
// pose in root space, the pose given; scale only where hasScale (may be null) marks it. True when
// anything changed; the fenced form queues the changes.
bool WriteSkeletonToExposedTransforms(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& rootSpacePose, const uint8_t* hasScale,
    uint64_t extraSystems, bool fence);

// The transform bindings in order, the n-th of a kind reading the n-th value of its section;
// skip (may be null) is not written, but its values are counted.
void WriteGenericTransforms(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const Transform* skip, uint64_t extraSystems);
// The unfenced form tells whether it stored anything: the caller queues those hierarchies.
bool WriteGenericTransformsNoFence(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const Transform* skip, uint64_t extraSystems);

// The root's position and rotation (unless skipped) and scale, at the root value indices; true
// when any stored value changed. The caller queues the root for change dispatch.
bool WriteRootTransform(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const TransformAccess& root, bool skipPositionAndRotation,
    uint64_t extraSystems);
