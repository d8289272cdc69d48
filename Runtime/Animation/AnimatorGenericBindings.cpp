#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Math/AngleUnits.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/BitUtility.h"

namespace
{

const sorvel::Skeleton* AvatarSkeleton(const sorvel::AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

uint32_t AvatarNodeCount(const sorvel::AvatarConstant* avatar)
{
    const sorvel::Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr && !skeleton->m_Node.IsNull() ? skeleton->m_NodeCount : 0;
}

int32_t FindSkeletonNameID(const sorvel::AvatarConstant& avatar, uint32_t hash)
{
    const uint32_t count = avatar.m_SkeletonNameIDArray.IsNull() ? 0 : avatar.m_SkeletonNameIDCount;
    for (uint32_t i = 0; i < count; ++i)
        if (avatar.m_SkeletonNameIDArray[i] == hash)
            return int32_t(i);
    return -1;
}

int32_t FindSkeletonNode(const sorvel::AvatarConstant* avatar, uint32_t hash)
{
    const sorvel::Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton != nullptr ? sorvel::SkeletonFindNode(*skeleton, hash) : -1;
}

// The avatar node of a human bone, or -1.
int32_t HumanBoneAvatarNode(const sorvel::AvatarConstant& avatar, int32_t bone)
{
    const sorvel::Human* human = avatar.m_Human.Get();
    if (human == nullptr || avatar.m_HumanSkeletonIndexArray.IsNull())
        return -1;
    const int32_t humanNode = human->HumanBoneIndex[bone];
    if (humanNode < 0 || uint32_t(humanNode) >= avatar.m_HumanSkeletonIndexCount)
        return -1;
    const int32_t node = avatar.m_HumanSkeletonIndexArray[humanNode];
    return node >= 0 && uint32_t(node) < AvatarNodeCount(&avatar) ? node : -1;
}

// Per avatar node, whether a human bone drives it (all false without a human).
dynamic_array<uint8_t> HumanBoneNodes(const sorvel::AvatarConstant* avatar)
{
    dynamic_array<uint8_t> bones(MemLabelIdentifier::TempAlloc);
    bones.resize_initialized(AvatarNodeCount(avatar), 0);
    if (avatar == nullptr || !sorvel::HasHumanSkeleton(*avatar))
        return bones;
    for (int32_t bone = 0; bone < sorvel::kHumanBoneCount; ++bone)
    {
        const int32_t node = HumanBoneAvatarNode(*avatar, bone);
        if (node >= 0)
            bones[node] = 1;
    }
    return bones;
}

// First collected transform per path hash.
class BoundPathIndex
{
public:
    explicit BoundPathIndex(const dynamic_array<BoundTransform>& transforms)
        : m_Map(uint32_t(transforms.size() * 2), MemLabelIdentifier::TempAlloc)
    {
        for (size_t i = 0; i < transforms.size(); ++i)
            m_Map.Insert(transforms[i].pathHash, int32_t(i));
    }
    int32_t Find(uint32_t pathHash) const
    {
        HashMap<uint32_t, int32_t>::const_iterator it = m_Map.Find(pathHash);
        return it != m_Map.end() ? it->value : -1;
    }

private:
    HashMap<uint32_t, int32_t> m_Map;
};

// ---- forgetting destroyed objects ----

template<class Structure>
void ListenForDestroy(Object* object, Structure* structure, ObjectEventCallback callback)
{
    if (object != nullptr && !object->HasEvent(callback, structure))
        object->AddEvent(callback, structure);
}

template<class Structure>
void StopListeningForDestroy(Object* object, Structure* structure, ObjectEventCallback callback)
{
    if (object != nullptr && object->HasEvent(callback, structure))
        object->RemoveEvent(callback, structure);
}

} // namespace

void OnAvatarBoundTransformEvent(void* userData, Object* sender, int32_t eventKind)
{
    if (eventKind != kWillDestroyEvent)
        return;
    AvatarBoundTransforms& bound = *static_cast<AvatarBoundTransforms*>(userData);
    for (uint64_t i = 0; i < bound.nodeCount; ++i)
        if (bound.skeletonNodeTransforms[i] == sender)
            bound.skeletonNodeTransforms[i] = nullptr;
    for (uint64_t i = 0; i < bound.exposedCount; ++i)
        if (bound.exposedTransforms[i].transform == sender)
            bound.exposedTransforms[i].transform = nullptr;
}

static void ForgetCurveTargets(CurveTarget* targets, uint64_t count, Object* sender)
{
    for (uint64_t i = 0; i < count; ++i)
        if (targets[i].targetObject == sender)
            targets[i] = CurveTarget{};
}

void OnGenericBindingTargetEvent(void* userData, Object* sender, int32_t eventKind)
{
    if (eventKind != kWillDestroyEvent)
        return;
    AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(userData);
    for (uint64_t i = 0; i < bindings.transformBindingCount; ++i)
        if (bindings.transformBindings[i].transform == sender)
            bindings.transformBindings[i].transform = nullptr;
    ForgetCurveTargets(bindings.floatCurves, bindings.floatBindingCount, sender);
    ForgetCurveTargets(bindings.intCurves, bindings.intBindingCount, sender);
    ForgetCurveTargets(bindings.objectReferenceCurves, bindings.objectReferenceBindingCount, sender);
}

namespace
{
template<class Visit>
void ForEachGenericBindingObject(AnimatorGenericBindings& bindings, Visit visit)
{
    for (uint64_t i = 0; i < bindings.transformBindingCount; ++i)
        visit(bindings.transformBindings[i].transform);
    for (uint64_t i = 0; i < bindings.floatBindingCount; ++i)
        visit(bindings.floatCurves[i].targetObject);
    for (uint64_t i = 0; i < bindings.intBindingCount; ++i)
        visit(bindings.intCurves[i].targetObject);
    for (uint64_t i = 0; i < bindings.objectReferenceBindingCount; ++i)
        visit(bindings.objectReferenceCurves[i].targetObject);
}

template<class Visit>
void ForEachBoundTransform(AvatarBoundTransforms& bound, Visit visit)
{
    for (uint64_t i = 0; i < bound.nodeCount; ++i)
        visit(bound.skeletonNodeTransforms[i]);
    for (uint64_t i = 0; i < bound.exposedCount; ++i)
        visit(bound.exposedTransforms[i].transform);
}

// ---- values ----

int32_t ConstantDefaultCount(uint32_t attribute)
{
    return attribute == kBindTransformRotation ? 4 : 3;
}

// The transform's current value of a binding type as floats (Euler: degrees, Z-X-Y order).
int32_t CurrentTransformValues(const Transform& transform, uint32_t attribute, float (&out)[4])
{
    switch (attribute)
    {
        case kBindTransformPosition:
        {
            const Vector3f v = transform.GetLocalPosition();
            out[0] = v.x, out[1] = v.y, out[2] = v.z;
            return 3;
        }
        case kBindTransformRotation:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return 4;
        }
        case kBindTransformScale:
        {
            const Vector3f v = transform.GetLocalScale();
            out[0] = v.x, out[1] = v.y, out[2] = v.z;
            return 3;
        }
        case kBindTransformEuler:
        {
            alignas(16) float e[4];
            _mm_store_ps(e, QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY));
            for (int k = 0; k < 3; ++k)
                out[k] = e[k] * kRadToDeg;
            return 3;
        }
        default:
            return 0;
    }
}

// The default pose's value of a binding type at a node (Euler: radians, order 0).
int32_t DefaultPoseValues(const sorvel::xform& x, uint32_t attribute, float (&out)[4])
{
    switch (attribute)
    {
        case kBindTransformPosition:
            out[0] = x.t.x, out[1] = x.t.y, out[2] = x.t.z;
            return 3;
        case kBindTransformRotation:
            out[0] = x.q.x, out[1] = x.q.y, out[2] = x.q.z, out[3] = x.q.w;
            return 4;
        case kBindTransformScale:
            out[0] = x.s.x, out[1] = x.s.y, out[2] = x.s.z;
            return 3;
        case kBindTransformEuler:
        {
            alignas(16) float e[4];
            _mm_store_ps(e, QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), kOrderXYZ));
            out[0] = e[0], out[1] = e[1], out[2] = e[2];
            return 3;
        }
        default:
            return 0;
    }
}

// The transform binding count after the constant skip: one more than the last constant binding
// whose value (read by valueOf, false when there is none to compare) differs from its default.
template<class ValueOf>
uint64_t SkipConstantTransforms(const AnimationSetBindings& set, ValueOf valueOf)
{
    const uint64_t total = set.transformBindingCount;
    uint64_t kept = set.animatedTransformCount < total ? set.animatedTransformCount : total;
    uint64_t consumed = 0;
    for (uint64_t i = kept; i < total; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        const int32_t count = ConstantDefaultCount(attribute);
        if (consumed + uint64_t(count) > set.constantValueCount)
            return total; // no defaults to compare with: keep everything
        const float* defaults = set.constantValues + consumed;
        consumed += uint64_t(count);
        float current[4];
        if (!valueOf(i, current))
            continue;
        for (int32_t k = 0; k < count; ++k)
        {
            if (!(std::fabs(current[k] - defaults[k]) <= kConstantTransformTolerance))
            {
                kept = i + 1;
                break;
            }
        }
    }
    return kept;
}

uint32_t SetEntryCount(const AnimationSetBindings& set)
{
    const sorvel::ValueArrayConstant* constant = set.motionSet != nullptr ? set.motionSet->m_ValuesConstant : nullptr;
    return constant != nullptr ? constant->m_Count : 0;
}

// Which section a transform binding type reads: 0 positions, 1 rotations, 2 scales.
int32_t TransformValueSection(uint32_t attribute)
{
    switch (attribute)
    {
        case kBindTransformPosition:
            return 0;
        case kBindTransformRotation:
        case kBindTransformEuler:
            return 1;
        case kBindTransformScale:
            return 2;
        default:
            return -1;
    }
}

// Lays out the head and its arrays in one block.
AnimatorGenericBindings* AllocateGenericBindings(uint64_t transformCount, const AnimationSetBindings& set, uint64_t exposedCount, RuntimeBaseAllocator& allocator)
{
    const uint64_t curveCount = set.floatBindingCount + set.intBindingCount + set.objectReferenceBindingCount;
    size_t size = sizeof(AnimatorGenericBindings);
    size = RoundUpToAlignment(size, alignof(TransformBindingTarget)) + size_t(transformCount) * sizeof(TransformBindingTarget);
    size = RoundUpToAlignment(size, alignof(CurveTarget)) + size_t(curveCount) * sizeof(CurveTarget);
    size += size_t(exposedCount);
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    sorvel::memory::InPlaceAllocator place(block, size);
    AnimatorGenericBindings* bindings = NewRuntimeRecord<AnimatorGenericBindings>(&place);
    bindings->transformBindingCount = transformCount;
    bindings->transformBindings = NewRuntimeRecordArray<TransformBindingTarget>(&place, size_t(transformCount));
    CurveTarget* curves = NewRuntimeRecordArray<CurveTarget>(&place, size_t(curveCount));
    bindings->floatBindingCount = set.floatBindingCount;
    bindings->floatCurves = set.floatBindingCount != 0 ? curves : nullptr;
    bindings->intBindingCount = set.intBindingCount;
    bindings->intCurves = set.intBindingCount != 0 ? curves + set.floatBindingCount : nullptr;
    bindings->objectReferenceBindingCount = set.objectReferenceBindingCount;
    bindings->objectReferenceCurves = set.objectReferenceBindingCount != 0 ? curves + set.floatBindingCount + set.intBindingCount : nullptr;
    bindings->exposedScaleCount = exposedCount;
    bindings->exposedHasScale = NewRuntimeRecordArray<uint8_t>(&place, size_t(exposedCount));
    bindings->rootPositionIndex = bindings->rootRotationIndex = bindings->rootScaleIndex = -1;
    return bindings;
}

// The float, integer and object-reference curves, each on the transform that find gives.
template<class FindTransform>
void BindCurves(const AnimationSetBindings& set, AnimatorGenericBindings& bindings, FindTransform findTransform)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    struct Kind
    {
        const GenericBinding* bindings;
        uint64_t count;
        CurveTarget* targets;
        bool objectReference;
    };
    const Kind kinds[3] = {{set.floatBindings, set.floatBindingCount, bindings.floatCurves, false},
        {set.intBindings, set.intBindingCount, bindings.intCurves, false},
        {set.objectReferenceBindings, set.objectReferenceBindingCount, bindings.objectReferenceCurves, true}};
    for (const Kind& kind : kinds)
    {
        for (uint64_t i = 0; i < kind.count; ++i)
        {
            CurveTarget& target = kind.targets[i];
            target = CurveTarget{};
            Transform* transform = findTransform(kind.bindings[i]);
            if (transform == nullptr || registry == nullptr)
                continue;
            const TypeRecord* type = kind.objectReference ? BindObjectReferenceCurve(*registry, kind.bindings[i], *transform, target)
                                                          : BindValueCurve(*registry, kind.bindings[i], *transform, target);
            if (type == nullptr || target.targetObject == nullptr)
                target = CurveTarget{};
        }
    }
}

// Each transform binding's node gets its ordinal in the field of its type.
template<class NodeOf>
void FillNodeTable(const AnimationSetBindings& set, uint64_t count, AvatarBindings& avatarBindings, NodeOf nodeOf)
{
    if (avatarBindings.nodeTable == nullptr)
        return;
    int32_t ordinals[3] = {0, 0, 0};
    for (uint64_t i = 0; i < count; ++i)
    {
        const int32_t section = TransformValueSection(set.transformBindings[i].attribute);
        if (section < 0)
            continue;
        const int32_t ordinal = ordinals[section]++;
        const int32_t node = nodeOf(i);
        if (node < 0 || uint32_t(node) >= avatarBindings.nodeCount)
            continue;
        sorvel::ValueIndexTriple& slots = avatarBindings.nodeTable[node];
        (section == 0 ? slots.position : section == 1 ? slots.quaternion : slots.scale) = ordinal;
    }
}

// The ordinals of the root's position, rotation and scale bindings.
template<class IsRoot>
void FindRootIndices(const AnimationSetBindings& set, uint64_t count, AnimatorGenericBindings& bindings, IsRoot isRoot)
{
    int32_t ordinals[3] = {0, 0, 0};
    int32_t* roots[3] = {&bindings.rootPositionIndex, &bindings.rootRotationIndex, &bindings.rootScaleIndex};
    for (uint64_t i = 0; i < count; ++i)
    {
        const int32_t section = TransformValueSection(set.transformBindings[i].attribute);
        if (section < 0)
            continue;
        const int32_t ordinal = ordinals[section]++;
        if (isRoot(i))
            *roots[section] = ordinal;
    }
}

// The curves' current values into the value array (object references after the integers).
void ReadCurveValues(AnimatorGenericBindings& bindings, sorvel::ValueArray& values)
{
    for (uint64_t i = 0; i < bindings.floatBindingCount && i < values.m_FloatCount; ++i)
        if (bindings.floatCurves[i].targetObject != nullptr)
            values.m_FloatValues[i] = bindings.floatCurves[i].ReadFloat();
    for (uint64_t i = 0; i < bindings.intBindingCount && i < values.m_IntCount; ++i)
        if (bindings.intCurves[i].targetObject != nullptr)
            values.m_IntValues[i] = int32_t(bindings.intCurves[i].ReadFloat());
    for (uint64_t i = 0; i < bindings.objectReferenceBindingCount && bindings.intBindingCount + i < values.m_IntCount; ++i)
        if (bindings.objectReferenceCurves[i].targetObject != nullptr)
            values.m_IntValues[bindings.intBindingCount + i] = bindings.objectReferenceCurves[i].ReadObjectReference();
}

void ListenToGenericBinding(AnimatorGenericBindings& bindings)
{
    ForEachGenericBindingObject(bindings, [&bindings](Object* object) { ListenForDestroy(object, &bindings, &OnGenericBindingTargetEvent); });
}

AvatarBoundTransforms* AllocateBoundTransforms(uint64_t nodeCount, uint64_t exposedCount, const sorvel::Skeleton* skeleton, Transform& root,
    RuntimeBaseAllocator& allocator)
{
    AvatarBoundTransforms* bound = NewRuntimeRecord<AvatarBoundTransforms>(&allocator);
    if (bound == nullptr)
        return nullptr;
    bound->nodeCount = nodeCount;
    bound->skeletonNodeTransforms = NewRuntimeRecordArray<Transform*>(&allocator, size_t(nodeCount));
    bound->exposedCount = exposedCount;
    bound->exposedTransforms = NewRuntimeRecordArray<ExposedTransform>(&allocator, size_t(exposedCount));
    bound->skeletonPose = nodeCount != 0 ? sorvel::CreateSkeletonPose(skeleton, allocator) : nullptr;
    bound->rootGameObjectInstanceID = root.GetGameObject().GetInstanceID();
    if ((nodeCount != 0 && (bound->skeletonNodeTransforms == nullptr || bound->skeletonPose == nullptr)) ||
        (exposedCount != 0 && bound->exposedTransforms == nullptr))
    {
        DestroyAvatarBoundTransforms(bound, allocator);
        return nullptr;
    }
    for (uint64_t i = 0; i < nodeCount; ++i)
        bound->skeletonNodeTransforms[i] = nullptr;
    return bound;
}
} // namespace

void CollectBoundTransforms(Transform& transform, uint32_t pathState, dynamic_array<BoundTransform>& out, const sorvel::AvatarConstant* avatar,
    BoundTransformLookup lookup)
{
    const uint32_t hash = CRC32End(pathState);
    int32_t node = -1;
    if (avatar != nullptr)
        node = lookup == kLookUpSkeletonNode ? FindSkeletonNode(avatar, hash) : FindSkeletonNameID(*avatar, hash);
    out.push_back(BoundTransform{hash, &transform, node});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        CollectBoundTransforms(child, AppendPathHash(pathState, child.GetName()), out, avatar, lookup);
    }
}

AvatarBoundTransforms* BindAvatarSkeletonTransforms(Transform& root, const sorvel::AvatarConstant& avatar, RuntimeBaseAllocator& allocator)
{
    dynamic_array<BoundTransform> collected(MemLabelIdentifier::TempAlloc);
    CollectBoundTransforms(root, CRC32Begin(), collected, &avatar, kLookUpSkeletonNode);
    const sorvel::Skeleton* skeleton = AvatarSkeleton(&avatar);
    const uint32_t nodeCount = AvatarNodeCount(&avatar);
    AvatarBoundTransforms* bound = AllocateBoundTransforms(nodeCount, 0, skeleton, root, allocator);
    if (bound == nullptr)
        return nullptr;

    // The nodes the human needs: the hips' node up to the root, and every human bone's node.
    dynamic_array<uint8_t> needed(MemLabelIdentifier::TempAlloc);
    needed.resize_initialized(nodeCount, 0);
    // Parents come before their children; anything else ends the walk.
    for (int32_t node = HumanBoneAvatarNode(avatar, 0); node >= 0 && uint32_t(node) < nodeCount;)
    {
        needed[node] = 1;
        const int32_t parent = skeleton->m_Node[node].m_ParentId;
        node = parent < node ? parent : -1;
    }
    for (int32_t bone = 0; bone < sorvel::kHumanBoneCount; ++bone)
    {
        const int32_t node = HumanBoneAvatarNode(avatar, bone);
        if (node >= 0)
            needed[node] = 1;
    }

    for (const BoundTransform& entry : collected)
    {
        const int32_t node = entry.skeletonNodeIndex;
        if (node < 0 || uint32_t(node) >= nodeCount || !needed[node] || bound->skeletonNodeTransforms[node] != nullptr)
            continue;
        bound->skeletonNodeTransforms[node] = entry.transform;
        sorvel::xform& x = bound->skeletonPose->m_X[node];
        const Vector3f t = entry.transform->GetLocalPosition();
        const Quaternionf q = entry.transform->GetLocalRotation();
        x.t = sorvel::MakeFloat3(t.x, t.y, t.z);
        x.q = sorvel::MakeFloat4(q.x, q.y, q.z, q.w);
    }
    ForEachBoundTransform(*bound, [bound](Object* object) { ListenForDestroy(object, bound, &OnAvatarBoundTransformEvent); });
    return bound;
}

AvatarBoundTransforms* BindExposedTransforms(Transform& root, const sorvel::AvatarConstant& avatar, RuntimeBaseAllocator& allocator)
{
    dynamic_array<BoundTransform> collected(MemLabelIdentifier::TempAlloc);
    CollectBoundTransforms(root, CRC32Begin(), collected, &avatar, kLookUpSkeletonNameID);
    dynamic_array<ExposedTransform> exposed(MemLabelIdentifier::TempAlloc);
    for (const BoundTransform& entry : collected)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        // Without skinned mesh renderers in this engine the third field is the node itself.
        const ExposedTransform kept{entry.transform, entry.skeletonNodeIndex, entry.skeletonNodeIndex};
        if (kept.skinnedMeshRootNodeIndex != -1)
            exposed.push_back(kept);
    }
    AvatarBoundTransforms* bound = AllocateBoundTransforms(0, exposed.size(), nullptr, root, allocator);
    if (bound == nullptr)
        return nullptr;
    for (size_t i = 0; i < exposed.size(); ++i)
        bound->exposedTransforms[i] = exposed[i];
    ForEachBoundTransform(*bound, [bound](Object* object) { ListenForDestroy(object, bound, &OnAvatarBoundTransformEvent); });
    return bound;
}

void DestroyAvatarBoundTransforms(AvatarBoundTransforms* bound, RuntimeBaseAllocator& allocator)
{
    if (bound == nullptr)
        return;
    ForEachBoundTransform(*bound, [bound](Object* object) { StopListeningForDestroy(object, bound, &OnAvatarBoundTransformEvent); });
    DeleteRuntimeRecord(bound->skeletonNodeTransforms, allocator);
    DeleteRuntimeRecord(bound->exposedTransforms, allocator);
    sorvel::DestroySkeletonPose(bound->skeletonPose, allocator);
    DeleteRuntimeRecord(bound, allocator);
}

AvatarBindings* CreateAvatarBindings(const sorvel::ValueArrayConstant& setConstant, uint32_t count, const sorvel::AvatarConstant* avatar, RuntimeBaseAllocator& allocator)
{
    AvatarBindings* bindings = NewRuntimeRecord<AvatarBindings>(&allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->setConstant = &setConstant;
    bindings->valuesConstant = sorvel::CloneValueArrayConstant(setConstant, count, allocator);
    bindings->values = bindings->valuesConstant != nullptr ? sorvel::CreateValueArray(*bindings->valuesConstant, allocator) : nullptr;
    bindings->nodeCount = AvatarNodeCount(avatar);
    bindings->nodeTable = NewRuntimeRecordArray<sorvel::ValueIndexTriple>(&allocator, bindings->nodeCount);
    if (bindings->values == nullptr || (bindings->nodeCount != 0 && bindings->nodeTable == nullptr))
    {
        DestroyAvatarBindings(bindings, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        bindings->nodeTable[i] = sorvel::ValueIndexTriple{-1, -1, -1};
    return bindings;
}

void DestroyAvatarBindings(AvatarBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    sorvel::DestroyValueArray(bindings->values, allocator);
    sorvel::DestroyValueArrayConstant(bindings->valuesConstant, allocator);
    DeleteRuntimeRecord(bindings->nodeTable, allocator);
    DeleteRuntimeRecord(bindings, allocator);
}

namespace
{
// The value-array entries kept: with every constant transform binding left out, the entries
// before the transforms plus the animated ones.
uint32_t KeptEntryCount(const AnimationSetBindings& set, uint64_t transformCount, bool constantTransforms)
{
    const uint32_t entries = SetEntryCount(set);
    if (!constantTransforms)
        return entries;
    const uint64_t kept = transformCount + entries - set.transformBindingCount;
    return kept < entries ? uint32_t(kept) : entries;
}

bool CreateBindingValues(const AnimationSetBindings& set, AnimatorGenericBindings& bindings, uint32_t entries, const sorvel::AvatarConstant* avatar,
    RuntimeBaseAllocator& allocator)
{
    static const sorvel::ValueArrayConstant kEmpty;
    const sorvel::ValueArrayConstant* constant = set.motionSet != nullptr && set.motionSet->m_ValuesConstant != nullptr ? set.motionSet->m_ValuesConstant : &kEmpty;
    bindings.avatarBindings = CreateAvatarBindings(*constant, entries, avatar, allocator);
    return bindings.avatarBindings != nullptr;
}
} // namespace

AnimatorGenericBindings* BuildGenericBindingsForHierarchy(const AnimationSetBindings& set, Transform& root, const sorvel::AvatarConstant* avatar,
    bool skipConstantTransforms, RuntimeBaseAllocator& allocator)
{
    dynamic_array<BoundTransform> collected(MemLabelIdentifier::TempAlloc);
    collected.reserve(64);
    CollectBoundTransforms(root, CRC32Begin(), collected, avatar, kLookUpSkeletonNode);
    const BoundPathIndex paths(collected);

    // Match each transform binding; a human bone other than the root is left to the human pose.
    const bool human = avatar != nullptr && sorvel::HasHumanSkeleton(*avatar);
    const dynamic_array<uint8_t> humanBones = HumanBoneNodes(avatar);
    dynamic_array<int32_t> matches(MemLabelIdentifier::TempAlloc);
    matches.resize_initialized(size_t(set.transformBindingCount), -1);
    dynamic_array<Transform*> targets(MemLabelIdentifier::TempAlloc);
    targets.resize_initialized(size_t(set.transformBindingCount), nullptr);
    for (uint64_t i = 0; i < set.transformBindingCount; ++i)
    {
        const int32_t match = paths.Find(set.transformBindings[i].path);
        matches[i] = match;
        if (match < 0)
            continue;
        const BoundTransform& entry = collected[match];
        const bool humanBone = human && entry.skeletonNodeIndex >= 0 && size_t(entry.skeletonNodeIndex) < humanBones.size() && humanBones[entry.skeletonNodeIndex];
        if (entry.transform != &root && humanBone)
            continue;
        targets[i] = entry.transform;
    }

    uint64_t transformCount = set.transformBindingCount;
    bool constantTransforms = false;
    if (skipConstantTransforms)
    {
        transformCount = SkipConstantTransforms(set, [&](uint64_t i, float (&current)[4]) {
            return targets[i] != nullptr && CurrentTransformValues(*targets[i], set.transformBindings[i].attribute, current) > 0;
        });
        constantTransforms = transformCount == (set.animatedTransformCount < set.transformBindingCount ? set.animatedTransformCount : set.transformBindingCount);
    }

    AnimatorGenericBindings* bindings = AllocateGenericBindings(transformCount, set, 0, allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->constantTransforms = constantTransforms ? 1 : 0;
    for (uint64_t i = 0; i < transformCount; ++i)
        bindings->transformBindings[i] = TransformBindingTarget{int32_t(set.transformBindings[i].attribute), targets[i]};
    BindCurves(set, *bindings, [&](const GenericBinding& binding) {
        const int32_t match = paths.Find(binding.path);
        return match >= 0 ? collected[match].transform : nullptr;
    });
    FindRootIndices(set, transformCount, *bindings, [&](uint64_t i) { return targets[i] == &root; });

    if (!CreateBindingValues(set, *bindings, KeptEntryCount(set, transformCount, constantTransforms), avatar, allocator))
    {
        allocator.Deallocate(bindings);
        return nullptr;
    }
    FillNodeTable(set, transformCount, *bindings->avatarBindings, [&](uint64_t i) { return matches[i] >= 0 ? collected[matches[i]].skeletonNodeIndex : -1; });

    // The scene's current values are the first frame's.
    sorvel::ValueArray& values = *bindings->avatarBindings->values;
    uint32_t ordinals[3] = {0, 0, 0};
    for (uint64_t i = 0; i < transformCount; ++i)
    {
        const int32_t section = TransformValueSection(set.transformBindings[i].attribute);
        if (section < 0)
            continue;
        const uint32_t ordinal = ordinals[section]++;
        const Transform* transform = targets[i];
        if (transform == nullptr)
            continue;
        if (section == 0 && ordinal < values.m_PositionCount)
        {
            const Vector3f t = transform->GetLocalPosition();
            values.m_PositionValues[ordinal] = sorvel::MakeFloat3(t.x, t.y, t.z);
        }
        else if (section == 1 && ordinal < values.m_QuaternionCount)
        {
            const Quaternionf q = transform->GetLocalRotation();
            values.m_QuaternionValues[ordinal] = sorvel::MakeFloat4(q.x, q.y, q.z, q.w);
        }
        else if (section == 2 && ordinal < values.m_ScaleCount)
        {
            const Vector3f s = transform->GetLocalScale();
            values.m_ScaleValues[ordinal] = sorvel::MakeFloat3(s.x, s.y, s.z);
        }
    }
    ReadCurveValues(*bindings, values);
    ListenToGenericBinding(*bindings);
    return bindings;
}

AnimatorGenericBindings* BuildGenericBindingsForOptimizedHierarchy(const AnimationSetBindings& set, Transform& root, const sorvel::AvatarConstant& avatar,
    const AvatarBoundTransforms& exposed, bool skipConstantTransforms, RuntimeBaseAllocator& allocator)
{
    dynamic_array<BoundTransform> collected(MemLabelIdentifier::TempAlloc);
    CollectBoundTransforms(root, CRC32Begin(), collected, &avatar, kLookUpSkeletonNameID);
    const BoundPathIndex paths(collected);
    const uint32_t nodeCount = AvatarNodeCount(&avatar);
    const sorvel::SkeletonPose* defaultPose = !avatar.m_DefaultPose.IsNull() ? avatar.m_DefaultPose.Get() : avatar.m_AvatarSkeletonPose.Get();
    auto nodeOf = [&](uint64_t i) { return FindSkeletonNode(&avatar, set.transformBindings[i].path); };

    uint64_t transformCount = set.transformBindingCount;
    bool constantTransforms = false;
    if (skipConstantTransforms)
    {
        transformCount = SkipConstantTransforms(set, [&](uint64_t i, float (&current)[4]) {
            const int32_t node = nodeOf(i);
            return defaultPose != nullptr && node >= 0 && uint32_t(node) < defaultPose->m_Count &&
                DefaultPoseValues(defaultPose->m_X[node], set.transformBindings[i].attribute, current) > 0;
        });
        constantTransforms = transformCount == (set.animatedTransformCount < set.transformBindingCount ? set.animatedTransformCount : set.transformBindingCount);
    }

    AnimatorGenericBindings* bindings = AllocateGenericBindings(0, set, exposed.exposedCount, allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->constantTransforms = constantTransforms ? 1 : 0;

    // Scale marks: a scale-bound node, and every descendant of one that is not a human bone.
    dynamic_array<uint8_t> scaled(MemLabelIdentifier::TempAlloc);
    scaled.resize_initialized(nodeCount, 0);
    for (uint64_t i = 0; i < transformCount; ++i)
    {
        const int32_t node = nodeOf(i);
        if (set.transformBindings[i].attribute == kBindTransformScale && node >= 0 && uint32_t(node) < nodeCount)
            scaled[node] = 1;
    }
    const dynamic_array<uint8_t> humanBones = HumanBoneNodes(&avatar);
    const bool human = sorvel::HasHumanSkeleton(avatar);
    const sorvel::Skeleton* skeleton = AvatarSkeleton(&avatar);
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        const int32_t parent = skeleton->m_Node[node].m_ParentId;
        if (parent >= 0 && uint32_t(parent) < node && scaled[parent])
            scaled[node] = 1;
        if (human && humanBones[node])
            scaled[node] = 0;
    }
    for (uint64_t i = 0; i < exposed.exposedCount; ++i)
    {
        const int32_t node = exposed.exposedTransforms[i].skeletonNodeIndex;
        bindings->exposedHasScale[i] = node >= 0 && uint32_t(node) < nodeCount ? scaled[node] : 0;
    }

    BindCurves(set, *bindings, [&](const GenericBinding& binding) -> Transform* {
        const int32_t node = FindSkeletonNode(&avatar, binding.path);
        if (node >= 0)
        {
            for (const BoundTransform& entry : collected)
                if (entry.skeletonNodeIndex == node)
                    return entry.transform;
        }
        const int32_t match = paths.Find(binding.path);
        return match >= 0 ? collected[match].transform : nullptr;
    });
    FindRootIndices(set, transformCount, *bindings, [&](uint64_t i) { return set.transformBindings[i].path == 0; });

    if (!CreateBindingValues(set, *bindings, KeptEntryCount(set, transformCount, constantTransforms), &avatar, allocator))
    {
        allocator.Deallocate(bindings);
        return nullptr;
    }
    FillNodeTable(set, transformCount, *bindings->avatarBindings, nodeOf);
    if (defaultPose != nullptr && bindings->avatarBindings->nodeTable != nullptr)
        sorvel::ValuesFromSkeletonPose(bindings->avatarBindings->nodeCount, *defaultPose, bindings->avatarBindings->nodeTable, *bindings->avatarBindings->values);
    ReadCurveValues(*bindings, *bindings->avatarBindings->values);
    ListenToGenericBinding(*bindings);
    return bindings;
}

void DestroyGenericBindings(AnimatorGenericBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    ForEachGenericBindingObject(*bindings, [bindings](Object* object) { StopListeningForDestroy(object, bindings, &OnGenericBindingTargetEvent); });
    DestroyAvatarBindings(bindings->avatarBindings, allocator);
    allocator.Deallocate(bindings);
}
