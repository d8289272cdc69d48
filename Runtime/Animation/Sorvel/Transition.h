// Whether a transition fires this frame: its exit time against the source's step in normalized
// time, then its conditions on the controller's parameters, and the triggers a fired transition
// consumes.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"

namespace sorvel
{
// The source's step for one transition list.
struct TransitionTimeInput
{
    const ValueArray* m_Values;
    // Normalized time of the source now and one frame earlier.
    float m_CurrentTime;
    float m_PreviousTime;
    // The source's speed modifier; zero or more counts as forward.
    float m_Direction;
};

struct TransitionTestResult
{
    bool m_Fire;
    // Normalized; 0 unless the exit time was crossed (also when the conditions then refuse).
    float m_Overshoot;
};

// False when the parameter is missing, its index lies outside its array, or the mode does not
// apply to its type. Integers compare as floats.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant& valuesConstant, const ValueArray& values);
// Every condition in order, stopping at the first false one; true for an empty list.
bool EvaluateConditions(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant& valuesConstant,
    const ValueArray& values);
TransitionTestResult EvaluateTransition(const TransitionConstant& transition, const TransitionTimeInput& time, const ValueArrayConstant& valuesConstant);
bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant& valuesConstant, const ValueArray& values);
// Sets the reset entry (one per bool value) of every trigger an If condition tests; the values
// themselves stay, so later state machines of the same evaluation still see the trigger set.
void MarkConsumedTriggers(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant& valuesConstant,
    bool* triggerResetMask, uint32_t maskCount);

// The state a destination value leads to, following entry and exit selectors (each sends its
// message and marks m_TransitionType) within this call. -1, a selector none of whose transitions
// holds, an invalidated graph, an unknown selector and a chain longer than the selector count all
// lead to state 0.
uint32_t ResolveDestinationState(uint32_t destination, const StateMachineConstant& constant, const StateMachineInput& input,
    StateMachineMemory& memory, StateMachineWorkspace& workspace);

struct TransitionListResult
{
    // A transition fired and was started.
    bool m_Started;
    // Of the last entry tried (see the frame's carry).
    float m_Overshoot;
};

// Tries the first tryCount entries in order; the first that fires and is not a refused
// self-transition is started: memory, the layer's start request and the destination's messages.
// sourceIndex is recorded as the transition's source (-1 for the any-state list). Not started when
// the graph became invalid while resolving the destination.
TransitionListResult EvaluateTransitionList(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t tryCount,
    const TransitionTimeInput& time, int32_t sourceIndex, const StateMachineConstant& constant, const StateMachineInput& input,
    StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
} // namespace sorvel
