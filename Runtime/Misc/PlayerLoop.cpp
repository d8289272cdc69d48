#include "Runtime/Misc/PlayerLoop.h"

PlayerLoopCallback g_PlayerLoopCallbacks[kPlayerLoopSystemCount];
