// What modules learn and mark about a script class when the scripting layer caches it
// (GlobalCallbacks::afterScriptClassCached passes it): the animation module sets the two flags.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptClassInfo
{
    ScriptingClassPtr klass = nullptr;
    uint8_t isStateMachineBehaviour = 0;
    uint8_t isSharedBetweenAnimators = 0;
};
