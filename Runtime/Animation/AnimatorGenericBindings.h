// How an animator's values reach the objects below its root: transforms found by the hash of
// their path (the CRC-32 of the "/"-joined names below the root, 0 for the root), avatar skeleton
// nodes bound to transforms, and the animation set's transform, float, integer and
// object-reference bindings resolved against the hierarchy, with the value array they start
// from. Two variants: the animator keeps its whole transform hierarchy, or an optimised one in
// which only the root's direct children (the exposed transforms) remain.
//
// Every structure listens for the destruction of the objects it points at and forgets them at
// once; destroying a structure stops the listening. Writing values through them is
// AnimatorWriteBack.h. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Containers/DynamicArray.h"

class Transform;
struct AnimationSetBindings;
namespace sorvel
{
struct AvatarConstant;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueIndexTriple;
}

// A transform met while walking the hierarchy.
struct BoundTransform
{
    uint32_t pathHash;
    Transform* transform;
    int32_t skeletonNodeIndex; // -1 when it matches no node
};

// How a collected transform finds its node: by its path hash among the avatar skeleton's node
// ids, or among the avatar's skeleton name ids.
enum BoundTransformLookup : int32_t
{
    kLookUpSkeletonNameID = 0,
    kLookUpSkeletonNode = 1,
};

// Appends the transform and, depth first with children in order, every descendant. pathState is
// the running CRC state of the transform's path (0xFFFFFFFF for the root).
void CollectBoundTransforms(Transform& transform, uint32_t pathState, dynamic_array<BoundTransform>& out, const sorvel::AvatarConstant* avatar,
    BoundTransformLookup lookup);

struct ExposedTransform
{
    Transform* transform;
    int32_t skeletonNodeIndex;
    int32_t skinnedMeshRootNodeIndex; // -1 none
};

struct AvatarBoundTransforms
{
    uint64_t nodeCount;
    Transform** skeletonNodeTransforms; // one per avatar skeleton node, null where unbound
    int32_t rootGameObjectInstanceID;
    uint64_t exposedCount;
    ExposedTransform* exposedTransforms;
    sorvel::SkeletonPose* skeletonPose; // local pose per node from the bound transforms, or null
};

// Whole hierarchy: skeleton node -> transform for the nodes the human needs (the hips' node and
// its ancestors, every human bone's node); the first transform in depth-first order with a
// node's id wins. Null when the allocator gave nothing.
AvatarBoundTransforms* BindAvatarSkeletonTransforms(Transform& root, const sorvel::AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
// Optimised hierarchy: the root's direct children with their nodes (by name id).
AvatarBoundTransforms* BindExposedTransforms(Transform& root, const sorvel::AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
// Accepts null.
void DestroyAvatarBoundTransforms(AvatarBoundTransforms* transforms, RuntimeBaseAllocator& allocator);

struct AvatarBindings
{
    // The first entries of the animation set's layout, and the values laid out from them.
    sorvel::ValueArrayConstant* valuesConstant;
    sorvel::ValueArray* values;
    // Per avatar skeleton node, its position, rotation and scale value index (-1 none); null
    // without a skeleton.
    uint32_t nodeCount;
    sorvel::ValueIndexTriple* nodeTable;
    const sorvel::ValueArrayConstant* setConstant;
};

// count is cut to the set constant's entries; avatar may be null. Null when out of memory.
AvatarBindings* CreateAvatarBindings(const sorvel::ValueArrayConstant& setConstant, uint32_t count, const sorvel::AvatarConstant* avatar, RuntimeBaseAllocator& allocator);
void DestroyAvatarBindings(AvatarBindings* bindings, RuntimeBaseAllocator& allocator);

// Transform binding types.
enum BoundTransformType : int32_t
{
    kBoundPosition = 1,
    kBoundRotation = 2,
    kBoundScale = 3,
    kBoundEulerRotation = 4,
};

struct TransformBindingTarget
{
    int32_t type;
    Transform* transform; // null when unbound or destroyed
};

// One block (aligned to 64) holding this head and its arrays.
struct AnimatorGenericBindings
{
    uint64_t transformBindingCount;
    TransformBindingTarget* transformBindings;
    uint64_t floatBindingCount;
    CurveTarget* floatCurves;
    uint64_t intBindingCount;
    CurveTarget* intCurves;
    uint64_t objectReferenceBindingCount;
    CurveTarget* objectReferenceCurves;
    AvatarBindings* avatarBindings;
    // Set when every constant transform binding matched the scene and was left out.
    uint8_t constantTransforms;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;
    // Optimised hierarchy: per exposed transform, 1 when its node or a non-human ancestor node
    // has a scale binding.
    uint64_t exposedScaleCount;
    uint8_t* exposedHasScale;
};

// Transform values that equal the scene's within this are constant and may be left out.
constexpr float kConstantTransformTolerance = 1e-5f;

// avatar may be null (a generic animator). With skipConstantTransforms, trailing constant
// transform bindings that the scene already holds are left out. Null when out of memory.
AnimatorGenericBindings* BuildGenericBindingsForHierarchy(const AnimationSetBindings& set, Transform& root, const sorvel::AvatarConstant* avatar,
    bool skipConstantTransforms, RuntimeBaseAllocator& allocator);
// No transform bindings are laid out: the avatar's skeleton pose carries them.
AnimatorGenericBindings* BuildGenericBindingsForOptimizedHierarchy(const AnimationSetBindings& set, Transform& root, const sorvel::AvatarConstant& avatar,
    const AvatarBoundTransforms& exposed, bool skipConstantTransforms, RuntimeBaseAllocator& allocator);
// Accepts null.
void DestroyGenericBindings(AnimatorGenericBindings* bindings, RuntimeBaseAllocator& allocator);

// The destroy listeners each structure puts on the objects it points at (user data: the
// structure); one per object.
void OnAvatarBoundTransformEvent(void* userData, Object* sender, int32_t eventKind);
void OnGenericBindingTargetEvent(void* userData, Object* sender, int32_t eventKind);
