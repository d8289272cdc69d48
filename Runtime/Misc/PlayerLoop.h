// The player loop's system callback table: one slot per system, in the fixed order of
// PlayerLoopSystems.h.
#pragma once
#include "Runtime/Misc/PlayerLoopSystems.h"

typedef void (*PlayerLoopCallback)();

// The system callback table, indexed by system (PlayerLoopSystem::Index); an empty slot makes
// its system do nothing. Filled by the modules' initialisation, main thread only.
extern PlayerLoopCallback g_PlayerLoopCallbacks[kPlayerLoopSystemCount];
