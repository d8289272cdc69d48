// The player core's share of the frame: the native callbacks of the player-loop systems that
// run the time manager, input, behaviours, delayed calls, loading, main-thread jobs, uploads,
// end-of-frame callbacks and memory maintenance.
#pragma once

// Fills those systems' slots of the player-loop callback table (Runtime/Misc/PlayerLoop.h);
// run once at the end of engine initialisation. Filling again changes nothing.
void RegisterPlayerCoreCallbacks();
