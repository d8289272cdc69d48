// The player loop's part of the core scripting-class table: the managed class of each phase and
// of each system of "KestuEngine.Experimental.PlayerLoop" in "KestuEngine.CoreModule.dll". The
// table keeps its own order, alphabetical by phase name and then by system name (a phase's own
// class first); FillPlayerLoopSystemClasses puts the systems into run order.
#pragma once
#include <cstdint>
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Scripting/ScriptingTypes.h"

constexpr int32_t kPlayerLoopCoreClassCount = kPlayerLoopPhaseCount + kPlayerLoopSystemCount;

struct PlayerLoopCoreClasses
{
    ScriptingClassPtr classes[kPlayerLoopCoreClassCount];
};

struct PlayerLoopCoreClassName
{
    const char* phase;
    const char* system;   // "" for a phase's own class
    const char* typeName; // "EarlyUpdate/AIUpdate", or the phase name
};

// Entry index of the table.
const PlayerLoopCoreClassName& GetPlayerLoopCoreClassName(int32_t entry);
// The entry that holds the class of a system (by run-order index) or of a phase.
int32_t GetPlayerLoopCoreClassEntryOfSystem(int32_t systemIndex);
int32_t GetPlayerLoopCoreClassEntryOfPhase(PlayerLoopPhase phase);

// Takes every class from the core scripting-class table's slot of that namespace and nested
// name (null when the module lacks it: the table's build reports that). A name the table has no
// slot for is reported as "Unable to find type [%s]%s.%s" (assembly, namespace, name), left null.
void LookUpPlayerLoopCoreClasses(PlayerLoopCoreClasses& table);
