// One state machine frame and the per-machine records it works in.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/StateMachineMixerOps.h"
#include "Runtime/Animation/Sorvel/Transition.h"

namespace sorvel
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

uint32_t LargestNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
        {
            if (const BlendTreeConstant* tree = GetStateBlendTree(state, i))
                largest = std::max(largest, tree->m_NodeCount);
        }
    }
    return largest;
}

uint32_t MotionSetCount(const StateMachineMemory& memory)
{
    return memory.m_SynchronizedLayerCount;
}

uint32_t StateIndexOf(const StateMachineMemory& memory, StateMixerSlot slot)
{
    return slot == kCurrentStateSlot ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
}

// Damaged memory may name a state the constant lacks; the frame then treats it as state 0.
const StateConstant& StateOf(const StateMachineConstant& constant, uint32_t index)
{
    return *constant.m_StateConstantArray[index < constant.m_StateConstantCount ? index : 0];
}

uint32_t CountWeightedMixerInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, StateMixerSlot slot)
{
    if (slot == kCurrentStateSlot && memory.m_SourcePoseFrozen)
        return 1;
    const StateMachineMixerOps& mixers = *output.m_StateMixers;
    if (!mixers.HasStateMixer(motionSet, slot))
        return 0;
    uint32_t weighted = 0;
    const uint32_t inputs = mixers.GetStateMixerInputCount(motionSet, slot);
    for (uint32_t i = 0; i < inputs; ++i)
        weighted += mixers.GetStateMixerInputWeight(motionSet, slot, i) != 0.0f ? 1 : 0;
    return weighted;
}

void SetupStateMixers(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, const StateMachineMemory& memory,
    StateMixerSlot slot)
{
    const uint32_t stateIndex = StateIndexOf(memory, slot);
    const StateConstant& state = StateOf(constant, stateIndex);
    for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
        output.m_StateMixers->SetupStateMixer(i, slot, stateIndex, GetStateBlendTree(state, i), input.m_ClipTable);
}

void CommitStateMixers(StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
        output.m_StateMixers->CommitTransition(i);
    memory.m_SwapMixersPending = false;
    memory.m_SourcePoseFrozen = false;
}

void SetAutoWeightsFromCurrentState(const StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
        memory.m_SynchronizedLayerAutoWeightArray[i] = CountWeightedMixerInputs(output, memory, i, kCurrentStateSlot) != 0 ? 1.0f : 0.0f;
}

float& SpeedModifierOf(StateMachineMemory& memory, StateMixerSlot slot)
{
    return slot == kCurrentStateSlot ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
}

// The sign of m_Speed is not used: playing backwards comes from the parameter or the speed scale.
float GetStateSpeed(const StateConstant& state, const StateMachineInput& input, const StateMachineWorkspace& workspace, StateMachineMemory& memory,
    StateMixerSlot slot)
{
    float modifier = 1.0f;
    ReadFloatValue(*workspace.m_ValuesConstant, *input.m_Values, state.m_SpeedParamID, modifier);
    SpeedModifierOf(memory, slot) = modifier;
    return input.m_SpeedScale * modifier * std::fabs(state.m_Speed);
}

float DurationAtSpeed(float baseDuration, float speed)
{
    return speed == 0.0f ? kInfinity : baseDuration / std::fabs(speed);
}

// The state's base duration: each motion set's tree duration, a later synchronized layer that
// affects timing taking over in proportion to its weight.
float EvaluateStateMotions(const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output, const StateMachineMemory& memory,
    StateMachineWorkspace& workspace, StateMixerSlot slot)
{
    bool mirror = state.m_Mirror;
    ReadBoolValue(*workspace.m_ValuesConstant, *input.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    ReadFloatValue(*workspace.m_ValuesConstant, *input.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    StateMachineMixerOps& mixers = *output.m_StateMixers;
    BlendTreeWorkspaceSet* trees = workspace.m_BlendTreeWorkspaces;
    const uint32_t motionSets = std::min(state.m_BlendTreeConstantIndexCount, MotionSetCount(memory));
    float duration = 0.0f;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        const uint32_t inputs = mixers.GetStateMixerInputCount(i, slot);
        for (uint32_t k = 0; k < inputs; ++k)
            mixers.SetStateMixerInputWeight(i, slot, k, 0.0f);
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        if (tree == nullptr || trees == nullptr || i >= trees->m_Count)
            continue;
        trees->m_Inputs[i] = BlendTreeInput{workspace.m_ValuesConstant, input.m_Values};
        BlendTreeOutput& result = trees->m_Outputs[i];
        EvaluateBlendTree(*tree, trees->m_Inputs[i], result, trees->m_Workspaces[i], input.m_ClipTable);
        mixers.ApplyBlendTree(i, slot, result, mirror, cycleOffset);
        float factor = input.m_MotionSetWeights[i];
        for (uint32_t k = i + 1; k < motionSets; ++k)
        {
            if (GetStateBlendTree(state, k) != nullptr)
                factor *= 1.0f - input.m_MotionSetWeights[k];
        }
        duration += result.m_Duration * factor;
    }
    return duration;
}

enum class StateStart
{
    // Advances from the previous time; a pending transition start is taken.
    kContinue,
    kGoto,
    // The first evaluation of a machine: nothing pending is consumed.
    kPrime,
};

void EvaluateState(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace, StateMixerSlot slot, StateStart start)
{
    const StateConstant& state = StateOf(constant, StateIndexOf(memory, slot));
    const bool current = slot == kCurrentStateSlot;
    float baseDuration = EvaluateStateMotions(state, input, output, memory, workspace, slot);
    if (baseDuration == 0.0f)
        baseDuration = 1.0f;
    if (!current)
        memory.m_NextStateBaseDuration = baseDuration;
    const float speed = GetStateSpeed(state, input, workspace, memory, slot);
    float& duration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    duration = DurationAtSpeed(baseDuration, speed);
    const float step = speed * input.m_DeltaTime / baseDuration;

    GotoStateInfo& request = *input.m_GotoState;
    float& previousField = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float time, previous;
    if (start != StateStart::kPrime && memory.m_StartRequestPending && request.m_StateID == 0)
    {
        const float offset = speed < 0.0f ? -request.m_TimeOffset : request.m_TimeOffset;
        time = request.m_NormalizedTime + offset / duration;
        memory.m_StartRequestPending = false;
        previous = time - step;
        request.m_TimeOffset = 0.0f;
    }
    else if (start == StateStart::kGoto)
    {
        time = memory.m_NextStatePreviousTime + request.m_TimeOffset / duration;
        previous = time - step;
        request.m_TimeOffset = 0.0f;
    }
    else
    {
        previous = previousField;
        time = previous + step;
    }

    StateMachineMixerOps& mixers = *output.m_StateMixers;
    float sampleTime = time;
    const bool timeParameter = ReadFloatValue(*workspace.m_ValuesConstant, *input.m_Values, state.m_TimeParamID, sampleTime);
    const float modifier = SpeedModifierOf(memory, slot);
    const uint32_t motionSets = std::min(state.m_BlendTreeConstantIndexCount, MotionSetCount(memory));
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        const bool weighted = mixers.SetStateMixerTimes(i, slot, sampleTime, time, previous, duration, modifier, timeParameter);
        const bool extra = !weighted && !state.m_WriteDefaultValues;
        mixers.SetExtraInputActive(i, slot, extra);
        output.m_ExtraInputActive = extra;
    }
    uint32_t& messages = current ? output.m_CurrentStateMessages : output.m_NextStateMessages;
    if (messages == kNoStateMachineMessage)
        messages = input.m_FirstEval == 1 ? kStateEnterMessages : kStateUpdateMessages;
    previousField = time;
    output.m_IKOnFeet = output.m_IKOnFeet || state.m_IKOnFeet;
}

// Where the active transition's list is tried: 0 any-state, 1 the current state's list first
// after it, 2 the next state's. -1 when that list is not tried at all.
int32_t GetInterruptionPass(int32_t source, uint32_t origin)
{
    static const int32_t kPasses[3][5] = {{0, 0, 0, 0, 0}, {1, -1, 1, 2, -1}, {-1, 1, 2, 1, -1}};
    const uint32_t column = source >= 1 && source <= 4 ? uint32_t(source - 1) : 4;
    return kPasses[origin][column];
}

struct TransitionPass
{
    uint32_t m_Count;
    const OffsetPtr<OffsetPtr<TransitionConstant>>* m_List;
    int32_t m_SourceIndex;
    TransitionTimeInput m_Time;
};

struct PassResult
{
    bool m_Fired;
    bool m_Invalidated;
    float m_Overshoot;
};

PassResult TryTransitions(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace, const TransitionConstant* active, bool wasInTransition, float previousCurrentTime)
{
    PassResult result = {false, false, 0.0f};
    enum List { kAnyState, kCurrent, kNext };
    List lists[3] = {kAnyState, kCurrent, kNext};
    uint32_t passes = 2;
    if (active != nullptr)
    {
        switch (active->m_InterruptionSource)
        {
        case kInterruptionSource: break;
        case kInterruptionDestination: lists[1] = kNext; break;
        case kInterruptionSourceThenDestination: passes = 3; break;
        case kInterruptionDestinationThenSource: passes = 3, lists[1] = kNext, lists[2] = kCurrent; break;
        default: return result;
        }
    }
    int32_t orderedPass = -1;
    bool ordered = wasInTransition && active != nullptr && active->m_OrderedInterruption;
    uint32_t origin = 0;
    if (ordered)
    {
        origin = memory.m_TransitionSourceStateIndex == -1 ? 0 : memory.m_TransitionSourceStateIndex == int32_t(memory.m_CurrentStateIndex) ? 1 : 2;
        orderedPass = GetInterruptionPass(active->m_InterruptionSource, origin);
        ordered = orderedPass >= 0;
    }
    const uint32_t activeIndex = uint32_t(std::max(memory.m_TransitionIndex, 0));
    const TransitionTimeInput currentTime = {input.m_Values, memory.m_CurrentStatePreviousTime, previousCurrentTime, memory.m_CurrentStateSpeedModifier};
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        if (ordered && int32_t(pass) > orderedPass)
            break;
        TransitionPass list;
        if (lists[pass] == kAnyState)
        {
            list = {constant.m_AnyStateTransitionConstantCount, &constant.m_AnyStateTransitionConstantArray, -1, currentTime};
        }
        else if (lists[pass] == kCurrent)
        {
            const StateConstant& state = StateOf(constant, memory.m_CurrentStateIndex);
            list = {state.m_TransitionConstantCount, &state.m_TransitionConstantArray, int32_t(memory.m_CurrentStateIndex), currentTime};
        }
        else
        {
            const StateConstant& state = StateOf(constant, memory.m_NextStateIndex);
            const float now = memory.m_NextStatePreviousTime;
            list = {state.m_TransitionConstantCount, &state.m_TransitionConstantArray, int32_t(memory.m_NextStateIndex),
                {input.m_Values, now, now - input.m_DeltaTime * input.m_SpeedScale / memory.m_NextStateDuration, memory.m_NextStateSpeedModifier}};
        }
        uint32_t tryCount = list.m_Count;
        if (ordered && int32_t(pass) == orderedPass && origin != 2)
            tryCount = std::min(tryCount, activeIndex);
        const TransitionListResult tried =
            EvaluateTransitionList(list.m_Count, *list.m_List, tryCount, list.m_Time, list.m_SourceIndex, constant, input, output, memory, workspace);
        if (std::min(list.m_Count, tryCount) != 0)
            result.m_Overshoot = tried.m_Overshoot;
        if (IsGraphInvalidated(input))
        {
            result.m_Invalidated = true;
            return result;
        }
        result.m_Fired = tried.m_Started;
        output.m_Interrupted = wasInTransition && tried.m_Started;
        if (tried.m_Started || memory.m_GotoTransitionActive)
            break;
    }
    return result;
}

void CompleteTransition(StateMachineOutput& output, StateMachineMemory& memory)
{
    output.m_TransitionCompleted = true;
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
    output.m_CurrentStateMessages = kStateExitMessages;
    memory.m_TransitionActive = false;
    memory.m_GotoTransitionActive = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionOffset = 0.0f;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_SwapMixersPending = true;
}

// Cross-fades each motion set; a side without a motion fades through the auto weight instead.
void BlendTransition(const StateMachineOutput& output, StateMachineMemory& memory)
{
    StateMachineMixerOps& mixers = *output.m_StateMixers;
    const float w = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
    for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
    {
        const bool source = !mixers.IsFrozenSourceEmpty(i) && CountWeightedMixerInputs(output, memory, i, kCurrentStateSlot) != 0;
        const bool destination = CountWeightedMixerInputs(output, memory, i, kNextStateSlot) != 0;
        float& autoWeight = memory.m_SynchronizedLayerAutoWeightArray[i];
        if (source == destination)
        {
            mixers.SetInputWeight(i, 0, 1.0f - w);
            mixers.SetInputWeight(i, 1, w);
            if (!source)
                autoWeight = 0.0f;
        }
        else
        {
            mixers.SetInputWeight(i, 0, source ? 1.0f : 0.0f);
            mixers.SetInputWeight(i, 1, source ? 0.0f : 1.0f);
            autoWeight = source ? 1.0f - w : w;
        }
    }
}
// The controller playable fills all of these before its first evaluation.
bool HasFrameRecords(const StateMachineInput& input, const StateMachineOutput& output, const StateMachineWorkspace& workspace)
{
    return output.m_StateMixers != nullptr && workspace.m_ValuesConstant != nullptr && input.m_Values != nullptr && input.m_GotoState != nullptr &&
        input.m_MotionSetWeights != nullptr;
}
} // namespace

StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator)
{
    StateMachineOutput* output = NewRuntimeRecord<StateMachineOutput>(&allocator);
    if (output != nullptr)
        output->m_CurrentStateMessages = output->m_NextStateMessages = output->m_InterruptedStateMessages = kNoStateMachineMessage;
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator)
{
    DeleteRuntimeRecord(output, allocator);
}

uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        for (uint32_t i = 0; i < constant.m_SynchronizedLayerCount; ++i)
        {
            if (const BlendTreeConstant* tree = GetStateBlendTree(state, i))
                largest = std::max(largest, GetBlendTreeLeafCount(*tree));
        }
    }
    return largest;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
{
    StateMachineWorkspace* workspace = NewRuntimeRecord<StateMachineWorkspace>(&allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_LeafCapacity = leafCapacity;
    workspace->m_BlendTreeWorkspaces = CreateBlendTreeWorkspaceSet(constant.m_SynchronizedLayerCount, LargestNodeCount(constant), leafCapacity, allocator);
    if (workspace->m_BlendTreeWorkspaces == nullptr)
    {
        DeleteRuntimeRecord(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->m_BlendTreeWorkspaces, allocator);
    DeleteRuntimeRecord(workspace, allocator);
}

void PrimeStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace)
{
    if (constant.m_StateConstantCount == 0 || !HasFrameRecords(input, output, workspace))
        return;
    SetupStateMixers(constant, input, output, memory, kCurrentStateSlot);
    EvaluateState(constant, input, output, memory, workspace, kCurrentStateSlot, StateStart::kPrime);
    SetAutoWeightsFromCurrentState(output, memory);
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace)
{
    if (!HasFrameRecords(input, output, workspace))
        return;
    output.m_Interrupted = false;
    if (constant.m_StateConstantCount == 0)
    {
        for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
            memory.m_SynchronizedLayerAutoWeightArray[i] = 0.0f;
        return;
    }
    output.m_TransitionCompleted = false;
    output.m_CurrentStateMessages = output.m_NextStateMessages = output.m_InterruptedStateMessages = kNoStateMachineMessage;
    StateMachineMixerOps& mixers = *output.m_StateMixers;
    if (memory.m_SwapMixersPending)
        CommitStateMixers(output, memory);
    const bool sourceEmpty = MotionSetCount(memory) == 0 || CountWeightedMixerInputs(output, memory, 0, kCurrentStateSlot) == 0;
    if (sourceEmpty || (memory.m_RestoredFromPlayback && !memory.m_SourcePoseFrozen))
        SetupStateMixers(constant, input, output, memory, kCurrentStateSlot);
    for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
    {
        mixers.SetInputWeight(i, 0, 1.0f);
        mixers.SetInputWeight(i, 1, 0.0f);
    }

    const bool wasInTransition = memory.m_TransitionActive;
    const float previousCurrentTime = memory.m_CurrentStatePreviousTime;
    if (memory.m_SourcePoseFrozen)
    {
        // A frozen pose does not advance; its duration is the one it had as a destination.
        const float speed = GetStateSpeed(StateOf(constant, memory.m_CurrentStateIndex), input, workspace, memory, kCurrentStateSlot);
        memory.m_CurrentStateDuration = DurationAtSpeed(memory.m_NextStateBaseDuration, speed);
        output.m_CurrentStateMessages = kStateUpdateMessages;
    }
    else
    {
        EvaluateState(constant, input, output, memory, workspace, kCurrentStateSlot, StateStart::kContinue);
    }
    if (IsGraphInvalidated(input))
        return;
    if (wasInTransition)
    {
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    SetAutoWeightsFromCurrentState(output, memory);

    bool newTransition = false;
    const GotoStateInfo& request = *input.m_GotoState;
    const int32_t gotoState = memory.m_StartRequestPending ? FindStateIndex(constant, request.m_StateID) : -1;
    if (gotoState >= 0)
    {
        newTransition = true;
        memory.m_StartRequestPending = false;
        memory.m_TransitionActive = memory.m_GotoTransitionActive = true;
        memory.m_NextStateIndex = uint32_t(gotoState);
        memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionDuration = request.m_TransitionDuration;
        memory.m_TransitionTime = request.m_TransitionTime;
        memory.m_TransitionFixedDuration = request.m_FixedTime;
        memory.m_TransitionOffset = memory.m_NextStatePreviousTime = request.m_NormalizedTime;
        memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
        output.m_Interrupted = wasInTransition;
        output.m_NextStateMessages = kStateEnterMessages;
    }
    if (input.m_BehaviourSender == nullptr)
        return;

    const TransitionConstant* active = wasInTransition ? GetActiveTransition(constant, memory) : nullptr;
    PassResult passes = {false, false, 0.0f};
    if (!newTransition && !memory.m_GotoTransitionActive)
    {
        passes = TryTransitions(constant, input, output, memory, workspace, active, wasInTransition, previousCurrentTime);
        if (passes.m_Invalidated)
            return;
        newTransition = passes.m_Fired;
    }

    if (output.m_Interrupted)
    {
        output.m_InterruptedStateMessages = kStateExitMessages;
        if (!memory.m_SourcePoseFrozen)
        {
            for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
                mixers.FreezeSource(i, output.m_IKOnFeet, CountWeightedMixerInputs(output, memory, i, kCurrentStateSlot) == 0);
            memory.m_SourcePoseFrozen = true;
        }
        for (uint32_t i = 0; i < MotionSetCount(memory); ++i)
            mixers.MarkFrozenSlot(i);
    }
    if (!memory.m_TransitionActive)
        return;

    if (newTransition || memory.m_RestoredFromPlayback)
        SetupStateMixers(constant, input, output, memory, kNextStateSlot);
    const bool fixed = memory.m_TransitionFixedDuration || (active != nullptr && active->m_HasFixedDuration);
    const float cycle = memory.m_CurrentStateDuration;
    // Measured in seconds when fixed, else in cycles of the source (none at zero speed).
    const float advance = passes.m_Fired ? 0.0f : input.m_DeltaTime * input.m_SpeedScale / (fixed || cycle == 0.0f ? 1.0f : cycle);
    // A source playing backwards crosses its exit time downwards: its overshoot is negative, yet
    // time has passed since the crossing all the same.
    const float carry = std::fabs(passes.m_Overshoot) * (fixed && !std::isinf(cycle) ? cycle : 1.0f);
    memory.m_TransitionTime += memory.m_TransitionDuration == 0.0f ? 1.0f : (advance + carry) / memory.m_TransitionDuration;
    EvaluateState(constant, input, output, memory, workspace, kNextStateSlot,
        newTransition && memory.m_GotoTransitionActive ? StateStart::kGoto : StateStart::kContinue);
    BlendTransition(output, memory);
    if (memory.m_TransitionTime >= 1.0f)
        CompleteTransition(output, memory);
}
} // namespace sorvel
