// Who a controller's state machines speak for when they message state-machine behaviours: the
// animator that owns the evaluation, the controller playable and its sender side. The messages
// reach no script yet: the dispatch answers that nothing was called.
#pragma once
#include <cstdint>

class AnimatorControllerPlayable;
class Object;

namespace sorvel
{
class IStateMachineBehaviourSender;
}

struct StateMachineBehaviourPlayer
{
    Object* m_Animator = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    sorvel::IStateMachineBehaviourSender* m_Sender = nullptr;

    // True when a behaviour method ran.
    bool SendStateMachineMessage(uint32_t, uint32_t, int32_t) const { return false; }
};
