// The animator's internal calls that need no animator: the name hash of parameters and states.
#pragma once

void RegisterAnimatorBindings();
