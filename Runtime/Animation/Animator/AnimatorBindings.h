// The animator's internal calls: the name hash of parameters and states, the controller, the
// parameters and triggers by hash or name, the parameter list, playing a state and the
// state-machine behaviours.
#pragma once

void RegisterAnimatorBindings();
