#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayable.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/SerializableManagedRef.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"

using namespace sorvel;

namespace
{
// The animator's persistent class id: curves on its own properties drive parameters.
constexpr int32_t kAnimatorClassID = 95;

const LayerConstant& LayerOf(const ControllerConstant& constant, uint32_t layer)
{
    return *constant.m_LayerArray[layer];
}

const MotionSetTable* MotionSetTableOf(RuntimeAnimatorController* controller)
{
    const AnimationSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    return bindings != nullptr ? bindings->motionSet : nullptr;
}
}

AnimatorControllerPlayable::AnimatorControllerPlayable()
    : m_AnimatorController(nullptr)
    , m_BehaviourInstanceIDs(MemLabelIdentifier::DynamicArray)
    , m_ParameterCurveMap(nullptr)
    , m_AnimatorParameterValues(nullptr)
    , m_AnimatorValuesConstant(nullptr)
    , m_LayerMixer(nullptr)
    , m_StateMachineMixers(nullptr)
    , m_StateMachineMixerCount(0)
    , m_MultiThreaded(true)
    , m_ControllerConnection(this, &AnimatorControllerPlayable::OnControllerChanged)
{
    m_BehaviourPlayer.m_Playable = this;
    m_BehaviourPlayer.m_Sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    DestroyGraph();
    ReleaseMemory();
    DeallocateBindings();
}

void AnimatorControllerPlayable::OnControllerChanged(void* userData, int32_t value)
{
    // The controller is going away with the constant the records point into.
    if (value == 1)
    {
        AnimatorControllerPlayable& playable = *static_cast<AnimatorControllerPlayable*>(userData);
        playable.DestroyGraph();
        playable.ReleaseMemory();
        playable.DeallocateBindings();
        playable.m_AnimatorController = nullptr;
    }
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == m_AnimatorController)
        return;
    m_AnimatorController = controller;
    m_ControllerConnection.SetSubject(controller != nullptr ? &controller->GetConnections() : nullptr);
    const bool wasJobSafe = CanEvaluateOnJobThread();
    BindController();
    BuildGraph();
    CreateStateMachineBehaviours();
    SetNeedsAllocation();
    // A behaviour's Awake may have destroyed the controller: read it again.
    m_MultiThreaded = m_AnimatorController != nullptr && m_AnimatorController->GetMultiThreadedStateMachine();
    UpdateJobSafety(wasJobSafe);
}

void AnimatorControllerPlayable::RebuildGraph()
{
    const bool wasJobSafe = CanEvaluateOnJobThread();
    BindController();
    BuildGraph();
    CreateStateMachineBehaviours();
    UpdateJobSafety(wasJobSafe);
}

void AnimatorControllerPlayable::UpdateJobSafety(bool wasJobSafe)
{
    PlayableGraph* graph = GetGraph();
    const bool jobSafe = CanEvaluateOnJobThread();
    if (graph == nullptr || jobSafe == wasJobSafe)
        return;
    if (jobSafe)
        graph->RequestJobSafetyCheck();
    else
        graph->DropJobSafety();
}

void AnimatorControllerPlayable::ReplaceController(RuntimeAnimatorController* controller)
{
    m_AnimatorController = controller;
    m_ControllerConnection.SetSubject(controller != nullptr ? &controller->GetConnections() : nullptr);
    SetNeedsAllocation();
}

void AnimatorControllerPlayable::BindController()
{
    if (m_AnimatorController == nullptr)
        return;
    ReleaseMemory();
    const ControllerConstant* constant = m_AnimatorController->GetControllerConstant();
    m_Memory.m_ControllerConstant = constant;
    if (constant == nullptr)
    {
        WarningStringMsg("The Animator Controller (%s) you have used is not valid. Animations will not play", m_AnimatorController->GetName());
        return;
    }
    m_Memory.m_ControllerInput = CreateControllerInput(*constant, m_Allocator);
    m_Memory.m_ControllerMemory = CreateControllerMemory(*constant, m_Allocator);
    m_Memory.m_ControllerWorkspace = CreateControllerWorkspace(*constant, m_Allocator);
    m_Memory.m_MemoryBlockSize = 0;
    if (m_Memory.m_ControllerInput == nullptr || m_Memory.m_ControllerMemory == nullptr || m_Memory.m_ControllerWorkspace == nullptr)
    {
        ErrorStringMsg("The run-time records of the Animator Controller (%s) could not be allocated", m_AnimatorController->GetName());
        ReleaseMemory();
    }
}

void AnimatorControllerPlayable::ReleaseMemory()
{
    DestroyControllerInput(m_Memory.m_ControllerInput, m_Allocator);
    if (m_Memory.m_MemoryBlockSize != 0)
        m_Allocator.Deallocate(m_Memory.m_ControllerMemory);
    else
        DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    DestroyControllerWorkspace(m_Memory.m_ControllerWorkspace, m_Allocator);
    m_Memory.m_ControllerConstant = nullptr;
    m_Memory.m_ControllerInput = nullptr;
    m_Memory.m_ControllerMemory = nullptr;
    m_Memory.m_ControllerWorkspace = nullptr;
    m_Memory.m_MemoryBlockSize = 0;
}

void AnimatorControllerPlayable::DestroyGraph()
{
    if (m_LayerMixer != nullptr)
    {
        // The tree may already be gone with the graph; the handle tells.
        if (Playable* mixer = m_LayerMixerHandle.Resolve(); mixer != nullptr && !mixer->HasFlag(kDestroyed))
            PlayableGraph::DestroySubgraph(m_LayerMixerHandle);
        m_LayerMixer = nullptr;
    }
    for (uint32_t s = 0; s < m_StateMachineMixerCount; ++s)
    {
        m_Allocator.Deallocate(m_StateMachineMixers[s].GetMixerHandles());
        m_StateMachineMixers[s].~StateMachineMixers();
    }
    m_Allocator.Deallocate(m_StateMachineMixers);
    m_StateMachineMixers = nullptr;
    m_StateMachineMixerCount = 0;
}

StateMachineMixers* AnimatorControllerPlayable::GetStateMachineMixers(uint32_t s) const
{
    return s < m_StateMachineMixerCount ? &m_StateMachineMixers[s] : nullptr;
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    return m_LayerMixer != nullptr && m_LayerMixerHandle.IsValid() && !m_LayerMixer->HasFlag(kDestroyed) ? m_LayerMixer : nullptr;
}

void AnimatorControllerPlayable::BuildGraph()
{
    DestroyGraph();
    PlayableGraph* graph = GetGraph();
    if (m_AnimatorController == nullptr || !IsValid() || graph == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;

    m_LayerMixer = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    m_LayerMixerHandle = m_LayerMixer->GetOrCreateNode();
    ConnectInternal(m_LayerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);

    const uint32_t machines = constant.m_StateMachineCount;
    m_StateMachineMixers = static_cast<StateMachineMixers*>(m_Allocator.Allocate(sizeof(StateMachineMixers) * machines, alignof(StateMachineMixers)));
    if (m_StateMachineMixers == nullptr && machines != 0)
        return;
    for (uint32_t s = 0; s < machines; ++s)
    {
        const uint32_t motionSets = memory.m_StateMachineMemory[s]->m_SynchronizedLayerCount;
        HPlayable* handles = static_cast<HPlayable*>(m_Allocator.Allocate(sizeof(HPlayable) * motionSets, alignof(HPlayable)));
        for (uint32_t m = 0; handles != nullptr && m < motionSets; ++m)
            new (&handles[m]) HPlayable();
        new (&m_StateMachineMixers[s]) StateMachineMixers(handles, handles != nullptr ? motionSets : 0);
    }
    m_StateMachineMixerCount = machines;

    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(constant, i);
        const uint32_t s = layer.m_StateMachineIndex;
        const uint32_t m = layer.m_StateMachineSynchronizedLayerIndex;
        memory.m_StateMachineMemory[s]->m_SourcePoseFrozen = false;
        const int32_t leaves = int32_t(workspace.m_StateMachineWorkspaces[s]->m_LeafCapacity);
        AnimationStateMachineMixerPlayable* mixer = AnimationStateMachineMixerPlayable::CreateTree(*graph, leaves);
        ConnectInternal(mixer, m_LayerMixer, 0, -1);
        m_LayerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : memory.m_LayerWeights[i]);
        if (m < m_StateMachineMixers[s].GetCount())
            m_StateMachineMixers[s].GetMixerHandles()[m] = mixer->GetOrCreateNode();
    }

    if (workspace.m_TriggerResetMask != nullptr)
        std::memset(workspace.m_TriggerResetMask, 0, memory.m_Values->m_BoolCount);
    for (uint32_t s = 0; s < machines; ++s)
    {
        StateMachineInput input = MakeStateMachineInput(s, 0.0f, 1.0f);
        PrimeStateMachine(*constant.m_StateMachineArray[s], input, *workspace.m_StateMachineOutputs[s], *memory.m_StateMachineMemory[s],
            *workspace.m_StateMachineWorkspaces[s]);
    }
    ApplyLayerWeights();
}

StateMachineInput AnimatorControllerPlayable::MakeStateMachineInput(uint32_t s, float deltaTime, float speedScale)
{
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    StateMachineMemory& machineMemory = *memory.m_StateMachineMemory[s];

    StateMachineInput input = {};
    input.m_DeltaTime = deltaTime;
    input.m_ClipTable = MotionSetTableOf(m_AnimatorController);
    input.m_SpeedScale = speedScale;
    input.m_Values = memory.m_Values.Get();
    input.m_MotionSetWeights = workspace.m_MotionSetWeights;
    input.m_FirstEval = memory.m_FirstEval;
    input.m_BehaviourSender = this;
    input.m_LayerIndex = -1;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(constant, i);
        if (layer.m_StateMachineIndex != s)
            continue;
        const uint32_t m = layer.m_StateMachineSynchronizedLayerIndex;
        if (m == 0 && input.m_GotoState == nullptr)
        {
            input.m_GotoState = &m_Memory.m_ControllerInput->m_GotoStateInfos[i];
            input.m_LayerIndex = int32_t(i);
        }
        if (workspace.m_MotionSetWeights != nullptr && m < machineMemory.m_SynchronizedLayerCount)
            workspace.m_MotionSetWeights[m] = m == 0 ? 1.0f : (layer.m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[i] : 0.0f);
    }
    StateMachineWorkspace& machineWorkspace = *workspace.m_StateMachineWorkspaces[s];
    machineWorkspace.m_ValuesConstant = constant.m_Values.Get();
    machineWorkspace.m_TriggerResetMask = workspace.m_TriggerResetMask;
    StateMachineMixers* mixers = GetStateMachineMixers(s);
    if (mixers != nullptr)
        mixers->Bind(constant.m_StateMachineArray[s].Get(), &machineMemory);
    workspace.m_StateMachineOutputs[s]->m_StateMixers = mixers;
    return input;
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    m_CapturePoseRequested = false;
    if (!IsValid() || m_StateMachineMixers == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    const uint32_t bools = m_Memory.m_ControllerMemory->m_Values->m_BoolCount;
    if (workspace.m_TriggerResetMask != nullptr)
        std::memset(workspace.m_TriggerResetMask, 0, bools);
    const float speedScale = m_Memory.m_ControllerInput->m_SpeedScale;
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        StateMachineInput input = MakeStateMachineInput(s, deltaTime, speedScale);
        // Behaviours run from inside the frame may release the records; nothing is kept across it.
        StateMachineMemory& memory = *m_Memory.m_ControllerMemory->m_StateMachineMemory[s];
        StateMachineOutput& output = *workspace.m_StateMachineOutputs[s];
        EvaluateStateMachine(*constant.m_StateMachineArray[s], input, output, memory, *workspace.m_StateMachineWorkspaces[s]);
        if (IsGraphInvalidated(input))
            return;
        if (memory.m_SourcePoseFrozen || output.m_ExtraInputActive)
            m_CapturePoseRequested = true;
        memory.m_RestoredFromPlayback = false;
    }
    ValueArray& values = *m_Memory.m_ControllerMemory->m_Values;
    for (uint32_t b = 0; workspace.m_TriggerResetMask != nullptr && b < bools; ++b)
        if (workspace.m_TriggerResetMask[b])
            values.m_BoolValues[b] = false;
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    AnimationLayerMixerPlayable* mixer = GetLayerMixer();
    if (!IsValid() || mixer == nullptr || GetInputCount() == 0 || GetInput(0).source != mixer)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(constant, i);
        const StateMachineMemory& machine = *memory.m_StateMachineMemory[layer.m_StateMachineIndex];
        const uint32_t m = layer.m_StateMachineSynchronizedLayerIndex;
        const float w = memory.m_LayerWeights[i];
        const float automatic = m < machine.m_SynchronizedLayerCount ? machine.m_SynchronizedLayerAutoWeightArray[m] : 1.0f;
        mixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : w * automatic);
        mixer->SetLayerWeight(int32_t(i), i == 0 ? 1.0f : w);
        mixer->SetLayerAdditive(int32_t(i), layer.m_LayerBlendingMode == kLayerBlendingAdditive);
    }
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisit& visit)
{
    PrepareFrame(visit, false);
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisit& visit, bool force)
{
    if (!IsValid() || GetInputCount() == 0 || GetInput(0).source == nullptr)
        return;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    if (!force && memory.m_StateRestored)
        return;
    const float deltaTime = float(visit.deltaTime);
    if (deltaTime != 0.0f && memory.m_FirstEval == 0)
        memory.m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
    AnimationPlayable* root = FindAnimationRoot(this);
    if (root == nullptr)
        return;
    if (m_NeedsAllocation || !m_BindingsAllocated || m_SubtreeNeedsAllocation)
        root->SetSubtreeNeedsAllocation(true);
    if (m_CapturePoseRequested)
        root->SetCapturePoseRequested(true);
}

void AnimatorControllerPlayable::AdvanceFirstEvaluation()
{
    if (IsValid() && m_Memory.m_ControllerMemory->m_FirstEval == 1)
        m_Memory.m_ControllerMemory->m_FirstEval = 2;
}

void AnimatorControllerPlayable::MarkFirstEvaluation(bool advancing)
{
    if (IsValid() && advancing && m_Memory.m_ControllerMemory->m_FirstEval == 0)
        m_Memory.m_ControllerMemory->m_FirstEval = 1;
}

void AnimatorControllerPlayable::ClearRestoredState()
{
    if (m_Memory.m_ControllerMemory != nullptr)
        m_Memory.m_ControllerMemory->m_StateRestored = false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? int32_t(m_Memory.m_ControllerConstant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::LayerHasIKPass(int32_t layer) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return false;
    const sorvel::LayerConstant* constant = m_Memory.m_ControllerConstant->m_LayerArray[layer].Get();
    return constant != nullptr && constant->m_IKPass;
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animatorControllerPlayable;
}

Object* AnimatorControllerPlayable::GetAsset() const
{
    return m_AnimatorController;
}

bool AnimatorControllerPlayable::CanEvaluateOnJobThread() const
{
    // Behaviours are scripts: a controller that has any stays on the main thread.
    return m_MultiThreaded && m_BehaviourInstanceIDs.empty();
}

void AnimatorControllerPlayable::Destroy()
{
    DestroyGraph();
    DestroyStateMachineBehaviours();
    ReleaseMemory();
    m_ControllerConnection.SetSubject(nullptr);
    AnimationPlayable::Destroy();
}

void AnimatorControllerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_BindingsAllocated || m_AnimatorController == nullptr || !IsValid())
        return;
    const ValueArrayConstant& parameters = *m_Memory.m_ControllerConstant->m_Values;
    m_ParameterCurveMap = static_cast<int32_t*>(m_Allocator.Allocate(sizeof(int32_t) * std::max(parameters.m_Count, 1u), alignof(int32_t)));
    if (m_ParameterCurveMap == nullptr)
        return;
    for (uint32_t p = 0; p < parameters.m_Count; ++p)
        m_ParameterCurveMap[p] = -1;
    for (uint32_t i = 0; i < constant.floatBindingCount && constant.floatBindings != nullptr; ++i)
    {
        const GenericBinding& binding = constant.floatBindings[i];
        if (binding.typeID != kAnimatorClassID || binding.path != 0)
            continue;
        const int32_t parameter = FindValueIndex(parameters, binding.attribute);
        if (parameter >= 0)
            m_ParameterCurveMap[parameter] = int32_t(i);
    }
    AnimationLayerMixerPlayable* layers = GetLayerMixer();
    for (uint32_t i = 0; layers != nullptr && i < m_Memory.m_ControllerConstant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(*m_Memory.m_ControllerConstant, i);
        layers->SetLayerMask(int32_t(i), layer.m_BodyMask, layer.m_SkeletonMask.Get());
    }
    m_AnimatorValuesConstant = constant.valuesConstant;
    if (constant.valuesConstant != nullptr)
    {
        m_AnimatorParameterValues = CreateValueArray(*constant.valuesConstant, m_Allocator);
        if (m_AnimatorParameterValues != nullptr && constant.defaultValues != nullptr)
            ValueArrayCopy(*constant.defaultValues, *m_AnimatorParameterValues);
        const ValueArray& current = *m_Memory.m_ControllerMemory->m_Values;
        for (uint32_t p = 0; m_AnimatorParameterValues != nullptr && p < parameters.m_Count; ++p)
        {
            const int32_t target = m_ParameterCurveMap[p];
            const ValueConstant& value = parameters.m_ValueArray[p];
            if (target >= 0 && uint32_t(target) < m_AnimatorParameterValues->m_FloatCount && value.m_Type == kFloatValueType &&
                value.m_Index < current.m_FloatCount)
                m_AnimatorParameterValues->m_FloatValues[target] = current.m_FloatValues[value.m_Index];
        }
    }
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    if (m_ParameterCurveMap != nullptr)
        m_Allocator.Deallocate(m_ParameterCurveMap);
    m_ParameterCurveMap = nullptr;
    DestroyValueArray(m_AnimatorParameterValues, m_Allocator);
    m_AnimatorParameterValues = nullptr;
    m_AnimatorValuesConstant = nullptr;
    m_BindingsAllocated = false;
}

void AnimatorControllerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput own = input;
    const ValueArrayConstant* parameters = IsValid() ? m_Memory.m_ControllerConstant->m_Values.Get() : nullptr;
    const bool mapped = m_ParameterCurveMap != nullptr && parameters != nullptr;
    if (mapped)
    {
        const ValueArray& defaults = *m_Memory.m_ControllerConstant->m_DefaultValues;
        for (uint32_t p = 0; p < parameters->m_Count; ++p)
        {
            const int32_t target = m_ParameterCurveMap[p];
            const uint32_t index = parameters->m_ValueArray[p].m_Index;
            if (target < 0 || input.mask == nullptr || uint32_t(target) >= input.mask->m_FloatCount)
                continue;
            input.mask->m_FloatValues[target] = true;
            if (output.nodeState != nullptr && uint32_t(target) < output.nodeState->m_Values->m_FloatCount && index < defaults.m_FloatCount)
                output.nodeState->m_Values->m_FloatValues[target] = defaults.m_FloatValues[index];
        }
        own.rootPassValues = true;
    }
    if (m_AnimatorParameterValues != nullptr)
        own.defaultValuesOverride = m_AnimatorParameterValues;
    AnimationPlayable::ProcessRootMotion(constant, own, output);
    if (IsValid() && m_Memory.m_ControllerMemory->m_StateMachineCount != 0 && m_Memory.m_ControllerMemory->m_StateMachineMemory[0]->m_SwapMixersPending &&
        input.avatarInput != nullptr)
        input.avatarInput->m_TargetIndex = -1;
    if (mapped && output.nodeState != nullptr)
    {
        ValueArray& values = *m_Memory.m_ControllerMemory->m_Values;
        for (uint32_t p = 0; p < parameters->m_Count; ++p)
        {
            const int32_t target = m_ParameterCurveMap[p];
            const uint32_t index = parameters->m_ValueArray[p].m_Index;
            if (target >= 0 && uint32_t(target) < output.nodeState->m_Values->m_FloatCount && parameters->m_ValueArray[p].m_Type == kFloatValueType &&
                index < values.m_FloatCount)
                values.m_FloatValues[index] = output.nodeState->m_Values->m_FloatValues[target];
        }
    }
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput own = input;
    const ValueArrayConstant* parameters = IsValid() ? m_Memory.m_ControllerConstant->m_Values.Get() : nullptr;
    if (m_ParameterCurveMap != nullptr && parameters != nullptr)
    {
        for (uint32_t p = 0; p < parameters->m_Count; ++p)
        {
            const int32_t target = m_ParameterCurveMap[p];
            if (target >= 0 && input.mask != nullptr && uint32_t(target) < input.mask->m_FloatCount)
                input.mask->m_FloatValues[target] = false;
        }
        own.rootPassValues = true;
    }
    if (m_AnimatorParameterValues != nullptr)
        own.defaultValuesOverride = m_AnimatorParameterValues;
    AnimationPlayable::ProcessAnimation(constant, own, output);
}

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid() || m_AnimatorController == nullptr)
        return;
    for (const PPtr<AnimationClip>& reference : m_AnimatorController->GetAnimationClips())
    {
        AnimationClip* clip = reference;
        if (clip != nullptr && std::find(clips.begin(), clips.end(), clip) == clips.end())
            clips.push_back(clip);
    }
}

void AnimatorControllerPlayable::CapturePoses(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState* state)
{
    AnimationLayerMixerPlayable* mixer = GetLayerMixer();
    if (IsValid() && GetInputCount() > 0 && mixer != nullptr)
    {
        for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = mixer->GetInputPlayable(i))
                layer->CapturePoses(constant, mixer->GetLayerState(i));
    }
    m_TopologyChanged = false;
    m_CapturePoseRequested = false;
}

void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    AnimationLayerMixerPlayable* layers = GetLayerMixer();
    if (!IsValid() || layers == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(constant, i);
        StateMachineMixers* mixers = GetStateMachineMixers(layer.m_StateMachineIndex);
        AnimationStateMachineMixerPlayable* mixer = mixers != nullptr ? mixers->GetMixer(layer.m_StateMachineSynchronizedLayerIndex) : nullptr;
        const float c = layers->GetLayerWeight(int32_t(i));
        if (mixer == nullptr || c == 0.0f)
            continue;
        const StateMachineOutput& output = *m_Memory.m_ControllerWorkspace->m_StateMachineOutputs[layer.m_StateMachineIndex];
        for (int32_t slot = mixer->IsSourceFrozen() ? 1 : 0; slot < 2; ++slot)
        {
            AnimationBlendTreePlayable* tree = mixer->GetStateMixer(slot == 0);
            if (tree == nullptr)
                continue;
            const float g = c * weight * mixer->GetInputWeight(slot);
            const uint32_t f = slot == 0 ? output.m_CurrentStateMessages : output.m_NextStateMessages;
            for (int32_t k = 0; k < tree->GetClipInputCount(); ++k)
            {
                const float t = tree->GetInputWeight(k);
                AnimationClipPlayable* clip = tree->GetClipPlayable(k);
                if (clip == nullptr)
                    continue;
                if (t == 0.0f)
                {
                    if (g > 0.0f)
                        clip->SetEventWeight(g);
                    continue;
                }
                const float u = g * t;
                if (u == 0.0f && (f & (kOnStateEnter | kOnStateExit)) == 0)
                    continue;
                clip->CollectAnimationEvents(events, (f & kOnStateExit) != 0 ? 0.0f : u);
            }
        }
    }
}

void AnimatorControllerPlayable::CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    playables.push_back(this);
}

void AnimatorControllerPlayable::RegisterUsers(ObjectLinkList& users)
{
    // The animator then hears when this playable's controller changes.
    if (m_AnimatorController != nullptr)
        users.AddList(m_AnimatorController->GetUsers());
    AnimationPlayable::RegisterUsers(users);
}

void AnimatorControllerPlayable::RefreshClips()
{
    if (!IsValid() || m_AnimatorController == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const MotionSetTable* table = MotionSetTableOf(m_AnimatorController);
    for (uint32_t s = 0; s < m_StateMachineMixerCount && s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[s];
        const StateMachineMemory& memory = *m_Memory.m_ControllerMemory->m_StateMachineMemory[s];
        for (uint32_t j = 0; j < m_StateMachineMixers[s].GetCount(); ++j)
        {
            AnimationStateMachineMixerPlayable* mixer = m_StateMachineMixers[s].GetMixer(j);
            if (mixer == nullptr)
                continue;
            for (int32_t slot = 1; slot >= (mixer->IsSourceFrozen() ? 1 : 0); --slot)
            {
                const uint32_t state = slot == 1 ? memory.m_NextStateIndex : memory.m_CurrentStateIndex;
                AnimationBlendTreePlayable* tree = mixer->GetStateMixer(slot == 0);
                const BlendTreeConstant* motion = state < machine.m_StateConstantCount ? GetStateBlendTree(*machine.m_StateConstantArray[state], j) : nullptr;
                if (tree == nullptr || motion == nullptr)
                    continue;
                int32_t k = 0;
                for (uint32_t n = 0; n < motion->m_NodeCount && k < tree->GetClipInputCount(); ++n)
                {
                    const BlendTreeNodeConstant& node = *motion->m_NodeArray[n];
                    if (node.m_ClipID == kNoIndex)
                        continue;
                    if (AnimationClipPlayable* clip = tree->GetClipPlayable(k))
                        clip->SetClip(GetMotionSetClip(table, node.m_ClipID));
                    ++k;
                }
            }
        }
    }
}

void AnimatorControllerPlayable::PrepareMemorySnapshot()
{
    if (m_Memory.m_ControllerMemory == nullptr || m_Memory.m_MemoryBlockSize != 0)
        return;
    size_t size = 0;
    ControllerMemory* blob = CopyBlob(*m_Memory.m_ControllerMemory, m_Allocator, size);
    if (blob == nullptr)
        return;
    DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    m_Memory.m_ControllerMemory = blob;
    m_Memory.m_MemoryBlockSize = size;
}

bool AnimatorControllerPlayable::RestoredBlobFits(const ControllerMemory& saved) const
{
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const ControllerMemory& current = *m_Memory.m_ControllerMemory;
    if (saved.m_StateMachineCount != current.m_StateMachineCount || saved.m_LayerCount != current.m_LayerCount ||
        saved.m_StateMachineCount != constant.m_StateMachineCount)
        return false;
    const ValueArray& a = *saved.m_Values;
    const ValueArray& b = *current.m_Values;
    if (a.m_PositionCount != b.m_PositionCount || a.m_QuaternionCount != b.m_QuaternionCount || a.m_ScaleCount != b.m_ScaleCount ||
        a.m_FloatCount != b.m_FloatCount || a.m_IntCount != b.m_IntCount || a.m_BoolCount != b.m_BoolCount)
        return false;
    for (uint32_t s = 0; s < saved.m_StateMachineCount; ++s)
    {
        const StateMachineMemory& machine = *saved.m_StateMachineMemory[s];
        const uint32_t states = constant.m_StateMachineArray[s]->m_StateConstantCount;
        if (machine.m_SynchronizedLayerCount != current.m_StateMachineMemory[s]->m_SynchronizedLayerCount || machine.m_CurrentStateIndex >= states ||
            machine.m_NextStateIndex >= states || machine.m_ExitStateIndex >= states || machine.m_InterruptedStateIndex >= states)
            return false;
    }
    return true;
}

bool AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& saved)
{
    if (!IsValid())
        return false;
    // Another controller's state indexes out of this one's states and values.
    if (!RestoredBlobFits(saved))
    {
        ErrorString("A saved Animator Controller state does not match the current controller; it is discarded");
        return false;
    }
    ControllerMemory& source = const_cast<ControllerMemory&>(saved);
    size_t size = 0;
    ControllerMemory* restored = nullptr;
    if (m_Memory.m_MemoryBlockSize != 0)
    {
        memory::InPlaceAllocator inPlace(m_Memory.m_ControllerMemory, m_Memory.m_MemoryBlockSize);
        restored = CopyBlob(source, inPlace, size);
    }
    if (restored == nullptr)
    {
        ControllerMemory* fresh = CopyBlob(source, m_Allocator, size);
        if (fresh == nullptr)
            return false;
        if (m_Memory.m_MemoryBlockSize != 0)
            m_Allocator.Deallocate(m_Memory.m_ControllerMemory);
        else
            DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
        restored = fresh;
        m_Memory.m_MemoryBlockSize = size;
    }
    m_Memory.m_ControllerMemory = restored;
    restored->m_StateRestored = true;
    SyncMixersWithMemory();
    return true;
}

void AnimatorControllerPlayable::SyncMixersWithMemory()
{
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerOf(constant, i);
        StateMachineMixers* mixers = GetStateMachineMixers(layer.m_StateMachineIndex);
        AnimationStateMachineMixerPlayable* mixer = mixers != nullptr ? mixers->GetMixer(layer.m_StateMachineSynchronizedLayerIndex) : nullptr;
        if (mixer == nullptr)
            continue;
        const StateMachineMemory& memory = *m_Memory.m_ControllerMemory->m_StateMachineMemory[layer.m_StateMachineIndex];
        mixer->SyncWithMemory(memory.m_SourcePoseFrozen, m_Memory.m_ControllerWorkspace->m_StateMachineOutputs[layer.m_StateMachineIndex]->m_IKOnFeet);
    }
}

bool AnimatorControllerPlayable::IsValid() const
{
    return m_Memory.m_ControllerMemory != nullptr;
}

void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex)
{
    RefreshBehaviourPlayer();
    m_BehaviourPlayer.SendStateMachineMessage(message, fullPathID, layerIndex);
}

namespace
{
static_assert(sizeof(HPlayable) == sizeof(StateMachineBehaviourPlayer::m_PlayableHandle), "the player keeps a director handle's bytes");

bool IsControllerPlayableSenderValid(const StateMachineBehaviourPlayer& player)
{
    HPlayable handle;
    std::memcpy(&handle, player.m_PlayableHandle, sizeof(handle));
    // A playable queued for destruction is as good as gone.
    const AnimatorControllerPlayable* playable = dynamic_cast<const AnimatorControllerPlayable*>(handle.Resolve());
    return playable != nullptr && !playable->HasFlag(Playable::kDestroyed) && playable->IsValid();
}
} // namespace

void AnimatorControllerPlayable::RefreshBehaviourPlayer()
{
    const HPlayable handle = GetOrCreateNode();
    std::memcpy(m_BehaviourPlayer.m_PlayableHandle, &handle, sizeof(handle));
    m_BehaviourPlayer.m_Playable = this;
    m_BehaviourPlayer.m_Sender = this;
    m_BehaviourPlayer.m_BehaviourIDs = &m_BehaviourInstanceIDs;
    m_BehaviourPlayer.m_Description = GetStateMachineBehaviourVectorDescription();
    m_BehaviourPlayer.m_IsSenderValid = &IsControllerPlayableSenderValid;
}

bool AnimatorControllerPlayable::SendStateMachineBehaviourMessages(uint32_t mask, int32_t layer, BehaviourDispatchGuard keepGoing, void* userData)
{
    if (!IsValid() || m_Memory.m_ControllerConstant == nullptr || m_Memory.m_ControllerWorkspace == nullptr)
        return false;
    RefreshBehaviourPlayer();
    // Everything below is read through the copy and the handle: a behaviour may destroy this.
    const StateMachineBehaviourPlayer player = m_BehaviourPlayer;
    const uint32_t layerCount = m_Memory.m_ControllerConstant->m_LayerCount;
    bool called = false;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        if (layer >= 0 && uint32_t(layer) != l)
            continue;
        if (!IsBehaviourSenderValid(player) || (keepGoing != nullptr && !keepGoing(userData)))
            return called;
        AnimatorControllerPlayable& self = *player.m_Playable;
        const LayerConstant& constant = LayerOf(*self.m_Memory.m_ControllerConstant, l);
        const uint32_t machine = constant.m_StateMachineIndex;
        if (machine >= self.m_Memory.m_ControllerWorkspace->m_StateMachineCount || machine >= self.m_Memory.m_ControllerMemory->m_StateMachineCount)
            continue;
        const StateMachineOutput& output = *self.m_Memory.m_ControllerWorkspace->m_StateMachineOutputs[machine];
        const bool swap = self.m_Memory.m_ControllerMemory->m_StateMachineMemory[machine]->m_SwapMixersPending;
        const struct
        {
            uint32_t messages;
            int32_t kind;
        } groups[3] = {
            {output.m_CurrentStateMessages, swap ? kExitAnimatorState : kCurrentAnimatorState},
            {output.m_InterruptedStateMessages, kInterruptedAnimatorState},
            {output.m_NextStateMessages, swap ? kCurrentAnimatorState : kNextAnimatorState},
        };
        for (const auto& group : groups)
        {
            const uint32_t wanted = group.messages & mask & ~uint32_t(kNoStateMachineMessage);
            if (wanted == 0)
                continue;
            if (!IsBehaviourSenderValid(player) || (keepGoing != nullptr && !keepGoing(userData)))
                return called;
            AnimatorStateInfo info{};
            if (!player.m_Playable->GetAnimatorStateInfo(int32_t(l), group.kind, info))
                continue;
            for (uint32_t bit = 1; bit < kNoStateMachineMessage; bit <<= 1)
            {
                if ((wanted & bit) == 0)
                    continue;
                if (!IsBehaviourSenderValid(player) || (keepGoing != nullptr && !keepGoing(userData)))
                    return called;
                called = player.SendStateMessage(info, int32_t(l), bit) || called;
            }
        }
    }
    return called;
}

int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, int32_t& index, uint32_t& type) const
{
    if (!IsValid())
        return kParameterControllerInvalid;
    const ValueArrayConstant& parameters = *m_Memory.m_ControllerConstant->m_Values;
    const int32_t position = FindValueIndex(parameters, id);
    if (position < 0)
        return kParameterNotFound;
    index = position;
    type = parameters.m_ValueArray[position].m_Type;
    return 0;
}

int32_t AnimatorControllerPlayable::SetParameterChecked(uint32_t id, int32_t& index, uint32_t& type)
{
    const int32_t found = FindParameter(id, index, type);
    if (found != 0)
        return found;
    return m_ParameterCurveMap != nullptr && m_ParameterCurveMap[index] != -1 ? kParameterControlledByCurve : 0;
}

namespace
{
// The slot of a parameter in its kind's array, when it is inside it.
template<class T>
T* ParameterSlot(uint32_t count, OffsetPtr<T>& values, const ValueConstant& parameter)
{
    return parameter.m_Index < count ? &values[parameter.m_Index] : nullptr;
}

struct FloatParameter
{
    using Value = float;
    static bool Matches(uint32_t type) { return type == kFloatValueType; }
    static float* Slot(ValueArray& values, const ValueConstant& parameter) { return ParameterSlot(values.m_FloatCount, values.m_FloatValues, parameter); }
};

struct IntParameter
{
    using Value = int32_t;
    static bool Matches(uint32_t type) { return type == kIntValueType; }
    static int32_t* Slot(ValueArray& values, const ValueConstant& parameter) { return ParameterSlot(values.m_IntCount, values.m_IntValues, parameter); }
};

// Triggers are bools that the state machine clears when a transition takes them.
struct BoolParameter
{
    using Value = bool;
    static bool Matches(uint32_t type) { return type == kBoolValueType || type == kTriggerValueType; }
    static bool* Slot(ValueArray& values, const ValueConstant& parameter) { return ParameterSlot(values.m_BoolCount, values.m_BoolValues, parameter); }
};
}

template<class Kind>
int32_t AnimatorControllerPlayable::GetParameter(uint32_t id, typename Kind::Value& value) const
{
    value = typename Kind::Value();
    int32_t index = -1;
    uint32_t type = 0;
    if (const int32_t failed = FindParameter(id, index, type))
        return failed;
    if (!Kind::Matches(type))
        return kParameterTypeMismatch;
    if (const typename Kind::Value* slot = Kind::Slot(*m_Memory.m_ControllerMemory->m_Values, m_Memory.m_ControllerConstant->m_Values->m_ValueArray[index]))
        value = *slot;
    return kParameterDone;
}

template<class Kind>
int32_t AnimatorControllerPlayable::SetParameter(uint32_t id, typename Kind::Value value)
{
    int32_t index = -1;
    uint32_t type = 0;
    if (const int32_t failed = SetParameterChecked(id, index, type))
        return failed;
    if (!Kind::Matches(type))
        return kParameterTypeMismatch;
    if (typename Kind::Value* slot = Kind::Slot(*m_Memory.m_ControllerMemory->m_Values, m_Memory.m_ControllerConstant->m_Values->m_ValueArray[index]))
        *slot = value;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return GetParameter<FloatParameter>(id, value);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return SetParameter<FloatParameter>(id, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return GetParameter<IntParameter>(id, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return SetParameter<IntParameter>(id, value);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    return GetParameter<BoolParameter>(id, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return SetParameter<BoolParameter>(id, value);
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetBool(id, false);
}

int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetBool(id, true);
}

void AnimatorControllerPlayable::GetParameters(dynamic_array<AnimatorControllerParameterRecord>& parameters) const
{
    parameters.clear();
    if (!IsValid())
        return;
    const ValueArrayConstant& table = *m_Memory.m_ControllerConstant->m_Values;
    const ValueArray& defaults = *m_Memory.m_ControllerConstant->m_DefaultValues;
    for (uint32_t p = 0; p < table.m_Count; ++p)
    {
        const ValueConstant& value = table.m_ValueArray[p];
        AnimatorControllerParameterRecord record;
        if (m_AnimatorController != nullptr)
            record.name = m_AnimatorController->StringFromID(value.m_ID);
        record.type = int32_t(value.m_Type);
        if (value.m_Type == kFloatValueType && value.m_Index < defaults.m_FloatCount)
            record.defaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntValueType && value.m_Index < defaults.m_IntCount)
            record.defaultInt = defaults.m_IntValues[value.m_Index];
        else if (value.m_Type == kBoolValueType && value.m_Index < defaults.m_BoolCount)
            record.defaultBool = defaults.m_BoolValues[value.m_Index];
        parameters.push_back(record);
    }
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && uint32_t(layer) < m_Memory.m_ControllerConstant->m_LayerCount)
        return true;
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, m_AnimatorController != nullptr ? m_AnimatorController->GetInstanceID() : 0,
        "Invalid Layer Index '%d'", layer);
    return false;
}

const StateMachineConstant* AnimatorControllerPlayable::GetStateMachineConstant(int32_t layer) const
{
    return m_Memory.m_ControllerConstant->m_StateMachineArray[LayerOf(*m_Memory.m_ControllerConstant, uint32_t(layer)).m_StateMachineIndex].Get();
}

StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int32_t layer) const
{
    return m_Memory.m_ControllerMemory->m_StateMachineMemory[LayerOf(*m_Memory.m_ControllerConstant, uint32_t(layer)).m_StateMachineIndex].Get();
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    return GetStateMachineMemory(layer)->m_TransitionActive;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant& machine = *GetStateMachineConstant(layer);
    const StateMachineMemory& memory = *GetStateMachineMemory(layer);
    uint32_t state = 0;
    float time = 0.0f, length = 0.0f, modifier = 0.0f;
    switch (which)
    {
        case kCurrentAnimatorState:
            state = memory.m_CurrentStateIndex, time = memory.m_CurrentStatePreviousTime, length = memory.m_CurrentStateDuration;
            modifier = memory.m_CurrentStateSpeedModifier;
            break;
        case kNextAnimatorState:
            if (!memory.m_TransitionActive)
                return false;
            state = memory.m_NextStateIndex, time = memory.m_NextStatePreviousTime, length = memory.m_NextStateDuration;
            modifier = memory.m_NextStateSpeedModifier;
            break;
        case kExitAnimatorState:
            state = memory.m_ExitStateIndex, time = memory.m_ExitStatePreviousTime, length = memory.m_ExitStateDuration;
            modifier = memory.m_ExitStateSpeedModifier;
            break;
        case kInterruptedAnimatorState:
            state = memory.m_InterruptedStateIndex, time = memory.m_InterruptedStatePreviousTime, length = memory.m_InterruptedStateDuration;
            modifier = memory.m_InterruptedStateSpeedModifier;
            break;
        default:
            return false;
    }
    if (state >= machine.m_StateConstantCount)
        return false;
    const StateConstant& constant = *machine.m_StateConstantArray[state];
    info.nameHash = int32_t(constant.m_NameID);
    info.pathHash = int32_t(constant.m_PathID);
    info.fullPathHash = int32_t(constant.m_FullPathID);
    info.normalizedTime = time;
    info.length = length;
    info.speed = constant.m_Speed;
    info.speedMultiplier = modifier;
    info.tagHash = int32_t(constant.m_TagID);
    info.loop = constant.m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::FindStateByHash(uint32_t hash, int32_t& layer, uint32_t& state) const
{
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& candidate = LayerOf(constant, i);
        if (candidate.m_StateMachineSynchronizedLayerIndex != 0 || candidate.m_StateMachineIndex >= constant.m_StateMachineCount)
            continue;
        const int32_t found = FindStateIndex(*constant.m_StateMachineArray[candidate.m_StateMachineIndex], hash);
        if (found >= 0)
        {
            layer = int32_t(i);
            state = uint32_t(found);
            return true;
        }
    }
    return false;
}

bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, uint32_t stateHash) const
{
    if (!IsValid())
        return false;
    if (layer == -1)
    {
        uint32_t state = 0;
        if (stateHash == 0)
            layer = 0;
        else if (!FindStateByHash(stateHash, layer, state))
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& target = LayerOf(*m_Memory.m_ControllerConstant, uint32_t(layer));
    if (target.m_StateMachineIndex == kNoIndex)
        return false;
    if (target.m_StateMachineIndex >= m_Memory.m_ControllerConstant->m_StateMachineCount)
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    if (target.m_StateMachineSynchronizedLayerIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t stateHash, bool useFixedTime, float time, float transitionDuration, float transitionTime)
{
    if (!ValidateGotoState(layer, stateHash))
        return;
    StateMachineMemory& memory = *GetStateMachineMemory(layer);
    if (std::isinf(time) && time < 0.0f)
    {
        AnimatorStateInfo current = {};
        if (!memory.m_TransitionActive && GetAnimatorStateInfo(layer, kCurrentAnimatorState, current) &&
            (int32_t(stateHash) == current.fullPathHash || int32_t(stateHash) == current.pathHash || int32_t(stateHash) == current.nameHash))
            return;
        time = 0.0f;
    }
    memory.m_StartRequestPending = true;
    GotoStateInfo& request = m_Memory.m_ControllerInput->m_GotoStateInfos[layer];
    request.m_StateID = stateHash;
    request.m_NormalizedTime = useFixedTime ? 0.0f : time;
    request.m_TimeOffset = useFixedTime ? time : 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    request.m_FixedTime = useFixedTime;
}

void AnimatorControllerPlayable::GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime, float transitionDuration,
    float transitionTime)
{
    GotoState(layer, stateHash, false, normalizedTime, transitionDuration, transitionTime);
}

bool AnimatorControllerPlayable::HasStateMachineBehaviours() const
{
    return !m_BehaviourInstanceIDs.empty();
}

const dynamic_array<int32_t>& AnimatorControllerPlayable::GetStateMachineBehaviours() const
{
    return m_BehaviourInstanceIDs;
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    return m_AnimatorController != nullptr ? &m_AnimatorController->GetBehaviourVectorDescription() : nullptr;
}

namespace
{
// The script class of a behaviour object; null for objects that host no script.
ScriptingClassPtr BehaviourClassOf(Object* object)
{
    IManagedObjectHost* host = GetIManagedObjectHost(object);
    return host != nullptr ? host->GetManagedReference().GetClass() : nullptr;
}

bool IsSharedBetweenAnimators(ScriptingClassPtr klass)
{
    const ScriptingClassPtr shared = GetAnimationScriptingClasses().sharedBetweenAnimatorsAttribute;
    return shared != nullptr && ScriptingClassHasAttribute(klass, shared);
}

// Hide and don't save: a clone lives only as long as its animator's playable.
constexpr uint32_t kBehaviourCloneHideFlags = 61;
}

bool AnimatorControllerPlayable::CreateStateMachineBehaviours()
{
    if (!IsValid() || !m_BehaviourInstanceIDs.empty() || m_AnimatorController == nullptr)
        return !m_BehaviourInstanceIDs.empty();
    RuntimeAnimatorController* controller = m_AnimatorController;
    m_BehaviourInstanceIDs.reserve(controller->GetBehaviours().size());
    m_BehaviourPlayer.m_Playable = this;
    basic_string className(MemLabelIdentifier::Animation);
    // A clone's Awake runs managed code that may reset the animator: the list is read again at
    // every step and nothing from before the clone is kept.
    for (size_t i = 0; m_AnimatorController == controller && i < controller->GetBehaviours().size(); ++i)
    {
        const int32_t id = controller->GetBehaviours()[i].GetInstanceID();
        Object* object = PPtr<Object>(id);
        const ScriptingClassPtr klass = BehaviourClassOf(object);
        if (klass == nullptr)
        {
            m_BehaviourInstanceIDs.push_back(id);
            continue;
        }
        className = ScriptingClassGetName(klass);
        if (IsSharedBetweenAnimators(klass))
        {
            m_BehaviourInstanceIDs.push_back(id);
            continue;
        }
        Object* clone = CloneObject(*object);
        if (clone != nullptr && GetIManagedObjectHost(clone) != nullptr)
        {
            m_BehaviourInstanceIDs.push_back(clone->GetInstanceID());
            clone->SetHideFlags(kBehaviourCloneHideFlags);
        }
        else
            m_BehaviourInstanceIDs.push_back(0);
    }
    if ((m_AnimatorController == nullptr || m_AnimatorController->GetBehaviours().empty()) && !m_BehaviourInstanceIDs.empty())
    {
        m_BehaviourInstanceIDs.clear();
        ReleaseMemory();
        ErrorStringMsg("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", className.c_str());
    }
    return !m_BehaviourInstanceIDs.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    for (size_t i = 0; i < m_BehaviourInstanceIDs.size(); ++i)
    {
        Object* object = InstanceIDMapFind(m_BehaviourInstanceIDs[i]);
        const ScriptingClassPtr klass = BehaviourClassOf(object);
        if (klass != nullptr && !IsSharedBetweenAnimators(klass))
            DestroyObjectHighLevel(object);
    }
    m_BehaviourInstanceIDs.free_storage();
}

dynamic_array<int32_t> AnimatorControllerPlayable::GetStateMachineBehavioursOfClass(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> result(MemLabelIdentifier::DynamicArray);
    for (const int32_t id : m_BehaviourInstanceIDs)
    {
        const ScriptingClassPtr own = BehaviourClassOf(PPtr<Object>(id));
        if (own != nullptr && klass != nullptr && (own == klass || ScriptingClassIsSubclassOf(own, klass)))
            result.push_back(id);
    }
    return result;
}
