// The engine core's start without graphics and its clean-up (the player's start-up stages call
// them). This version runs the module registration and the player core's loop systems.
#pragma once

// Registers every engine module once and runs the module-load list, then fills the player
// core's player-loop systems. Always true.
bool InitializeEngineNoGraphics();
// Runs the module-unload list (registering the modules first when start-up never did).
void CleanupEngine();
