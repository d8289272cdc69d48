// The state machine's run-time records: a machine's memory (its current, next, exit and
// interrupted states, the transition in progress and their times), kept between frames and
// snapshotted with CopyBlob, and the per-layer start request the controller fills. Created from the
// machine's constant through a RuntimeBaseAllocator.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"

namespace sorvel
{
// 120 bytes in memory and in blobs (every flag one byte).
struct StateMachineMemory
{
    uint32_t m_SynchronizedLayerCount;
    // Per motion set: how much of that layer's pose the current states supply.
    OffsetPtr<float> m_SynchronizedLayerAutoWeightArray;
    uint32_t m_CurrentStateIndex;
    uint32_t m_NextStateIndex;
    uint32_t m_ExitStateIndex;
    uint32_t m_InterruptedStateIndex;
    // -1: none (or started by a goto); the source -1 is the any-state list.
    int32_t m_TransitionIndex;
    int32_t m_TransitionSourceStateIndex;
    // 1, with 2 added past an entry selector and 4 past an exit selector.
    uint32_t m_TransitionType;
    float m_CurrentStatePreviousTime;
    float m_NextStatePreviousTime;
    float m_InterruptedStatePreviousTime;
    float m_ExitStatePreviousTime;
    float m_CurrentStateDuration;
    float m_NextStateDuration;
    float m_NextStateBaseDuration;
    float m_ExitStateDuration;
    float m_InterruptedStateDuration;
    float m_CurrentStateSpeedModifier;
    float m_NextStateSpeedModifier;
    float m_ExitStateSpeedModifier;
    float m_InterruptedStateSpeedModifier;
    float m_TransitionStartTime;
    float m_TransitionTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
    bool m_SourcePoseFrozen;
    bool m_TransitionActive;
    bool m_GotoTransitionActive;
    bool m_StartRequestPending;
    bool m_TransitionFixedDuration;
    bool m_SwapMixersPending;
    bool m_RestoredFromPlayback;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_SynchronizedLayerCount, m_SynchronizedLayerAutoWeightArray);
        TRANSFER(m_CurrentStateIndex);
        TRANSFER(m_NextStateIndex);
        TRANSFER(m_ExitStateIndex);
        TRANSFER(m_InterruptedStateIndex);
        TRANSFER(m_TransitionIndex);
        TRANSFER(m_TransitionSourceStateIndex);
        TRANSFER(m_TransitionType);
        TRANSFER(m_CurrentStatePreviousTime);
        TRANSFER(m_NextStatePreviousTime);
        TRANSFER(m_InterruptedStatePreviousTime);
        TRANSFER(m_ExitStatePreviousTime);
        TRANSFER(m_CurrentStateDuration);
        TRANSFER(m_NextStateDuration);
        TRANSFER(m_NextStateBaseDuration);
        TRANSFER(m_ExitStateDuration);
        TRANSFER(m_InterruptedStateDuration);
        TRANSFER(m_CurrentStateSpeedModifier);
        TRANSFER(m_NextStateSpeedModifier);
        TRANSFER(m_ExitStateSpeedModifier);
        TRANSFER(m_InterruptedStateSpeedModifier);
        TRANSFER(m_TransitionStartTime);
        TRANSFER(m_TransitionTime);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_SourcePoseFrozen);
        TRANSFER(m_TransitionActive);
        TRANSFER(m_GotoTransitionActive);
        TRANSFER(m_StartRequestPending);
        TRANSFER(m_TransitionFixedDuration);
        TRANSFER(m_SwapMixersPending);
        TRANSFER(m_RestoredFromPlayback);
    }
};

// A layer's start request: the state to start (0 marks the start of a transition's destination),
// where in it, and the cross-fade into it.
struct GotoStateInfo
{
    uint32_t m_StateID;
    float m_NormalizedTime;
    float m_TimeOffset;
    float m_TransitionDuration;
    float m_TransitionTime;
    bool m_FixedTime;
};

// The state-machine behaviour messages a frame asks for, as a mask; kNoStateMachineMessage is what
// every mask holds when a frame begins.
enum StateMachineMessage : uint32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
    kNoStateMachineMessage = 128,
};
constexpr uint32_t kStateEnterMessages = kOnStateEnter | kOnStateMove | kOnStateIK;
constexpr uint32_t kStateExitMessages = kOnStateExit | kOnStateMove | kOnStateIK;
constexpr uint32_t kStateUpdateMessages = kOnStateUpdate | kOnStateMove | kOnStateIK;

// The controller playable's side the state machines talk to: behaviour scripts run from inside a
// frame may destroy what is being evaluated, so the frame asks for validity after every message.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    virtual bool IsValid() const = 0;
    // kOnStateMachineEnter or kOnStateMachineExit for a sub-state machine's full path id.
    virtual void SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex) = 0;
};

struct MotionSetTable;
struct BlendTreeWorkspaceSet;
class StateMachineMixerOps;

// Built by the controller playable for every state machine every frame.
struct StateMachineInput
{
    float m_DeltaTime;
    const MotionSetTable* m_ClipTable;
    float m_SpeedScale;
    ValueArray* m_Values;
    // One per motion set.
    const float* m_MotionSetWeights;
    GotoStateInfo* m_GotoState;
    int32_t m_FirstEval;
    // Null only in tests of the frame without transitions.
    IStateMachineBehaviourSender* m_BehaviourSender;
    int32_t m_LayerIndex;
};

struct StateMachineOutput
{
    uint32_t m_CurrentStateMessages;
    uint32_t m_NextStateMessages;
    uint32_t m_InterruptedStateMessages;
    StateMachineMixerOps* m_StateMixers;
    bool m_IKOnFeet;
    bool m_ExtraInputActive;
    bool m_Interrupted;
    bool m_TransitionCompleted;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* m_BlendTreeWorkspaces;
    // Set by the controller playable: the layout of the input's values, and one reset entry per
    // bool value, shared by every state machine of the controller.
    const ValueArrayConstant* m_ValuesConstant;
    bool* m_TriggerResetMask;
    uint32_t m_LeafCapacity;
};

// Playing on m_DefaultState at time 0: next, exit and interrupted 0, no transition (-1, -1, type
// 1), every time and flag cleared, one zero auto weight per motion set (none for 0). Null when
// the allocator gives nothing.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator);
// Null is ignored.
void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);

// Position of the first value whose m_ID is id, or -1. A linear scan: parameter tables are short.
int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id);
// The float (or bool) parameter named by id; false for id 0, a missing id, another kind or an
// index outside its array, leaving value untouched.
bool ReadFloatValue(const ValueArrayConstant& constant, const ValueArray& values, uint32_t id, float& value);
bool ReadBoolValue(const ValueArrayConstant& constant, const ValueArray& values, uint32_t id, bool& value);
// The lowest state index whose full path, path or name id is id, or -1.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The state's motion for a motion set, or null when it has none there.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
// The transition in progress, or null when none was started from a list (idle or a goto).
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
// True when the input has a sender and the sender no longer holds a valid graph.
bool IsGraphInvalidated(const StateMachineInput& input);

// Masks at kNoStateMachineMessage, flags false, no mixers yet. Null when the allocator gives nothing.
StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator);
// One blend tree workspace per motion set, sized to the machine's largest tree and to leafCapacity
// leaves; the values constant and reset mask are left for the controller playable.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator);
// The largest leaf count over the machine's states and motion sets.
uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant);

// One frame of the machine: advances the current state, serves a pending goto, tries the
// transitions the interruption rules allow, advances, interrupts and completes the transition in
// progress, and drives the output's mixers, auto weights and message masks. Needs the output's
// mixers and the workspace's values constant.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace);
// Once when the controller's graph is built: the current state's mixers, one evaluation of it, and
// the auto weights it gives. No transition is considered.
void PrimeStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
    StateMachineWorkspace& workspace);
} // namespace sorvel
