// The player core's share of the frame: the native callbacks of the 45 player-loop systems that
// run time, input, behaviours, delayed calls, loading, main-thread jobs, uploads, rendering,
// present, end-of-frame callbacks and memory maintenance, and the before-render hook.
#pragma once

// Fills those systems' slots of the player-loop callback table (Runtime/Misc/PlayerLoop.h) and
// the before-render hook; run once at the end of engine initialisation. Filling again changes
// nothing.
void RegisterPlayerCoreCallbacks();

// Implemented by the platform layer (PlatformDependent/): delivers the platform events raised
// between frames ("EarlyUpdate/DeliverIosPlatformEvents").
void DeliverIosPlatformEvents();
