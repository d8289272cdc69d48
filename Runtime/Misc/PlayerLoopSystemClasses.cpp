#include "Runtime/Misc/PlayerLoopSystemClasses.h"
#include "Runtime/Misc/PlayerLoopCoreClasses.h"

void FillPlayerLoopSystemClasses(PlayerLoopSystemClasses& array, const PlayerLoopCoreClasses& table)
{
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        array.systems[system] = table.classes[GetPlayerLoopCoreClassEntryOfSystem(system)];
}
