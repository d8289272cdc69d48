// The state-machine behaviours' messages in the scripts' method tables: slots 21-27 hold
// "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK",
// "OnStateMachineEnter" and "OnStateMachineExit" with their signature checks. Registered when
// the animation module loads, removed when it unloads.
#pragma once

void RegisterStateMachineBehaviourMessages();
void UnregisterStateMachineBehaviourMessages();
