// The delayed-call passes that engine code below the scripting bridge runs. The delayed-call
// manager is the scripting bridge's (Runtime/Mono/DelayedCallUtility.h), which defines this.
#pragma once
#include <cstdint>

// One pass of the delayed-call manager over the due calls whose mode shares a bit with mask;
// nothing when the manager does not exist.
void RunDelayedCallPass(int32_t mask);
