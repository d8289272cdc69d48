// What animators do every frame inside the director hooks their outputs register: one job per
// animator (all its bound outputs, its own controller playable first), the root-motion pass and
// the root motion in the prepare hook, the animation pass and the write-back in the evaluate hook.
// Script messages run on the main thread between the passes.
#include <algorithm>
#include <cmath>
#include <functional>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorWriteBack.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/HumanoidSteps.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/SkeletonValues.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

using namespace sorvel;

void Animator::BuildEvaluationRecords()
{
    ReleaseEvaluationRecords();
    if (m_GenericBindings == nullptr || m_GenericBindings->avatarBindings == nullptr || m_BindingSet == nullptr)
        return;
    const AvatarBindings& avatar = *m_GenericBindings->avatarBindings;
    if (avatar.valuesConstant == nullptr || avatar.values == nullptr)
        return;
    const MotionSetTable* clips = m_BindingSet->motionSet;
    AnimationPlayableEvaluationConstant& constant = m_EvaluationRecords.constant;
    constant.bindingVersion = m_BindingsVersion;
    constant.valuesConstant = avatar.valuesConstant;
    constant.defaultValues = avatar.values;
    constant.bindingValuesConstant = clips != nullptr && clips->m_ValuesConstant != nullptr ? clips->m_ValuesConstant : avatar.valuesConstant;
    constant.avatar = m_AvatarConstant;
    constant.gravityWeightIndex = clips != nullptr ? clips->m_GravityWeightIndex : -1;
    constant.root = ValueIndexTriple{m_GenericBindings->rootPositionIndex, m_GenericBindings->rootRotationIndex, m_GenericBindings->rootScaleIndex};
    constant.rootBound = constant.root.position >= 0 || constant.root.quaternion >= 0 || constant.root.scale >= 0;
    constant.isHuman = m_AvatarConstant != nullptr && HasHumanSkeleton(*m_AvatarConstant);
    constant.rootMotionBoneIndex = m_AvatarConstant != nullptr && !constant.isHuman ? m_AvatarConstant->m_RootMotionBoneIndex : -1;
    constant.transformBindings = avatar.nodeTable;
    constant.transformBindingCount = avatar.nodeTable != nullptr ? avatar.nodeCount : 0;
    constant.floatBindings = m_BindingSet->floatBindings;
    constant.floatBindingCount = uint32_t(m_BindingSet->floatBindingCount);
    constant.intBindings = m_BindingSet->intBindings;
    constant.intBindingCount = uint32_t(m_BindingSet->intBindingCount);
    constant.objectReferenceBindings = m_BindingSet->objectReferenceBindings;
    constant.objectReferenceBindingCount = uint32_t(m_BindingSet->objectReferenceBindingCount);
    constant.clipBindings = clips;
    CreateEvaluationInputMasks(m_EvaluationRecords.input, *avatar.valuesConstant, m_Allocator);
    m_EvaluationRecords.output.nodeState =
        CreateAnimationNodeState(*avatar.valuesConstant, constant.isHuman, constant.singleHumanPose ? 1u : 0u, m_Allocator);
    m_EvaluationRecords.avatarInput = m_AvatarInput;
    // The humanoid steps read the motion and the poses from the avatar output.
    if (m_AvatarOutput != nullptr && m_AvatarOutput->m_Motion.IsNull())
        InitializeAvatarOutput(*m_AvatarOutput, *avatar.valuesConstant, m_Allocator);
    if (m_EvaluationRecords.output.nodeState != nullptr)
        ValueArrayCopy(*avatar.values, *m_EvaluationRecords.output.nodeState->m_Values);
    m_StreamHandles.Resolve(constant);
}

void Animator::ReleaseEvaluationRecords()
{
    ReleaseAnimatorEvaluationRecords(m_EvaluationRecords, m_Allocator);
    DestroyAnimationNodeState(m_EvaluationRecords.output.nodeState, m_Allocator);
    DestroyEvaluationInputMasks(m_EvaluationRecords.input, m_Allocator);
    m_EvaluationRecords = AnimatorEvaluationRecords();
}

bool Animator::EnsureInitialized()
{
    if (m_Initialized == 0)
        InitializeGraph();
    if (m_Controller.GetInstanceID() != 0 && m_ControllerPlayable != nullptr)
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            playable->SetSpeed(double(m_Speed));
    return m_Initialized != 0;
}

void Animator::SetDeltaTime(float deltaTime)
{
    if (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f)
        PlaybackSeek(deltaTime);
    else if (m_AvatarInput != nullptr)
        m_AvatarInput->m_DeltaTime = deltaTime;
    if (IsInPlaybackMode())
    {
        if (m_AvatarInput != nullptr)
            m_AvatarInput->m_DeltaTime = m_PendingDelta;
        m_PendingDelta = 0.0f;
    }
    m_StreamHandles.ReadSceneProperties();
}

void Animator::StartRecording(int32_t frameCount)
{
    EndPlaybackFrames();
    PrepareMemorySnapshot();
    m_AvatarPlayback.SetCapacity(std::max(frameCount, 0));
    m_PlaybackTime = 0.0f;
    m_PendingDelta = 0.0f;
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    if (m_RecorderMode != kRecorderRecord)
        return;
    EndPlaybackFrames();
    m_RecorderMode = kRecorderOff;
}

void Animator::StartPlayback()
{
    m_RecorderMode = kRecorderPlayback;
    const float start = GetRecorderStartTime();
    if (start >= 0.0f)
        ShowPlaybackFrame(start);
}

void Animator::StopPlayback()
{
    if (m_RecorderMode != kRecorderPlayback)
        return;
    EndPlaybackFrames();
    m_RecorderMode = kRecorderOff;
}

float Animator::GetRecorderStartTime() const
{
    const int32_t first = m_AvatarPlayback.GetFirst();
    return first < 0 ? -1.0f : m_AvatarPlayback.GetFrames()[size_t(first)].time;
}

float Animator::GetRecorderStopTime() const
{
    const int32_t last = m_AvatarPlayback.GetLast();
    return last < 0 ? -1.0f : m_AvatarPlayback.GetFrames()[size_t(last)].time;
}

void Animator::SetPlaybackTime(float time)
{
    const float start = GetRecorderStartTime();
    if (start < 0.0f || !std::isfinite(time))
        return;
    ShowPlaybackFrame(std::clamp(time, start, GetRecorderStopTime()));
}

void Animator::SetSpeed(float speed)
{
    if (!std::isfinite(speed))
        return;
    m_Speed = speed;
    // Recording forwards again continues from the frame shown.
    if (!IsInPlaybackMode())
        EndPlaybackFrames();
    if (AnimatorControllerPlayable* playable = GetControllerPlayable())
        playable->SetSpeed(double(m_Speed));
}

void Animator::PlaybackSeek(float deltaTime)
{
    m_PendingDelta = 0.0f;
    const float start = GetRecorderStartTime();
    if (start < 0.0f)
        return;
    ShowPlaybackFrame(std::clamp(m_PlaybackTime + m_Speed * deltaTime, start, GetRecorderStopTime()));
}

void Animator::ShowPlaybackFrame(float time)
{
    AvatarMemory* avatarMemory = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    const float frameTime = m_AvatarPlayback.GetFrameAt(time, avatarMemory, controllerMemory);
    if (avatarMemory == nullptr)
        return;
    m_PlaybackTime = time;
    m_PendingDelta = time - frameTime;
    // The job that reads the memories must be done before they change.
    SyncJobFence();
    if (m_AvatarMemory != nullptr)
        *m_AvatarMemory = *avatarMemory;
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    if (controllerMemory != nullptr && playable != nullptr && playable->RestoreMemory(*controllerMemory))
        m_PlaybackFrameShown = true;
}

void Animator::EndPlaybackFrames()
{
    if (!m_PlaybackFrameShown)
        return;
    m_PlaybackFrameShown = false;
    if (AnimatorControllerPlayable* playable = GetControllerPlayable())
        playable->ClearRestoredState();
}

void Animator::UpdateStateMachinesForPlayback(float deltaTime)
{
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    if (playable == nullptr || !playable->IsValid())
        return;
    playable->MarkFirstEvaluation(deltaTime != 0.0f || !GetEnabled());
    playable->UpdateStateMachines(deltaTime);
}

void Animator::RecordFrame(float deltaTime)
{
    if (m_Controller.GetInstanceID() == 0 || m_RecorderMode != kRecorderRecord || m_Speed < 0.0f || m_AvatarMemory == nullptr)
        return;
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    if (playable == nullptr)
        return;
    m_AvatarPlayback.RecordFrame(*m_AvatarMemory, playable->GetMemory().m_ControllerMemory, m_Speed * deltaTime);
    m_PlaybackTime = std::max(m_AvatarPlayback.GetCursorTime(), 0.0f);
}

bool Animator::HasOnAnimatorMoveHandler() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorMove);
}

namespace
{
// The world position, rotation and scale of a transform: its local values composed with every
// parent's up to the root.
xform GetTransformWorldPose(const TransformHierarchy& hierarchy, uint32_t index)
{
    auto local = [&hierarchy](int32_t slot) {
        const TransformTRS& trs = hierarchy.localTRS[slot];
        xform x;
        Store(x.t, trs.t);
        Store(x.q, trs.q);
        Store(x.s, trs.s);
        return x;
    };
    xform world = local(int32_t(index));
    for (int32_t parent = index != 0 ? hierarchy.parentIndices[index] : -1; parent >= 0; parent = parent != 0 ? hierarchy.parentIndices[parent] : -1)
        world = XformMul(local(parent), world);
    return world;
}

// The avatar memory's root takes the animator's place in the world.
void ReadAnimatorWorldPose(const Animator& animator, AvatarMemory& memory)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    // On a job thread: the main thread completed the hierarchy's jobs before the pass.
    const TransformAccess access = transform->GetTransformAccessNoFence();
    if (access.hierarchy != nullptr)
        memory.m_AvatarX = GetTransformWorldPose(*access.hierarchy, access.index);
}

// The avatar memory's root position and rotation become the transform's world pose (its scale
// stays); whether either changed.
bool ApplyRootMotionToTransform(Transform& transform, const AvatarMemory& memory)
{
    const Vector3f position(memory.m_AvatarX.t.x, memory.m_AvatarX.t.y, memory.m_AvatarX.t.z);
    const Quaternionf rotation = Normalize(Quaternionf(memory.m_AvatarX.q.x, memory.m_AvatarX.q.y, memory.m_AvatarX.q.z, memory.m_AvatarX.q.w));
    const Vector3f before = transform.GetPosition();
    const Quaternionf turned = transform.GetRotation();
    transform.SetPositionAndRotation(position, rotation);
    return !(before == transform.GetPosition()) || !(turned == transform.GetRotation());
}
} // namespace

void Animator::PrepareJob(const dynamic_array<AnimatorEvaluationOutput>& outputs)
{
    // Played back, the avatar's root is the recorded one.
    if (m_Initialized != 0 && m_AvatarMemory != nullptr && !IsInPlaybackMode())
        ReadAnimatorWorldPose(*this, *m_AvatarMemory);
    m_DeltaPosition = Vector3f();
    m_DeltaRotation = Quaternionf();
    m_Velocity = Vector3f();
    if (m_Initialized == 0 || m_EvaluationRecords.output.nodeState == nullptr)
        return;
    const bool computeRootMotion = m_ApplyRootMotion != 0 || HasOnAnimatorMoveHandler();
    EvaluateRootMotionPass(outputs, m_EvaluationRecords, computeRootMotion, m_Allocator);
    // A script handling an event may advance the graph; what it plays then waits for the next frame.
    if ((m_StateFlags & kFiringEvents) == 0 && HasEvents())
        for (const AnimatorEvaluationOutput& entry : outputs)
            if (PlayableOutput* output = entry.output.Resolve())
                if (AnimationPlayable* source = dynamic_cast<AnimationPlayable*>(output->GetSourcePlayable()))
                    source->CollectAnimationEvents(m_CollectedEvents, 1.0f);
    if (!computeRootMotion)
        return;
    const RootMotionDelta* evaluated = m_EvaluationRecords.output.nodeState->m_Motion.Get();
    const float step = m_AvatarInput != nullptr ? m_AvatarInput->m_DeltaTime : 0.0f;
    // The avatar's root moves by the delta: a humanoid's corrected about the pivot between its
    // feet first, its translation in human scales.
    float scale = 1.0f;
    if (m_AvatarOutput != nullptr && !m_AvatarOutput->m_Motion.IsNull() && m_AvatarMemory != nullptr && m_AvatarInput != nullptr &&
        m_AvatarWorkspace != nullptr)
    {
        RootMotionDelta& motion = *m_AvatarOutput->m_Motion;
        motion = *evaluated;
        motion.deltaTime = step;
        ComputeAvatarPivot(*m_AvatarConstant, *m_AvatarInput, *m_AvatarMemory, *m_AvatarWorkspace, *m_AvatarOutput);
        AccumulateAvatarX(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory);
        evaluated = &motion;
        if (HasHumanAvatar())
            scale = m_AvatarConstant->m_Human->humanScale;
    }
    const RootMotionDelta& motion = *evaluated;
    m_DeltaPosition = Vector3f(motion.deltaPosition.x, motion.deltaPosition.y, motion.deltaPosition.z) * scale;
    const Quaternionf rotation(motion.deltaRotation.x, motion.deltaRotation.y, motion.deltaRotation.z, motion.deltaRotation.w);
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    m_DeltaRotation = lengthSquared > 1e-30f ? rotation * (1.0f / std::sqrt(lengthSquared)) : Quaternionf();
    m_Velocity = step != 0.0f ? m_DeltaPosition / step : Vector3f();
}

void Animator::AnimateJob(const dynamic_array<AnimatorEvaluationOutput>& outputs)
{
    if (m_Initialized == 0 || m_EvaluationRecords.output.nodeState == nullptr)
        return;
    if (m_AvatarMemory != nullptr)
        ReadAnimatorWorldPose(*this, *m_AvatarMemory);
    const bool computeRootMotion = m_ApplyRootMotion != 0 || HasOnAnimatorMoveHandler();
    EvaluateAnimationPass(outputs, m_EvaluationRecords, computeRootMotion, m_Allocator);
    // The humanoid steps read the evaluated poses from the avatar output.
    const AnimationNodeState& state = *m_EvaluationRecords.output.nodeState;
    if (!HasHumanAvatar() || m_AvatarOutput == nullptr || m_AvatarOutput->m_HumanPose.IsNull() || state.m_HumanPose.IsNull())
        return;
    HumanPoseCopy(*m_AvatarOutput->m_HumanPose, *state.m_HumanPose, false);
    if (!m_AvatarOutput->m_Motion.IsNull() && !state.m_Motion.IsNull())
        *m_AvatarOutput->m_Motion = *state.m_Motion;
    if (!m_AvatarOutput->m_HumanPoseBase.IsNull())
        HumanPoseCopy(*m_AvatarOutput->m_HumanPoseBase, state.m_HumanPoseBase.IsNull() ? *state.m_HumanPose : *state.m_HumanPoseBase, false);
    if (m_AvatarInput != nullptr)
        m_AvatarInput->m_FeetPivotActive = m_EvaluationRecords.output.footIK;
}

void Animator::HumanGoalsJob(bool copyBasePose)
{
    if (m_Initialized == 0 || !HasHumanAvatar() || m_AvatarInput == nullptr || m_AvatarOutput == nullptr || m_AvatarMemory == nullptr ||
        m_AvatarWorkspace == nullptr)
        return;
    PrepareHumanGoals(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace, copyBasePose);
}

void Animator::HumanIKJob()
{
    if (m_Initialized == 0 || !HasHumanAvatar() || m_AvatarOutput == nullptr || m_AvatarMemory == nullptr || m_AvatarWorkspace == nullptr)
        return;
    ReadAnimatorWorldPose(*this, *m_AvatarMemory);
    if (!m_AvatarWorkspace->m_HumanoidPassesActive)
        return;
    SolveHumanIK(*m_AvatarConstant, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace, m_AvatarWorkspace->m_RecomputeGoalHints);
    WriteHumanPoseToSkeleton(*m_AvatarConstant, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace);
}

bool Animator::HasSingleLayerControllers() const
{
    bool any = false;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        if (playable == nullptr || !playable->IsValid())
            continue;
        if (playable->GetLayerCount() > 1)
            return false;
        any = true;
    }
    return any;
}

bool Animator::LayerWantsIK(int32_t layer) const
{
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable != nullptr && playable->IsValid() && playable->LayerHasIKPass(layer))
            return true;
    return false;
}

void Animator::SetHumanoidPasses(bool ik, bool writeBack)
{
    if (m_AvatarWorkspace == nullptr)
        return;
    m_AvatarWorkspace->m_RecomputeGoalHints = false;
    m_AvatarWorkspace->m_HumanoidPassesActive = ik;
    m_AvatarWorkspace->m_WriteSkeletonPoseOnce = writeBack;
}

void Animator::SendAnimatorIK(int32_t layer)
{
    m_StateFlags |= kIKStep;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorIK))
    {
        MessageData data;
        data.type = kOnAnimatorIK.parameterType;
        data.intValue = layer;
        gameObject->SendMessageAny(kOnAnimatorIK, &data);
    }
    SendStateMachineBehaviourMessages(sorvel::kOnStateIK, layer);
    m_StateFlags &= ~uint32_t(kIKStep);
}

void Animator::FireCollectedEvents()
{
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    m_StateFlags |= kFiringEvents;
    const int32_t id = GetInstanceID();
    // Each record is read afresh: a handler may clear the list by rebinding the animator.
    for (size_t i = 0; i < m_CollectedEvents.size() && InstanceIDMapFind(id) == this && m_Initialized != 0; ++i)
    {
        const AnimationClipEventInfo info = m_CollectedEvents[i];
        AnimationClip* clip = info.clip;
        if (clip == nullptr)
            continue;
        AnimationEventWindow window;
        window.clip = clip;
        window.currentTime = info.time;
        window.previousTime = info.previousTime;
        window.stateInfo = info.stateInfo;
        window.clipInfo = AnimatorClipInfo{info.clipInstanceID, info.weight};
        window.direction = info.speed;
        window.fireLoopedStart = info.fire;
        clip->FireAnimationEvents(window, *this);
    }
    if (InstanceIDMapFind(id) != this)
        return;
    m_CollectedEvents.clear();
    m_StateFlags &= ~uint32_t(kFiringEvents);
}

namespace
{
struct BehaviourDispatchState
{
    int32_t animatorID;
    HPlayable playable;
};

// The animator is still there and initialised, and the playable being messaged too.
bool KeepDispatching(void* userData)
{
    const BehaviourDispatchState& state = *static_cast<const BehaviourDispatchState*>(userData);
    const Animator* animator = dynamic_cast<const Animator*>(InstanceIDMapFind(state.animatorID));
    return animator != nullptr && animator->IsInitialized() && state.playable.IsValid();
}
} // namespace

bool Animator::SendStateMachineBehaviourMessages(uint32_t mask, int32_t layer)
{
    if (m_HasStateMachineBehaviours == 0)
        return false;
    // Handles, not pointers: a behaviour may destroy any of the playables.
    dynamic_array<HPlayable> playables(MemLabelIdentifier::TempAlloc);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playables.push_back(playable->GetOrCreateNode());
    const int32_t id = GetInstanceID();
    DisallowedCallFlagsScope restrictions(GetExecutionRestrictions() | kInScriptCallback);
    bool called = false;
    for (const HPlayable& handle : playables)
    {
        BehaviourDispatchState state{id, handle};
        if (!KeepDispatching(&state))
            break;
        AnimatorControllerPlayable* playable = dynamic_cast<AnimatorControllerPlayable*>(handle.Resolve());
        if (playable == nullptr || !playable->HasStateMachineBehaviours())
            continue;
        playable->SetBehaviourAnimator(id);
        called = playable->SendStateMachineBehaviourMessages(mask, layer, &KeepDispatching, &state) || called;
    }
    return called;
}

void Animator::ApplyBuiltinRootMotion()
{
    if ((m_StateFlags & kRootMotionStep) == 0 || m_Initialized == 0 || IsInPlaybackMode())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The clip's motion is relative to the root's own frame; receivers and the transform take it
    // in world space.
    Transform* transform = gameObject->QueryComponent<Transform>();
    RootMotionData motion;
    motion.deltaPosition = transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), m_DeltaPosition) : m_DeltaPosition;
    motion.targetRotation = m_DeltaRotation;
    motion.gravityWeight = 1.0f;
    MessageData data;
    data.type = kOnAnimatorMoveBuiltin.parameterType;
    data.pointerValue = &motion;
    gameObject->SendMessageAny(kOnAnimatorMoveBuiltin, &data);
    if (motion.didApply)
        return;
    // A receiver may have destroyed the transform's object.
    gameObject = GetGameObjectPtr();
    transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    // The avatar's root, moved by this frame's motion in the root-motion pass.
    if (m_AvatarMemory != nullptr)
        ApplyRootMotionToTransform(*transform, *m_AvatarMemory);
}

void Animator::ApplyRootMotionStep()
{
    m_StateFlags |= kRootMotionStep;
    GameObject* gameObject = GetGameObjectPtr();
    if (IsInPlaybackMode())
    {
        // The recorded root goes to the transform as it is: no script takes it over.
        Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        if (root != nullptr)
        {
            bool changed = m_ApplyRootMotion != 0 && m_AvatarMemory != nullptr && ApplyRootMotionToTransform(*root, *m_AvatarMemory);
            if (m_GenericBindings != nullptr && m_EvaluationRecords.output.nodeState != nullptr &&
                WriteRootTransform(*m_GenericBindings, *m_EvaluationRecords.output.nodeState->m_Values, root->GetTransformAccess(), m_ApplyRootMotion != 0, 0))
                changed = true;
            if (changed)
                root->QueueChanges();
        }
        m_StateFlags &= ~uint32_t(kRootMotionStep);
        return;
    }
    bool handled = false;
    if (gameObject != nullptr && HasOnAnimatorMoveHandler())
    {
        gameObject->SendMessageAny(kOnAnimatorMove, nullptr);
        handled = true;
    }
    const int32_t id = GetInstanceID();
    if (SendStateMachineBehaviourMessages(sorvel::kOnStateMove, -1))
        handled = true;
    if (InstanceIDMapFind(id) != this)
        return;
    if (m_Initialized != 0 && !handled && m_ApplyRootMotion != 0)
        ApplyBuiltinRootMotion();
    // A script may have destroyed or rebound the animator meanwhile.
    gameObject = GetGameObjectPtr();
    if (m_Initialized != 0 && gameObject != nullptr && m_GenericBindings != nullptr && m_EvaluationRecords.output.nodeState != nullptr)
    {
        if (Transform* root = gameObject->QueryComponent<Transform>())
        {
            const bool rootHandled = handled || m_ApplyRootMotion != 0;
            if (WriteRootTransform(*m_GenericBindings, *m_EvaluationRecords.output.nodeState->m_Values, root->GetTransformAccess(), rootHandled, 0))
                root->QueueChanges();
        }
    }
    m_StateFlags &= ~uint32_t(kRootMotionStep);
}

namespace
{
// The local skeleton pose of an optimised animator from its values: the human's nodes keep the
// human pose already written, a generic avatar's root takes the avatar memory's root.
bool SkeletonPoseOfOptimisedAnimator(const AvatarConstant& avatar, const AvatarMemory& memory, const AvatarBindings* bindings, const ValueArray& values,
    SkeletonPose& pose)
{
    const SkeletonPose* bindPose = !avatar.m_DefaultPose.IsNull() ? avatar.m_DefaultPose.Get() : avatar.m_AvatarSkeletonPose.Get();
    if (avatar.m_AvatarSkeleton.IsNull() || bindPose == nullptr || bindings == nullptr || bindings->nodeTable == nullptr)
        return false;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    if (pose.m_Count < skeleton.m_NodeCount || bindPose->m_Count < skeleton.m_NodeCount || bindings->nodeCount < skeleton.m_NodeCount)
        return false;
    const bool human = HasHumanSkeleton(avatar);
    const int32_t* filter = human && avatar.m_HumanSkeletonReverseIndexCount >= skeleton.m_NodeCount ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr;
    SkeletonPoseFromValues(skeleton, *bindPose, values, bindings->nodeTable, pose, filter, true);
    if (!human && skeleton.m_NodeCount > 0)
        pose.m_X[0] = memory.m_AvatarX;
    return true;
}
} // namespace

void Animator::ClearSkeletonPoseWritten()
{
    if (m_AvatarMemory != nullptr)
        m_AvatarMemory->m_SkeletonPoseOutputReady = false;
}

xform Animator::GetSkeletonNodeGlobalPose(int32_t node) const
{
    xform identity = IdentityXform();
    if (m_AvatarConstant == nullptr || m_AvatarConstant->m_AvatarSkeleton.IsNull() || m_AvatarOutput == nullptr || m_AvatarOutput->m_SkeletonPose.IsNull() ||
        m_AvatarMemory == nullptr)
        return identity;
    const Skeleton& skeleton = *m_AvatarConstant->m_AvatarSkeleton;
    if (node < 0 || uint32_t(node) >= skeleton.m_NodeCount)
        return identity;
    const SkeletonPose& written = *m_AvatarOutput->m_SkeletonPose;
    // The rotation as the skinning matrices turn it (mirrored below negative scales).
    auto globalOf = [&skeleton, node](const SkeletonPose& local) {
        xform world = local.m_X[node];
        for (int32_t parent = skeleton.m_Node[node].m_ParentId; parent >= 0; parent = skeleton.m_Node[parent].m_ParentId)
            world = XformMul(local.m_X[parent], world);
        world.q = SkeletonPoseGlobalRotation(skeleton, local, node);
        return world;
    };
    if (m_HasTransformHierarchy != 0 || m_AvatarMemory->m_SkeletonPoseOutputReady || m_GenericBindings == nullptr ||
        m_EvaluationRecords.output.nodeState == nullptr)
        return globalOf(written);
    memory::HeapAllocator scratch(MemLabelIdentifier::TempJobAlloc);
    SkeletonPose* pose = CreateSkeletonPose(&skeleton, scratch);
    if (pose == nullptr)
        return identity;
    SkeletonPoseCopy(written, *pose);
    xform world = identity;
    if (SkeletonPoseOfOptimisedAnimator(*m_AvatarConstant, *m_AvatarMemory, m_GenericBindings->avatarBindings, *m_EvaluationRecords.output.nodeState->m_Values,
            *pose))
    {
        if (const GameObject* gameObject = GetGameObjectPtr())
            if (const Transform* transform = gameObject->QueryComponent<Transform>())
                pose->m_X[0] = GetTransformWorldPose(*transform->GetTransformAccess().hierarchy, transform->GetTransformAccess().index);
        world = globalOf(*pose);
    }
    DestroySkeletonPose(pose, scratch);
    return world;
}

bool Animator::WriteBackJob(bool fence)
{
    if (m_AvatarWorkspace == nullptr || !m_AvatarWorkspace->m_WriteSkeletonPoseOnce)
        return false;
    m_AvatarWorkspace->m_WriteSkeletonPoseOnce = false;
    if (m_Initialized == 0 || m_GenericBindings == nullptr || m_EvaluationRecords.output.nodeState == nullptr)
        return false;
    if (m_HasTransformHierarchy == 0)
    {
        // The pose goes to the skinned meshes as global matrices and to the exposed transforms
        // in the root's space.
        if (m_AvatarTransforms == nullptr || m_AvatarOutput == nullptr || m_AvatarOutput->m_SkeletonPose.IsNull() ||
            !SkeletonPoseOfOptimisedAnimator(*m_AvatarConstant, *m_AvatarMemory, m_GenericBindings->avatarBindings,
                *m_EvaluationRecords.output.nodeState->m_Values, *m_AvatarOutput->m_SkeletonPose))
            return false;
        const Skeleton& skeleton = *m_AvatarConstant->m_AvatarSkeleton;
        SkeletonPose& pose = *m_AvatarOutput->m_SkeletonPose;
        if (!m_AvatarOutput->m_SkeletonMatrixPose.IsNull())
        {
            SkeletonMatrixPose& matrices = *m_AvatarOutput->m_SkeletonMatrixPose;
            SkeletonPoseToMatrices(pose, matrices);
            SkeletonMatrixPoseLocalToGlobal(skeleton, matrices, matrices);
        }
        memory::HeapAllocator scratch(MemLabelIdentifier::TempJobAlloc);
        SkeletonPose* rootSpace = CreateSkeletonPose(&skeleton, scratch);
        bool wrote = false;
        if (rootSpace != nullptr)
        {
            const xform root = pose.m_X[0];
            pose.m_X[0] = IdentityXform();
            SkeletonPoseLocalToGlobal(skeleton, pose, *rootSpace);
            pose.m_X[0] = root;
            wrote = WriteSkeletonToExposedTransforms(*m_AvatarTransforms, *rootSpace, m_GenericBindings->exposedHasScale, 0, fence);
            DestroySkeletonPose(rootSpace, scratch);
        }
        m_AvatarMemory->m_SkeletonPoseOutputReady = true;
        return wrote;
    }
    bool wrote = false;
    if (HasHumanAvatar() && m_AvatarTransforms != nullptr && m_AvatarOutput != nullptr && !m_AvatarOutput->m_SkeletonPose.IsNull())
    {
        if (fence)
            WriteAvatarSkeletonTransforms(*m_AvatarTransforms, *m_AvatarOutput->m_SkeletonPose, 1, 0);
        else
            WriteAvatarSkeletonTransformsNoFence(*m_AvatarTransforms, *m_AvatarOutput->m_SkeletonPose, 1, 0);
        wrote = true;
        m_AvatarMemory->m_SkeletonPoseOutputReady = true;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* own = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (!fence)
        return WriteGenericTransformsNoFence(*m_GenericBindings, *m_EvaluationRecords.output.nodeState->m_Values, own, 0) || wrote;
    WriteGenericTransforms(*m_GenericBindings, *m_EvaluationRecords.output.nodeState->m_Values, own, 0);
    return true;
}

TransformHierarchy* Animator::GetWriteBackHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* own = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return own != nullptr ? own->GetTransformAccess().hierarchy : nullptr;
}

void GroupJobsByHierarchy(const TransformHierarchy* const* hierarchies, uint32_t count, dynamic_array<uint32_t>& order,
    dynamic_array<AnimatorWriteBackGroup>& groups)
{
    order.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [hierarchies](uint32_t a, uint32_t b) { return std::less<const TransformHierarchy*>()(hierarchies[a], hierarchies[b]); });
    groups.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (groups.empty() || hierarchies[order[i]] != hierarchies[order[groups.back().first]])
            groups.push_back(AnimatorWriteBackGroup{i, 0});
        ++groups.back().count;
    }
}

void Animator::FinishUpdate(float deltaTime, float)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_StateFlags |= kWritingBack;
    if (m_GenericBindings != nullptr && m_EvaluationRecords.output.nodeState != nullptr)
    {
        const ValueArray& values = *m_EvaluationRecords.output.nodeState->m_Values;
        WriteFloatBindings(*m_GenericBindings, values);
        if (m_Initialized != 0)
        {
            WritePPtrBindings(*m_GenericBindings, values);
            WriteIntBindings(*m_GenericBindings, values);
        }
    }
    m_StateFlags &= ~uint32_t(kWritingBack);
    m_StreamHandles.WriteSceneProperties();
    if (m_Initialized == 0)
        return;
    RecordFrame(deltaTime);
    if (m_AvatarMemory != nullptr && deltaTime != 0.0f)
        UpdateAvatarMemoryFirstFrame(*m_AvatarMemory, deltaTime);
}

namespace
{
// One per animator per hook pass, its outputs in a list of the pool.
struct AnimatorJob
{
    Animator* animator;
    dynamic_array<AnimatorEvaluationOutput>* outputs;
    TransformHierarchy* hierarchy;
    bool wroteTransforms;
};

typedef void (*AnimatorJobStep)(AnimatorJob& job);

struct AnimatorJobBatch
{
    AnimatorJob* jobs;
    const JobRange* ranges;
    AnimatorJobStep step;
};

void RunAnimatorJobRange(void* userData, uint32_t index)
{
    const AnimatorJobBatch& batch = *static_cast<const AnimatorJobBatch*>(userData);
    const JobRange& range = batch.ranges[index];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
        batch.step(batch.jobs[i]);
}

bool HasJobWorkers()
{
    return IsJobQueueCreated() && GetJobQueueWorkerCount() > 0;
}

// One parallel-for over contiguous ranges of at least ceil(sqrt(n)) records; the main thread
// waits for the group. Without workers the records run in order on the calling thread.
void RunAnimatorJobs(dynamic_array<AnimatorJob>& jobs, AnimatorJobStep step)
{
    const int32_t count = int32_t(jobs.size());
    if (count == 0)
        return;
    if (count == 1 || !HasJobWorkers())
    {
        for (AnimatorJob& job : jobs)
            step(job);
        return;
    }
    const int32_t minimumPerJob = int32_t(std::sqrt(float(count)) + 0.99999994f);
    // A loop is never cut into more than 16 jobs.
    JobRange ranges[16];
    const int32_t rangeCount = ConfigureJobRanges(ranges, count, minimumPerJob);
    AnimatorJobBatch batch{jobs.data(), ranges, step};
    JobGroupHandle handle;
    ScheduleJobForEach(handle, &RunAnimatorJobRange, &batch, uint32_t(rangeCount));
    SyncJobGroupHandle(handle);
}

struct AnimatorWriteBackBatch
{
    AnimatorJob* jobs;
    const uint32_t* order;
    const AnimatorWriteBackGroup* groups;
};

// One hierarchy's records, one after the other.
void RunAnimatorWriteBackGroup(void* userData, uint32_t index)
{
    const AnimatorWriteBackBatch& batch = *static_cast<const AnimatorWriteBackBatch*>(userData);
    const AnimatorWriteBackGroup& group = batch.groups[index];
    for (uint32_t i = group.first; i < group.first + group.count; ++i)
    {
        AnimatorJob& job = batch.jobs[batch.order[i]];
        job.wroteTransforms = job.animator->WriteBackJob(false);
    }
}

// One job per transform hierarchy, so no two jobs write into one; the hierarchies that changed
// are queued for change dispatch on the main thread afterwards.
void WriteBackByHierarchy(dynamic_array<AnimatorJob>& jobs)
{
    if (jobs.empty())
        return;
    if (!HasJobWorkers())
    {
        for (AnimatorJob& job : jobs)
            job.animator->WriteBackJob(true);
        return;
    }
    dynamic_array<const TransformHierarchy*> hierarchies(MemLabelIdentifier::TempAlloc);
    for (AnimatorJob& job : jobs)
    {
        // Fenced on the main thread: the hierarchy's earlier jobs are done before any write.
        job.hierarchy = job.animator->GetWriteBackHierarchy();
        job.wroteTransforms = false;
        hierarchies.push_back(job.hierarchy);
    }
    dynamic_array<uint32_t> order(MemLabelIdentifier::TempAlloc);
    dynamic_array<AnimatorWriteBackGroup> groups(MemLabelIdentifier::TempAlloc);
    GroupJobsByHierarchy(hierarchies.data(), uint32_t(hierarchies.size()), order, groups);
    AnimatorWriteBackBatch batch{jobs.data(), order.data(), groups.data()};
    JobGroupHandle handle;
    ScheduleJobForEach(handle, &RunAnimatorWriteBackGroup, &batch, uint32_t(groups.size()));
    SyncJobGroupHandle(handle);
    for (const AnimatorWriteBackGroup& group : groups)
    {
        bool changed = false;
        for (uint32_t i = group.first; i < group.first + group.count; ++i)
            changed |= jobs[order[i]].wroteTransforms;
        if (changed && jobs[order[group.first]].hierarchy != nullptr)
            TransformHierarchy::QueueChanges(*jobs[order[group.first]].hierarchy);
    }
}

// Output lists kept from frame to frame (hooks run on the main thread only), so a steady frame
// allocates nothing; a pass takes lists from first on.
dynamic_array<AnimatorEvaluationOutput>& PooledOutputList(size_t index)
{
    typedef dynamic_array<AnimatorEvaluationOutput> OutputList;
    // Lists are never freed or moved, so a job's list stays put while the pool grows.
    static dynamic_array<OutputList*> s_Pool(MemLabelIdentifier::Animation);
    while (s_Pool.size() <= index)
        s_Pool.push_back(KESTU_NEW(OutputList, MemLabelIdentifier::Animation, MemLabelIdentifier::Animation));
    OutputList& list = *s_Pool[index];
    list.clear();
    return list;
}

// The jobs in the order their animators' first outputs come; every live output with a source
// joins its animator's job, in binding order.
void CollectAnimatorJobs(const dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs, bool prepare, bool includeDisabled)
{
    for (PlayableOutput* output : outputs)
    {
        AnimationPlayableOutput* animationOutput = static_cast<AnimationPlayableOutput*>(output);
        Animator* animator = animationOutput->GetTarget();
        if (animator == nullptr || animationOutput->GetResolvedSource() == nullptr)
            continue;
        if (!includeDisabled && !animator->GetEnabled())
            continue;
        // Only an animator with several outputs can come again: the others skip the search.
        bool known = false;
        for (size_t j = 0; animator->GetBoundPlayables().size() > 1 && !known && j < jobs.size(); ++j)
            known = jobs[j].animator == animator;
        if (known || !animator->EnsureInitialized())
            continue;
        const bool wanted = prepare ? animator->IsVisible() || animator->GetCullingMode() != 2 || animator->IsFirstFrame() : animator->IsVisible();
        if (!wanted)
            continue;
        AnimatorJob& job = jobs.push_back();
        job.animator = animator;
        job.hierarchy = nullptr;
        job.wroteTransforms = false;
        job.outputs = &PooledOutputList(jobs.size() - 1);
        job.outputs->clear();
        for (const AnimatorBoundOutput& bound : animator->GetBoundPlayables())
        {
            AnimationPlayableOutput* live = bound.GetOutput();
            if (live != nullptr && live->GetResolvedSource() != nullptr)
                job.outputs->push_back(AnimatorEvaluationOutput{live->GetWeight(), bound.output});
        }
    }
}

// A script may destroy an animator between two steps: its job is looked up again by ID.
bool JobAnimatorAlive(const AnimatorJob& job, int32_t instanceID)
{
    return InstanceIDMapFind(instanceID) == job.animator;
}
} // namespace

void Animator::UpdateOutputs(const dynamic_array<PlayableOutput*>& outputs, bool prepare, bool evaluate, bool includeDisabled)
{
    if (outputs.empty())
        return;
    PlayableGraph* graph = outputs[0]->GetGraph();
    const float deltaTime = graph != nullptr ? float(graph->GetLastDeltaTime()) : 0.0f;
    const TimeManager* time = GetTimeManagerPtr();
    const float unscaled = time != nullptr ? time->GetUnscaledDeltaTime() : deltaTime;
    dynamic_array<AnimatorJob> jobs(MemLabelIdentifier::TempAlloc);
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    auto stepOf = [&](const Animator& animator) {
        return animator.GetUpdateMode() == kUpdateUnscaledTime && IsWorldPlaying() ? unscaled : deltaTime;
    };
    if (prepare)
    {
        CollectAnimatorJobs(outputs, jobs, true, includeDisabled);
        for (AnimatorJob& job : jobs)
        {
            ids.push_back(job.animator->GetInstanceID());
            job.animator->SetDeltaTime(stepOf(*job.animator));
            job.animator->SyncJobFence();
            job.animator->ClearSkeletonPoseWritten();
            if (job.animator->IsInPlaybackMode())
                job.animator->UpdateStateMachinesForPlayback(job.animator->m_AvatarInput != nullptr ? job.animator->m_AvatarInput->m_DeltaTime : 0.0f);
            // The jobs read the animator's world pose: its hierarchy's own jobs finish first.
            job.animator->GetWriteBackHierarchy();
            job.animator->UpdateTargetMatching();
        }
        RunAnimatorJobs(jobs, [](AnimatorJob& job) { job.animator->PrepareJob(*job.outputs); });
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            if (JobAnimatorAlive(jobs[i], ids[i]) && jobs[i].animator->IsInitialized())
                jobs[i].animator->FireCollectedEvents();
            if (JobAnimatorAlive(jobs[i], ids[i]) && jobs[i].animator->IsInitialized())
                jobs[i].animator->SendStateMachineBehaviourMessages(sorvel::kOnStateEnter | sorvel::kOnStateExit | sorvel::kOnStateUpdate, -1);
        }
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            if (!JobAnimatorAlive(jobs[i], ids[i]))
                continue;
            Animator& animator = *jobs[i].animator;
            for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
                playable->AdvanceFirstEvaluation();
            if (!animator.IsInitialized())
                continue;
            animator.ApplyRootMotionStep();
            if (JobAnimatorAlive(jobs[i], ids[i]) && !animator.IsVisible() && animator.m_AvatarMemory != nullptr)
                UpdateAvatarMemoryFirstFrame(*animator.m_AvatarMemory, stepOf(animator));
        }
    }
    if (evaluate)
    {
        jobs.clear();
        ids.clear();
        CollectAnimatorJobs(outputs, jobs, false, includeDisabled);
        for (AnimatorJob& job : jobs)
        {
            ids.push_back(job.animator->GetInstanceID());
            job.animator->m_StreamHandles.RefreshTransformAccess();
            job.animator->GetWriteBackHierarchy();
        }
        RunAnimatorJobs(jobs, [](AnimatorJob& job) { job.animator->AnimateJob(*job.outputs); });
        // The layers that may ask for IK, and one write-back of every animator.
        int32_t layers = 0;
        dynamic_array<AnimatorJob> humans(MemLabelIdentifier::TempAlloc);
        dynamic_array<int32_t> humanIDs(MemLabelIdentifier::TempAlloc);
        for (AnimatorJob& job : jobs)
        {
            Animator& animator = *job.animator;
            layers = std::max(layers, animator.GetMaxControllerState());
            animator.SetHumanoidPasses(animator.HasHumanAvatar(), true);
            if (animator.HasHumanAvatar() && animator.IsInitialized())
            {
                humans.push_back(job);
                humanIDs.push_back(animator.GetInstanceID());
            }
        }
        if (!humans.empty())
        {
            RunAnimatorJobs(humans, [](AnimatorJob& job) {
                Animator& animator = *job.animator;
                animator.HumanGoalsJob((animator.m_AvatarInput != nullptr && animator.m_AvatarInput->m_HumanoidPrePass) || animator.HasSingleLayerControllers());
            });
            RunAnimatorJobs(humans, [](AnimatorJob& job) { job.animator->HumanIKJob(); });
            WriteBackByHierarchy(humans);
            // Each IK layer's scripts move the goals, and the pass runs again for them.
            for (int32_t layer = 0; layer < layers; ++layer)
            {
                bool any = false;
                for (size_t i = 0; i < humans.size(); ++i)
                {
                    if (!JobAnimatorAlive(humans[i], humanIDs[i]))
                        continue;
                    Animator& animator = *humans[i].animator;
                    const bool wants = animator.LayerWantsIK(layer);
                    if (wants)
                        animator.SendAnimatorIK(layer);
                    if (JobAnimatorAlive(humans[i], humanIDs[i]) && animator.IsInitialized())
                        animator.SetHumanoidPasses(wants, wants);
                    any = any || wants;
                }
                if (!any)
                    continue;
                // A script may have destroyed an animator: only the live ones go on.
                size_t kept = 0;
                for (size_t i = 0; i < humans.size(); ++i)
                {
                    if (!JobAnimatorAlive(humans[i], humanIDs[i]))
                        continue;
                    humans[kept] = humans[i];
                    humanIDs[kept] = humanIDs[i];
                    ++kept;
                }
                humans.resize_uninitialized(kept);
                humanIDs.resize_uninitialized(kept);
                RunAnimatorJobs(humans, [](AnimatorJob& job) { job.animator->HumanIKJob(); });
                WriteBackByHierarchy(humans);
            }
        }
        WriteBackByHierarchy(jobs);
        for (size_t i = 0; i < jobs.size(); ++i)
            if (JobAnimatorAlive(jobs[i], ids[i]))
                jobs[i].animator->FinishUpdate(stepOf(*jobs[i].animator), unscaled);
    }
}

void AnimatorPrepareHook(const dynamic_array<PlayableOutput*>& outputs, int32_t)
{
    Animator::UpdateOutputs(outputs, true, false, false);
}

void AnimatorEvaluateHook(const dynamic_array<PlayableOutput*>& outputs, int32_t)
{
    Animator::UpdateOutputs(outputs, false, true, false);
}
