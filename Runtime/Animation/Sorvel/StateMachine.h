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

// Playing on m_DefaultState at time 0: next, exit and interrupted 0, no transition (-1, -1, type
// 1), every time and flag cleared, one zero auto weight per motion set (none for 0). Null when
// the allocator gives nothing.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator);
// Null is ignored.
void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);
} // namespace sorvel
