#include "Runtime/Animation/AnimatorWriteBack.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Writes each bound curve; one notification per run of changed curves on the same object.
template<class Write>
void WriteBoundCurves(const CurveTarget* targets, uint64_t count, Write write, AnimatedObjectNotify notify)
{
    Object* pending = nullptr;
    for (uint64_t i = 0; i < count; ++i)
    {
        const CurveTarget& target = targets[i];
        if (target.targetObject == nullptr || !write(target, i))
            continue;
        if (pending != target.targetObject)
        {
            if (pending != nullptr)
                notify(*pending);
            pending = target.targetObject;
        }
    }
    if (pending != nullptr)
        notify(*pending);
}

math::float4 LoadXYZ(const sorvel::float3& v)
{
    return math::Set(v.x, v.y, v.z, 0.0f);
}

math::float4 LoadXYZW(const sorvel::float4& v)
{
    return math::Set(v.x, v.y, v.z, v.w);
}

TransformAccess AccessOf(const Transform& transform, bool fence)
{
    return fence ? transform.GetTransformAccess() : transform.GetTransformAccessNoFence();
}

void QueueIfChanged(const TransformAccess& access, bool changed, bool fence)
{
    if (changed && fence)
        TransformHierarchy::QueueChanges(*access.hierarchy);
}

void WriteSkeleton(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& pose, uint32_t firstNode, uint64_t extraSystems, bool fence)
{
    const uint64_t count = transforms.nodeCount < pose.m_Count ? transforms.nodeCount : pose.m_Count;
    for (uint64_t node = firstNode; node < count; ++node)
    {
        const Transform* transform = transforms.skeletonNodeTransforms[node];
        if (transform == nullptr)
            continue;
        const TransformAccess access = AccessOf(*transform, fence);
        if (access.hierarchy == nullptr)
            continue;
        const sorvel::xform& x = pose.m_X[node];
        bool changed = TransformHierarchy::SetLocalTranslation(*access.hierarchy, access.index, LoadXYZ(x.t), extraSystems);
        changed |= TransformHierarchy::SetLocalRotation(*access.hierarchy, access.index, LoadXYZW(x.q), extraSystems);
        QueueIfChanged(access, changed, fence);
    }
}

bool WriteTransforms(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const Transform* skip, uint64_t extraSystems, bool fence)
{
    bool any = false;
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (uint64_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const TransformBindingTarget& binding = bindings.transformBindings[i];
        uint32_t ordinal;
        switch (binding.type)
        {
            case kBoundPosition:
                ordinal = positions++;
                break;
            case kBoundRotation:
            case kBoundEulerRotation:
                ordinal = rotations++;
                break;
            case kBoundScale:
                ordinal = scales++;
                break;
            default:
                continue;
        }
        if (binding.transform == nullptr || binding.transform == skip)
            continue;
        const TransformAccess access = AccessOf(*binding.transform, fence);
        if (access.hierarchy == nullptr)
            continue;
        TransformHierarchy& hierarchy = *access.hierarchy;
        bool changed = false;
        if (binding.type == kBoundPosition && ordinal < values.m_PositionCount)
            changed = TransformHierarchy::SetLocalTranslation(hierarchy, access.index, LoadXYZ(values.m_PositionValues[ordinal]), extraSystems);
        else if (binding.type == kBoundScale && ordinal < values.m_ScaleCount)
            changed = TransformHierarchy::SetLocalScale(hierarchy, access.index, LoadXYZ(values.m_ScaleValues[ordinal]), extraSystems);
        else if ((binding.type == kBoundRotation || binding.type == kBoundEulerRotation) && ordinal < values.m_QuaternionCount)
            changed = TransformHierarchy::SetLocalRotation(hierarchy, access.index, LoadXYZW(values.m_QuaternionValues[ordinal]), extraSystems);
        QueueIfChanged(access, changed, fence);
        any |= changed;
    }
    return any;
}
} // namespace

void WriteFloatBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify)
{
    const uint64_t count = bindings.floatBindingCount < values.m_FloatCount ? bindings.floatBindingCount : values.m_FloatCount;
    WriteBoundCurves(bindings.floatCurves, count, [&values](const CurveTarget& target, uint64_t i) { return target.WriteFloat(values.m_FloatValues[i]); }, notify);
}

void WriteIntBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify)
{
    const uint64_t count = bindings.intBindingCount < values.m_IntCount ? bindings.intBindingCount : values.m_IntCount;
    WriteBoundCurves(bindings.intCurves, count, [&values](const CurveTarget& target, uint64_t i) { return target.WriteFloat(float(values.m_IntValues[i])); }, notify);
}

void WritePPtrBindings(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, AnimatedObjectNotify notify)
{
    const uint64_t first = bindings.intBindingCount;
    const uint64_t available = values.m_IntCount > first ? values.m_IntCount - first : 0;
    const uint64_t count = bindings.objectReferenceBindingCount < available ? bindings.objectReferenceBindingCount : available;
    if (count > 0)
        WriteObjectReferenceTargets(bindings.objectReferenceCurves, values.m_IntValues.Get() + first, size_t(count), notify);
}

bool WriteSkeletonToExposedTransforms(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& rootSpacePose, const uint8_t* hasScale,
    uint64_t extraSystems, bool fence)
{
    bool any = false;
    for (uint64_t i = 0; i < transforms.exposedCount; ++i)
    {
        const ExposedTransform& exposed = transforms.exposedTransforms[i];
        if (exposed.transform == nullptr || exposed.skeletonNodeIndex < 0 || uint32_t(exposed.skeletonNodeIndex) >= rootSpacePose.m_Count)
            continue;
        const TransformAccess access = AccessOf(*exposed.transform, fence);
        if (access.hierarchy == nullptr)
            continue;
        const sorvel::xform& x = rootSpacePose.m_X[exposed.skeletonNodeIndex];
        bool changed = TransformHierarchy::SetLocalTranslation(*access.hierarchy, access.index, LoadXYZ(x.t), extraSystems);
        changed |= TransformHierarchy::SetLocalRotation(*access.hierarchy, access.index, LoadXYZW(x.q), extraSystems);
        if (hasScale != nullptr && hasScale[i] != 0)
            changed |= TransformHierarchy::SetLocalScale(*access.hierarchy, access.index, LoadXYZ(x.s), extraSystems);
        QueueIfChanged(access, changed, fence);
        any |= changed;
    }
    return any;
}

void WriteAvatarSkeletonTransforms(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& pose, uint32_t firstNode, uint64_t extraSystems)
{
    WriteSkeleton(transforms, pose, firstNode, extraSystems, true);
}

void WriteAvatarSkeletonTransformsNoFence(const AvatarBoundTransforms& transforms, const sorvel::SkeletonPose& pose, uint32_t firstNode, uint64_t extraSystems)
{
    WriteSkeleton(transforms, pose, firstNode, extraSystems, false);
}

void WriteGenericTransforms(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const Transform* skip, uint64_t extraSystems)
{
    WriteTransforms(bindings, values, skip, extraSystems, true);
}

bool WriteGenericTransformsNoFence(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const Transform* skip, uint64_t extraSystems)
{
    return WriteTransforms(bindings, values, skip, extraSystems, false);
}

bool WriteRootTransform(const AnimatorGenericBindings& bindings, const sorvel::ValueArray& values, const TransformAccess& root, bool skipPositionAndRotation,
    uint64_t extraSystems)
{
    if (root.hierarchy == nullptr)
        return false;
    TransformHierarchy& hierarchy = *root.hierarchy;
    bool changed = false;
    if (!skipPositionAndRotation)
    {
        const int32_t position = bindings.rootPositionIndex;
        if (position >= 0 && uint32_t(position) < values.m_PositionCount)
            changed |= TransformHierarchy::SetLocalTranslation(hierarchy, root.index, LoadXYZ(values.m_PositionValues[position]), extraSystems);
        const int32_t rotation = bindings.rootRotationIndex;
        if (rotation >= 0 && uint32_t(rotation) < values.m_QuaternionCount)
            changed |= TransformHierarchy::SetLocalRotation(hierarchy, root.index, LoadXYZW(values.m_QuaternionValues[rotation]), extraSystems);
    }
    const int32_t scale = bindings.rootScaleIndex;
    if (scale >= 0 && uint32_t(scale) < values.m_ScaleCount)
        changed |= TransformHierarchy::SetLocalScale(hierarchy, root.index, LoadXYZ(values.m_ScaleValues[scale]), extraSystems);
    return changed;
}
