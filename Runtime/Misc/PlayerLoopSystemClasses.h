// The managed class of every player-loop system, in run order: what scripts see the default
// loop's systems as. The builder of the default loop fills it before it builds the phases.
#pragma once
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct PlayerLoopCoreClasses;

struct PlayerLoopSystemClasses
{
    ScriptingClassPtr systems[kPlayerLoopSystemCount];
};

// Copies each system's class from the core scripting-class table (null ones included) into run
// order; changes nothing else.
void FillPlayerLoopSystemClasses(PlayerLoopSystemClasses& array, const PlayerLoopCoreClasses& table);
