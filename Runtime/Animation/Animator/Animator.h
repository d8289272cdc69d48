// The animator component: it plays its controller through a playable graph of its own, named
// "<game object>.Animator", holding one controller playable that feeds one animation output
// aimed at the animator. Other animation outputs may aim at it too; the animator keeps the list
// of every output bound to it and of the controller playables those outputs reach, and forwards
// the scripts' parameter operations to them. The graph plays while the animator is enabled in an
// active game object, in update list 3 (list 0 in update mode 1), and the state machines advance
// in the graph's prepare pass.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/AnimatorEvaluationPasses.h"
#include "Runtime/Animation/Director/AnimatorStreamHandles.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BasicString.h"

class AnimationClip;
class AnimationPlayable;
class AnimationPlayableOutput;
class AnimatorControllerPlayable;
class PlayableOutput;
class Renderer;
class RuntimeAnimatorController;
class Transform;
struct AnimationSetBindings;
struct AnimatorGenericBindings;
struct AvatarBoundTransforms;
class Avatar;
struct AnimatorSkinningPose;
struct AnimatorStateInfo;
struct TransformHierarchy;
namespace sorvel
{
struct AffineX;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
}

// One animation output aimed at an animator: its handle, its source's handle (null without a
// source) and the source port, at least 0.
struct AnimatorBoundOutput
{
    HPlayableOutput output;
    HPlayable source;
    int32_t sourcePort;

    static AnimatorBoundOutput FromOutput(AnimationPlayableOutput& output);
    AnimationPlayableOutput* GetOutput() const;
    // The output's current source, when the entry has a source and the output still resolves.
    Playable* GetSourcePlayable() const;
};

// Write-back groups: order is the records' indices sorted by hierarchy (records of one
// hierarchy keep their order), and each group a run of one hierarchy in it, so one job per group
// never shares a hierarchy with another.
struct AnimatorWriteBackGroup
{
    uint32_t first;
    uint32_t count;
};
void GroupJobsByHierarchy(const TransformHierarchy* const* hierarchies, uint32_t count, dynamic_array<uint32_t>& order,
    dynamic_array<AnimatorWriteBackGroup>& groups);

class Animator : public Behaviour
{
    REGISTER_CLASS(Animator, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    // What a parameter operation answers: the controller playables' codes ORed, or 64 when no
    // output is bound.
    enum ParameterStatus : int32_t
    {
        kParameterDone = 1,
        kParameterTypeMismatch = 2,
        kParameterMissing = 4,
        kParameterControllerInvalid = 8,
        kParameterControlledByCurve = 16,
        kAnimatorHasNoController = 64,
    };

    enum StateFlags : uint32_t
    {
        kRootMotionStep = 0x2,
        kIKStep = 0x4,
        kFiringEvents = 0x8,
        kWritingBack = 0x10, // initialisation and clearing wait until it is done
        kGlobalRebind = 0x40,
    };

    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };

    // The recorder: off, playing back what was recorded, or recording each update (which plays
    // back in reverse while the speed is negative).
    enum RecorderMode : int32_t
    {
        kRecorderOff = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };

    // A parameter as the controller describes it: its name, kind (the value type) and default.
    struct ParameterDescription
    {
        basic_string name{MemLabelIdentifier::Animation};
        int32_t type = 0;
        float defaultFloat = 0.0f;
        int32_t defaultInt = 0;
        bool defaultBool = false;
    };

    // The name the animator's own output carries (its hash is the output's name hash).
    static constexpr const char* kOutputName = "AnimatorOuput";

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    // The event its listeners hear when its run-time state is cleared.
    static constexpr int32_t kAnimatorClearingEvent = 3;

    static void InitializeClass();
    static void CleanupClass();

    // Version 3: the references, the two modes, then the flags in two aligned groups. Data of
    // version 2 or older stored "m_AnimatePhysics" instead of the update mode.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void PostLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int32_t operation) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Defaults written back first when asked (with the controller playable destroyed); then,
    // unless the write-back step runs, the graph is initialised again.
    void Rebind(bool writeDefaults);
    void InitializeGraph();
    void ClearRuntimeState();
    void CreatePlayableGraph();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void DestroyPlayableGraph();
    // The controller reported a change: its buffer and state go with the controller playable.
    void ReleaseControllerPlayable();
    void SetGraphUpdateList();

    // Called by AnimationPlayableOutput whenever its target, source or port changes.
    void BindOutput(AnimationPlayableOutput& output);
    void UnbindOutput(AnimationPlayableOutput& output);
    void OnOutputSourceChanged(AnimationPlayableOutput& output, int32_t port);
    void CollectControllerPlayables();

    // Rebind without defaults, marked as a rebind of every animator.
    void RebindForAll();
    // Whether any clip in use has events.
    void RefreshHasEvents();
    bool HasEvents() const { return m_HasEvents != 0; }
    bool IsVisible() const { return m_Visible != 0; }

    // Culling by renderers (AnimatorCulling.cpp): with culling mode 1 or 2 the animator listens
    // to every renderer of its hierarchy and is visible while one of them is; with mode 2 its
    // playables pause while none is.
    void SetupCullingRenderers();
    void UnregisterCullingRenderers();
    void RegisterCullingRenderers(Transform& transform);
    void OnRendererEvent(Renderer& renderer, int32_t event);
    void SetVisible(bool visible);
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }
    // The renderers whose material properties the bindings animate; their custom properties go
    // when the animator is deactivated.
    void CollectAnimatedPropertyRenderers();
    void ReleaseAnimatedPropertyRenderers();
    const dynamic_array<int32_t>& GetAnimatedPropertyRenderers() const { return m_AnimatedPropertyRenderers; }

    // The animator's pending job: whoever schedules work on its data stores the handle here;
    // the animator waits for it before its bindings, avatar data or evaluation data change.
    JobGroupHandle& GetJobFence() { return m_JobFence; }
    void SyncJobFence();
    // Set until the first frame with a non-zero step was finished.
    bool IsFirstFrame() const;

    // The director hooks of the outputs aimed at animators: the prepare part advances nothing
    // itself (the graph did) but runs the root-motion pass, the scripts' messages and the root
    // motion; the evaluate part runs the animation pass and writes every value back.
    static void UpdateOutputs(const dynamic_array<PlayableOutput*>& outputs, bool prepare, bool evaluate, bool includeDisabled);
    // Initialises the graph when needed and gives the controller playable the animator's speed;
    // whether the animator is initialised.
    bool EnsureInitialized();
    // The step the avatar input carries for this frame: in a playback mode the rest of the time
    // past the frame shown (recording in reverse seeks by the step first).
    void SetDeltaTime(float deltaTime);

    // Recording after each update: frameCount 0 keeps every frame, n the last n in a ring. Both
    // memories become relocatable blocks first. Frames recorded before are dropped.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    // Shows the recorded frames from the first one's time; the state machines take the rest of
    // the playback time past a frame from it.
    void StartPlayback();
    void StopPlayback();
    // Clamped to the recorded times; the frame at that time is shown at once. Nothing without
    // frames.
    void SetPlaybackTime(float time);
    float GetPlaybackTime() const { return m_PlaybackTime; }
    // The first and the last recorded frame's time, -1 without frames.
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    // Playback, or recording with a negative speed.
    bool IsInPlaybackMode() const { return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f); }
    // Scales the controller playable's time and the recorded step; a negative speed while
    // recording plays the recording back.
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    // While recording in reverse: the playback time moves by speed times the step.
    void PlaybackSeek(float deltaTime);
    // In a playback mode the controller playable's state machines advance from the frame shown.
    void UpdateStateMachinesForPlayback(float deltaTime);
    // One frame of both memories at the last frame's time plus speed times the step, while
    // recording forwards.
    void RecordFrame(float deltaTime);
    // Whether a component of the game object receives "OnAnimatorMove".
    bool HasOnAnimatorMoveHandler() const;
    // The records of the hook passes' jobs, each on a job thread over the animator's own data:
    // the root-motion pass (the world pose read into the avatar memory first) and its results,
    // the animation pass, and a humanoid animator's goal pre-pass (the base pose copied into the
    // evaluated one with copyBasePose) and IK pass with the human pose written into the skeleton.
    void PrepareJob(const dynamic_array<AnimatorEvaluationOutput>& outputs);
    void AnimateJob(const dynamic_array<AnimatorEvaluationOutput>& outputs);
    void HumanGoalsJob(bool copyBasePose);
    void HumanIKJob();
    // Every valid controller playable has at most one layer (and there is one).
    bool HasSingleLayerControllers() const;
    // Whether layer asks for the IK pass: one of the controller playables has the layer with its
    // IK pass on.
    bool LayerWantsIK(int32_t layer) const;
    // The humanoid workspace's switches: the IK pass, and one write-back of the skeleton pose.
    void SetHumanoidPasses(bool ik, bool writeBack);
    // "OnAnimatorIK" with the layer index, then the behaviours' "OnStateIK" of the layer.
    void SendAnimatorIK(int32_t layer);
    // The state-machine behaviours' pending messages in mask, of every layer or only of layer,
    // on the main thread; stops once the animator is no longer initialised. True when a
    // behaviour method ran.
    bool SendStateMachineBehaviourMessages(uint32_t mask, int32_t layer);
    // The events the root-motion pass collected, on the main thread; stops once the animator is
    // no longer initialised, and empties the list.
    void FireCollectedEvents();
    // "OnAnimatorMove" or the built-in root motion, then the root transform's own values.
    void ApplyRootMotionStep();
    void ApplyBuiltinRootMotion();
    // Once per request of the workspace's write-back switch (which it clears): a human avatar's
    // skeleton pose into its bones from node 1 on, then the bound transforms below the root (the
    // root-motion step writes the root itself). Unfenced inside a write-back job that owns the
    // hierarchy; whether anything was stored.
    bool WriteBackJob(bool fence = true);
    // World pose of one node of the avatar's skeleton from the current values: the written pose
    // of this frame, or (an optimised animator not yet written) one built for the call with the
    // root at the animator's transform. Identity without a skeleton pose.
    sorvel::xform GetSkeletonNodeGlobalPose(int32_t node) const;
    // Each frame's prepare pass starts with no skeleton pose written.
    void ClearSkeletonPoseWritten();
    // The transform hierarchy the animator's values are written into; null without one.
    TransformHierarchy* GetWriteBackHierarchy() const;
    // Floats always; object references and integers when initialised; the first-frame flag.
    void FinishUpdate(float deltaTime, float unscaledDeltaTime);
    const AnimatorEvaluationRecords& GetEvaluationRecords() const { return m_EvaluationRecords; }
    // The root motion of the last root-motion pass, in world space.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    void ClearBindings();
    void BuildBindings();
    void BindPlayables();
    void RebindOverrideClips();

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Same controller: nothing. An override controller without a controller to override is
    // refused with an error. An override of the same base keeps the controller playable's state
    // when the animator is initialised; anything else rebuilds from scratch.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    // The avatar whose constant maps the hierarchy (null: the animator's own empty one); the
    // animator rebuilds its data set and bindings from it.
    void SetAvatar(Avatar* avatar);
    // The avatar reference's avatar, null without one.
    Avatar* GetAvatar() const;
    // The data set's constant has a human part with skeleton nodes.
    bool HasHumanAvatar() const;

    // Game object active, a controller and a controller playable.
    bool IsValid() const;
    ParameterStatus SetFloat(int32_t id, float value);
    ParameterStatus SetBool(int32_t id, bool value);
    // The first controller playable's float (a curve-driven one as the last evaluation left it);
    // 0 on failure.
    ParameterStatus GetFloat(int32_t id, float& value);
    // Bools and triggers of the first controller playable; false on failure.
    ParameterStatus GetBool(int32_t id, bool& value);
    ParameterStatus SetTrigger(int32_t id);
    ParameterStatus ResetTrigger(int32_t id);
    // The text a failed parameter call stands for (16 curve, 4 missing, 2 type; empty for any
    // other code). The internal calls format it and drop it: scripts see nothing.
    static basic_string ReportParameterError(int32_t code, const char* name);
    // The same with the name "Hash <hash>".
    static basic_string ReportParameterErrorByHash(int32_t code, int32_t hash);
    // The first controller playable's parameters; empty without one.
    dynamic_array<ParameterDescription> GetParameters() const;
    // Every controller playable goes to the state at once; nothing while invalid.
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    // The instance IDs of the state-machine behaviours of klass (or a subclass) in every
    // controller playable; initialises first when needed.
    dynamic_array<int32_t> GetBehaviourIDs(ScriptingClassPtr klass);
    bool HasBoundPlayables() const { return !m_BoundPlayables.empty(); }

    int32_t GetCullingMode() const { return m_CullingMode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    // Moves the graph and the hooks of the outputs aimed at the animator to the mode's lists.
    void SetUpdateMode(int32_t mode);
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable != 0; }
    void SetKeepAnimatorControllerStateOnDisable(bool keep) { m_KeepAnimatorControllerStateOnDisable = keep ? 1 : 0; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion != 0; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy != 0; }

    HPlayableGraph GetGraphHandle() const { return m_Graph; }
    HPlayableOutput GetGraphOutputHandle() const { return m_GraphOutput; }
    // Null once it was destroyed, also by a script through its handle.
    AnimatorControllerPlayable* GetControllerPlayable() const;
    const dynamic_array<AnimatorBoundOutput>& GetBoundPlayables() const { return m_BoundPlayables; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    int32_t GetMaxControllerState() const { return m_MaxControllerState; }
    int32_t GetBindingsVersion() const { return m_BindingsVersion; }
    bool IsInitialized() const { return m_Initialized != 0; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours != 0; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    const sorvel::AvatarConstant* GetAvatarConstant();
    const dynamic_array<AnimationClip*>& GetClipsInUse() const { return m_ClipsInUse; }
    const AnimationSetBindings* GetBindingSet() const { return m_BindingSet; }
    const AnimatorGenericBindings* GetGenericBindings() const { return m_GenericBindings; }
    // The skinning pose of the evaluated avatar for a skin-matrix request, on a skinning job
    // worker; matrices is the block to free through allocator. False without a skeleton pose.
    bool ComputeSkinningPose(int32_t rootBone, RuntimeBaseAllocator& allocator, AnimatorSkinningPose& pose, sorvel::AffineX*& matrices) const;
    // For the recorder: the avatar memory and the controller memory each become one
    // relocatable block.
    void PrepareMemorySnapshot();
    // The avatar reference's object (null without one).
    Object* GetAvatarObject() const;
    const sorvel::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    size_t GetAvatarMemoryBlockSize() const { return m_AvatarMemoryBlockSize; }
    // Ends an active target match once layer 0 is in a transition or has left the match state.
    void UpdateTargetMatching();

    // The stream and scene handles that code outside the animator registers.
    AnimatorStreamHandles& GetStreamHandles() { return m_StreamHandles; }
    // The bound properties and transforms get back the values they had when they were bound
    // (the animator's own transform keeps its values while root motion applies).
    void WriteDefaultValues();

    // The bindings version advanced as a rebuild does: its value plus one, or 2 when that sum
    // is 0 or 1.
    static int32_t NextBindingsVersion(int32_t version);

private:
    // The recorded frame at the time becomes the avatar memory and the controller memory; the
    // pending delta is the time past that frame.
    void ShowPlaybackFrame(float time);
    // The controller playable advances with the director again after a frame was shown.
    void EndPlaybackFrames();
    void BuildEvaluationRecords();
    void ReleaseEvaluationRecords();
    void BuildAvatarDataSet();
    void ReleaseAvatarDataSet();
    void CollectClipsAndLinkUsers();
    void ReleaseBindingsData();
    void ApplyCulling();
    AnimationPlayableOutput* GetOwnOutput() const;
    // Every live output bound to the animator, in list order.
    void CollectLiveOutputs(dynamic_array<AnimationPlayableOutput*>& outputs) const;

    dynamic_array<AnimatorBoundOutput> m_BoundPlayables;
    uint8_t m_Initialized;
    uint8_t m_Visible;
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    uint32_t m_StateFlags;
    PPtr<Object> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    sorvel::memory::HeapAllocator m_Allocator;

    // The avatar data set: the avatar's constant, or a default one (no skeleton, no human) owned
    // by the animator while no avatar gives one.
    sorvel::AvatarConstant* m_AvatarConstant;
    bool m_OwnsAvatarConstant;
    bool m_AvatarDataSetInitialized;
    sorvel::AvatarInput* m_AvatarInput;
    sorvel::AvatarMemory* m_AvatarMemory;
    sorvel::AvatarWorkspace* m_AvatarWorkspace;
    sorvel::AvatarOutput* m_AvatarOutput;
    // Non-zero once the avatar memory is one relocatable block of this size.
    size_t m_AvatarMemoryBlockSize;

    // Target matching: nothing starts a match, so the start time stays -1.
    struct TargetMatch
    {
        float startTime = -1.0f;
        int32_t stateHash = -1;
        Vector3f position;
        Quaternionf rotation;
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
        bool completed = false;
    };
    TargetMatch m_TargetMatch;

    // What the animator's values are written into; null until the bindings are built.
    AnimatorGenericBindings* m_GenericBindings;
    // The binding set the bindings are built from: the controller's own with one bound output,
    // else one the animator builds from the clips in use and owns.
    const AnimationSetBindings* m_BindingSet;
    AnimationSetBindings* m_OwnedBindingSet;

    uint8_t m_ApplyRootMotion;
    uint8_t m_LinearVelocityBlending;
    uint8_t m_KeepAnimatorControllerStateOnDisable;
    uint8_t m_HasStateMachineBehaviours;
    uint8_t m_HasTransformHierarchy;
    uint8_t m_AllowConstantClipSamplingOptimization;
    uint8_t m_HasEvents;
    // Filled by the root-motion pass, emptied when fired.
    dynamic_array<AnimationClipEventInfo> m_CollectedEvents;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    int32_t m_MaxControllerState;
    // The animator in its controller's user list while the controller playable exists.
    ObjectLinkNode m_UserNode;
    // The animator in its avatar's user list while its data set uses the avatar's constant.
    ObjectLinkNode m_AvatarUserNode;
    // A human avatar's skeleton nodes bound to the hierarchy's transforms, for the human pose's
    // write-back; null otherwise.
    AvatarBoundTransforms* m_AvatarTransforms;
    // Links to every clip in use.
    ObjectLinkList m_ClipUsers;
    // Links to the user lists of the controllers the bound trees play.
    ObjectLinkList m_ControllerUsers;
    dynamic_array<AnimationClip*> m_ClipsInUse;
    AnimatorControllerPlayable* m_ControllerPlayable;
    HPlayable m_ControllerPlayableHandle;
    int32_t m_BindingsVersion;
    HPlayableGraph m_Graph;
    HPlayableOutput m_GraphOutput;
    dynamic_array<int32_t> m_CullingRenderers;
    dynamic_array<int32_t> m_AnimatedPropertyRenderers;
    JobGroupHandle m_JobFence;

    // What the evaluation passes read and write; built with the bindings.
    AnimatorEvaluationRecords m_EvaluationRecords;
    AnimatorStreamHandles m_StreamHandles;
    Vector3f m_DeltaPosition;
    Quaternionf m_DeltaRotation;
    Vector3f m_Velocity;

    AvatarPlayback m_AvatarPlayback;
    int32_t m_RecorderMode;
    float m_Speed;
    // The step the next update's avatar input takes in a playback mode.
    float m_PendingDelta;
    float m_PlaybackTime;
    // A recorded frame was shown; the controller playable waits for the recorder.
    bool m_PlaybackFrameShown;
};

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    // The flags are one byte each, named boolean bytes in the type tree.
    constexpr uint32_t kFlagMeta = 0x800000;
    transfer.SetVersion(3);
    Behaviour::Transfer(transfer);
    transfer.TransferWithTypeString(m_Avatar, "m_Avatar", "PPtr<Avatar>");
    TRANSFER(m_Controller);
    TRANSFER(m_CullingMode);
    TRANSFER(m_UpdateMode);
    transfer.TransferWithTypeString(m_ApplyRootMotion, "m_ApplyRootMotion", "bool", kFlagMeta);
    transfer.TransferWithTypeString(m_LinearVelocityBlending, "m_LinearVelocityBlending", "bool", kFlagMeta);
    transfer.Align();
    transfer.TransferWithTypeString(m_HasTransformHierarchy, "m_HasTransformHierarchy", "bool", kFlagMeta);
    transfer.TransferWithTypeString(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", "bool", kFlagMeta);
    transfer.TransferWithTypeString(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable", "bool", kFlagMeta);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            uint8_t animatePhysics = 0;
            transfer.TransferWithTypeString(animatePhysics, "m_AnimatePhysics", "bool", kFlagMeta);
            m_UpdateMode = animatePhysics != 0 ? kUpdateAnimatePhysics : kUpdateNormal;
        }
    }
}
