// The base of every playable that produces animation, and the three records an animator and its
// playables pass each other: the evaluation constant (the animator's bindings), the evaluation
// input of a pass and the evaluation output (the node state to write). A tree of animation
// playables allocates its evaluation data for one animator's bindings (AllocateBindings) and is
// evaluated in two passes, root motion then animation; neither pass allocates. Playables of other
// kinds between two animation playables are looked through (GetInputPlayable).
#pragma once
#include <cstdint>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/Playable.h"

class AnimationClip;
class ObjectLinkList;
struct GenericBinding;
namespace sorvel
{
struct MotionSetTable;
}
class AnimationPlayable;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class ObjectLinkList;

// One clip's events window, collected once per frame for the animator's event dispatch.
struct AnimationClipEventInfo
{
    AnimationClip* clip;
    float time;          // clip seconds
    float previousTime;  // clip seconds
    AnimatorStateInfo stateInfo;
    int32_t clipInstanceID;
    float weight;
    float speed;
    bool fire;
};

// Filled and owned by the animator; read-only for playables.
struct AnimationPlayableEvaluationConstant
{
    int32_t bindingVersion = 0;
    const sorvel::ValueArrayConstant* valuesConstant = nullptr;
    const sorvel::ValueArray* defaultValues = nullptr;
    // The value layout of the animator's binding set (layer masks are built over it); it has the
    // per-kind counts of valuesConstant.
    const sorvel::ValueArrayConstant* bindingValuesConstant = nullptr;
    const sorvel::AvatarConstant* avatar = nullptr;
    int32_t gravityWeightIndex = -1;
    // The root transform's position, rotation and scale indices, -1 each when not bound.
    sorvel::ValueIndexTriple root = {-1, -1, -1};
    bool rootBound = false;
    bool isHuman = false;
    int32_t rootMotionBoneIndex = -1;
    bool singleHumanPose = false;
    // Per avatar skeleton node, its position, rotation and scale value indices (-1 none); null
    // without a skeleton.
    const sorvel::ValueIndexTriple* transformBindings = nullptr;
    uint32_t transformBindingCount = 0;
    // The animator's float bindings (its first generic binding list); a controller maps the
    // curves on the animator's own properties to its parameters through them.
    const GenericBinding* floatBindings = nullptr;
    uint32_t floatBindingCount = 0;
    // Its integer and object-reference bindings, in value order; stream handles resolve in them.
    const GenericBinding* intBindings = nullptr;
    uint32_t intBindingCount = 0;
    const GenericBinding* objectReferenceBindings = nullptr;
    uint32_t objectReferenceBindingCount = 0;
    // Per clip, which curve drives which value of the layout; clip playables sample through
    // their clip's row. Null: no clip is bound.
    const sorvel::MotionSetTable* clipBindings = nullptr;
};

// One per pass; mixers hand copies with some fields changed to their inputs.
struct AnimationPlayableEvaluationInput
{
    // Root pass: the masked floats are produced too. Animation pass: floats the root pass produced
    // stay in the result.
    bool rootPassValues = false;
    sorvel::ValueArrayMask* mask = nullptr;
    sorvel::AvatarInput* avatarInput = nullptr;
    bool additive = false;
    const sorvel::HumanPoseMask* humanPoseMask = nullptr;
    bool computeRootMotion = false;
    // The root motion is also written into the root transform's position and rotation values.
    bool bakeRootMotion = false;
    // The animator transform's local scale, which multiplies baked root motion that is also
    // computed; 1 unless the caller bakes.
    sorvel::float3 outputScale = {1.0f, 1.0f, 1.0f, 1.0f};
    const sorvel::ValueArray* defaultValuesOverride = nullptr;
    // What the layers below produced (set by the layer mixer).
    const sorvel::ValueArray* layerBaseValues = nullptr;
};

struct AnimationPlayableEvaluationOutput
{
    sorvel::AnimationNodeState* nodeState = nullptr;
    bool footIK = false;
    bool playableIK = false;
};

// The values that fill what an input left unwritten: the override, else the constant's defaults.
const sorvel::ValueArray* GetDefaultValues(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input);

// The input's human pose mask; the full mask when it has none.
const sorvel::HumanPoseMask& GetHumanPoseMask(const AnimationPlayableEvaluationInput& input);

// The input's mask (all false) and a human pose mask with all words 0, from the allocator.
void CreateEvaluationInputMasks(AnimationPlayableEvaluationInput& input, const sorvel::ValueArrayConstant& constant, RuntimeBaseAllocator& allocator);
// Frees both and nulls the fields.
void DestroyEvaluationInputMasks(AnimationPlayableEvaluationInput& input, RuntimeBaseAllocator& allocator);

class AnimationPlayable : public Playable
{
public:
    // Every animation playable feeds animation outputs (output kind 0).
    static constexpr int32_t kAnimationOutputKind = 0;

    AnimationPlayable();
    ~AnimationPlayable() override;

    virtual void AllocateEvaluationData(const AnimationPlayableEvaluationConstant& constant);
    virtual void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output);
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    // Clears the topology flag here and below.
    virtual void CapturePoses(const AnimationPlayableEvaluationConstant& constant, sorvel::AnimationNodeState* state);
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight);
    virtual void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    // Links the user list with the lists of the assets the tree plays that notify their users.
    virtual void RegisterUsers(ObjectLinkList& users);
    virtual void AllocateBindings(const AnimationPlayableEvaluationConstant& constant);
    virtual void DeallocateBindings();
    // This playable's flag OR any resolved input's.
    virtual bool HasTopologyChanged() const;
    virtual void SetEventWeight(float weight);

    void PrepareFrame(const PlayableVisit& visit) override;
    // True for the concrete class's own managed class, else as the playable base answers.
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    void Destroy() override;
    bool ConnectInput(Playable* source, int32_t index, int32_t sourcePort) override;
    void DisconnectOutput(int32_t port) override;

    // The animation playable behind input index: playables of other kinds are followed through
    // the input matching the port they were reached by. Null when nothing resolves.
    AnimationPlayable* GetInputPlayable(int32_t index) const;
    // The top of the chain of single animation outputs above playable; null when a playable on
    // the way has more than one output.
    static AnimationPlayable* FindAnimationRoot(AnimationPlayable* playable);
    // Marks this playable, and its animation root's subtree, for reallocation.
    void SetNeedsAllocation();
    // Connects as Playable::Connect does, without raising the topology flag of either end.
    static bool ConnectInternal(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort);

    bool GetTopologyChanged() const { return m_TopologyChanged; }
    bool GetCapturePoseRequested() const { return m_CapturePoseRequested; }
    void SetCapturePoseRequested(bool value) { m_CapturePoseRequested = value; }
    bool GetNeedsAllocation() const { return m_NeedsAllocation; }
    bool GetSubtreeNeedsAllocation() const { return m_SubtreeNeedsAllocation; }
    void SetSubtreeNeedsAllocation(bool value) { m_SubtreeNeedsAllocation = value; }
    bool GetBindingsAllocated() const { return m_BindingsAllocated; }
    // An asset reference the playable holds until it is destroyed; 0 for none.
    int32_t GetAssetReference() const { return m_AssetReference; }
    void SetAssetReference(int32_t referenceID) { m_AssetReference = referenceID; }

protected:
    sorvel::memory::HeapAllocator m_Allocator;
    sorvel::memory::BlockAllocator m_BlockAllocator;
    bool m_TopologyChanged;
    bool m_CapturePoseRequested;
    bool m_NeedsAllocation;
    bool m_SubtreeNeedsAllocation;
    bool m_BindingsAllocated;
    int32_t m_AssetReference;
};

// The animator's reallocation before an evaluation: when the root or its subtree is dirty, every
// playable below it (inputs resolved) whose data is stale is deallocated and allocated again.
void ReallocateAnimationPlayables(AnimationPlayable& root, const AnimationPlayableEvaluationConstant& constant);
