#include "Runtime/Animation/Sorvel/Transition.h"
#include <algorithm>
#include <cmath>

namespace sorvel
{
namespace
{
// An id of 0 names no parameter: it is never looked up, even when an entry carries it.
const ValueConstant* FindValue(const ValueArrayConstant& constant, uint32_t id)
{
    if (id == 0)
        return nullptr;
    const int32_t index = FindValueIndex(constant, id);
    return index < 0 ? nullptr : &constant.m_ValueArray[uint32_t(index)];
}

bool CrossesExitTime(float previous, float current, float exitTime, bool forward)
{
    return forward ? (previous < exitTime && exitTime <= current) : (previous > exitTime && exitTime >= current);
}

// Within a loop the exit time is tested in the loop of the previous time, then in that of the
// current time when the step crossed a loop boundary.
bool ExitTimeFires(float previous, float current, float exitTime, bool forward, float& overshoot)
{
    if (exitTime > 1.0f)
    {
        overshoot = current - exitTime;
        return CrossesExitTime(previous, current, exitTime, forward);
    }
    const float previousLoop = std::trunc(previous);
    const float currentLoop = std::trunc(current);
    overshoot = current - previousLoop - exitTime;
    if (CrossesExitTime(previous - previousLoop, current - previousLoop, exitTime, forward))
        return true;
    overshoot = current - currentLoop - exitTime;
    return currentLoop != previousLoop && CrossesExitTime(previous - currentLoop, current - currentLoop, exitTime, forward);
}
} // namespace

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant& valuesConstant, const ValueArray& values)
{
    const ValueConstant* value = FindValue(valuesConstant, condition.m_EventID);
    if (value == nullptr)
        return false;
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    switch (value->m_Type)
    {
    case kBoolValueType:
    case kTriggerValueType:
    {
        if (value->m_Index >= values.m_BoolCount)
            return false;
        const bool set = values.m_BoolValues[value->m_Index];
        if (mode == kConditionIf)
            return set;
        return mode == kConditionIfNot && value->m_Type == kBoolValueType && !set;
    }
    case kFloatValueType:
    {
        if (value->m_Index >= values.m_FloatCount)
            return false;
        const float number = values.m_FloatValues[value->m_Index];
        return (mode == kConditionGreater && number > threshold) || (mode == kConditionLess && number < threshold);
    }
    case kIntValueType:
    {
        if (value->m_Index >= values.m_IntCount)
            return false;
        const float number = float(values.m_IntValues[value->m_Index]);
        switch (mode)
        {
        case kConditionGreater: return number > threshold;
        case kConditionLess: return number < threshold;
        case kConditionEquals: return number == threshold;
        case kConditionNotEqual: return number != threshold;
        default: return false;
        }
    }
    default:
        return false;
    }
}

bool EvaluateConditions(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant& valuesConstant,
    const ValueArray& values)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!EvaluateCondition(*conditions[i], valuesConstant, values))
            return false;
    }
    return true;
}

TransitionTestResult EvaluateTransition(const TransitionConstant& transition, const TransitionTimeInput& time, const ValueArrayConstant& valuesConstant)
{
    TransitionTestResult result = {false, 0.0f};
    if (transition.m_HasExitTime)
    {
        float overshoot = 0.0f;
        if (!ExitTimeFires(time.m_PreviousTime, time.m_CurrentTime, transition.m_ExitTime, time.m_Direction >= 0.0f, overshoot))
            return result;
        result.m_Overshoot = overshoot;
    }
    else if (transition.m_ConditionConstantCount == 0)
    {
        return result;
    }
    // A crossed exit time keeps its overshoot when the conditions refuse: the frame carries the
    // overshoot of the last transition tried.
    result.m_Fire = EvaluateConditions(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, valuesConstant, *time.m_Values);
    return result;
}

bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant& valuesConstant, const ValueArray& values)
{
    return EvaluateConditions(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, valuesConstant, values);
}

void MarkConsumedTriggers(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant& valuesConstant,
    bool* triggerResetMask, uint32_t maskCount)
{
    if (triggerResetMask == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const ValueConstant* value = FindValue(valuesConstant, condition.m_EventID);
        if (value != nullptr && value->m_Type == kTriggerValueType && value->m_Index < maskCount)
            triggerResetMask[value->m_Index] = true;
    }
}

uint32_t ResolveDestinationState(uint32_t destination, const StateMachineConstant& constant, const StateMachineInput& input,
    StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const ValueArray& values = *input.m_Values;
    // A selector cycle in damaged content would otherwise never end.
    for (uint32_t step = 0; step <= constant.m_SelectorStateConstantCount; ++step)
    {
        if (destination == kNoIndex || IsGraphInvalidated(input))
            return 0;
        if (destination < kSelectorStateIdBase)
            return destination;
        const uint32_t selectorIndex = destination - kSelectorStateIdBase;
        if (selectorIndex >= constant.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[selectorIndex];
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (input.m_BehaviourSender != nullptr)
            input.m_BehaviourSender->SendStateMachineMessage(selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit, selector.m_FullPathID, input.m_LayerIndex);
        if (IsGraphInvalidated(input))
            return 0;
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t i = 0; i < selector.m_TransitionConstantCount && taken == nullptr; ++i)
        {
            const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[i];
            if (EvaluateSelectorTransition(transition, *workspace.m_ValuesConstant, values))
                taken = &transition;
        }
        if (taken == nullptr)
            return 0;
        MarkConsumedTriggers(taken->m_ConditionConstantCount, taken->m_ConditionConstantArray, *workspace.m_ValuesConstant, workspace.m_TriggerResetMask, values.m_BoolCount);
        destination = taken->m_Destination;
    }
    return 0;
}

TransitionListResult EvaluateTransitionList(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t tryCount,
    const TransitionTimeInput& time, int32_t sourceIndex, const StateMachineConstant& constant, const StateMachineInput& input,
    StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    TransitionListResult result = {false, 0.0f};
    const uint32_t last = std::min(count, tryCount);
    for (uint32_t i = 0; i < last; ++i)
    {
        const TransitionConstant& transition = *transitions[i];
        const TransitionTestResult test = EvaluateTransition(transition, time, *workspace.m_ValuesConstant);
        result.m_Overshoot = test.m_Overshoot;
        if (!test.m_Fire)
            continue;
        // The raw destination is compared: a transition into a selector is never a self-transition.
        if (transition.m_DestinationState == memory.m_CurrentStateIndex && !transition.m_CanTransitionToSelf && !memory.m_TransitionActive)
            continue;

        MarkConsumedTriggers(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, *workspace.m_ValuesConstant,
            workspace.m_TriggerResetMask, input.m_Values->m_BoolCount);
        memory.m_TransitionActive = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveDestinationState(transition.m_DestinationState, constant, input, memory, workspace);
        if (IsGraphInvalidated(input))
            return result;
        memory.m_TransitionIndex = int32_t(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : time.m_CurrentTime;
        memory.m_StartRequestPending = true;
        memory.m_TransitionFixedDuration = transition.m_HasFixedDuration;

        GotoStateInfo& request = *input.m_GotoState;
        request.m_StateID = 0;
        request.m_NormalizedTime = transition.m_TransitionOffset;
        request.m_TimeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : test.m_Overshoot * memory.m_CurrentStateDuration;
        output.m_NextStateMessages = kStateEnterMessages;
        result.m_Started = true;
        return result;
    }
    return result;
}
} // namespace sorvel
