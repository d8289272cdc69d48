// Who a controller's state machines speak for when they message state-machine behaviours: the
// animator that owns the evaluation, the controller playable with its sender side, its behaviour
// instances and the description of which states they belong to. The controller playable keeps
// the fields current; the dispatch reads them again before every call, because a behaviour may
// destroy or rebuild what is being evaluated.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class AnimatorControllerPlayable;
class ScriptingArguments;
struct AnimatorStateInfo;
struct StateKey;
struct StateMachineBehaviourVectorDescription;

namespace sorvel
{
class IStateMachineBehaviourSender;
}

struct StateMachineBehaviourPlayer
{
    // The animator that owns the evaluation (0: none yet).
    int32_t m_AnimatorInstanceID = 0;
    AnimatorControllerPlayable* m_Playable = nullptr;
    sorvel::IStateMachineBehaviourSender* m_Sender = nullptr;
    const dynamic_array<int32_t>* m_BehaviourIDs = nullptr;
    const StateMachineBehaviourVectorDescription* m_Description = nullptr;
    // The controller playable's {node, version} as the director lays out a handle: the last
    // argument of the long method forms, and what validity is checked through (never the
    // pointers, which a behaviour may leave dangling).
    alignas(8) unsigned char m_PlayableHandle[16] = {};
    bool (*m_IsSenderValid)(const StateMachineBehaviourPlayer& player) = nullptr;

    // Each works on a copy of the player, so a behaviour that destroys the playable leaves the
    // dispatch its own fields. (animator, state info by address, layer); true when a behaviour
    // method ran to its end.
    bool SendStateMessage(AnimatorStateInfo& info, int32_t layerIndex, uint32_t message) const;
    // (animator, state machine path hash).
    bool SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex) const;
};

// Through m_IsSenderValid when set, else the sender itself.
bool IsBehaviourSenderValid(const StateMachineBehaviourPlayer& player);
// Calls the message's method on every live, enabled behaviour of the key's range, in list order,
// with the prepared arguments; stops when the sender turns invalid.
bool DispatchStateMachineBehaviourMessage(const StateMachineBehaviourPlayer& player, const StateKey& key, const ScriptingArguments& arguments,
    uint32_t message, bool stateMessage);
