// The engine's low-level networking transport as far as this engine has it: its static hooks.
// Nothing creates the transport manager (no script interface starts it), so no transport runs
// and "PreLateUpdate/DwexUpdate" stays empty. What runs is the random state made at start-up
// (static initialisation, order -5000; label Dwex) and the shutdown, which finds no manager.
#pragma once
#include <cstdint>

class Rand;

// The next output of the transport's xorshift state, which seeded each connection's initial
// value.
uint32_t DwexRandomNext();
// The state; null outside the span between its creation and its clean-up.
Rand* GetDwexRandomState();
// The state's initialise and clean-up callbacks: made and filled from the global random seed
// routine, and freed.
void CreateDwexRandomState();
void DestroyDwexRandomState();
// The engine clean-up of the transport: without a transport manager it returns at once.
void ShutdownDwexTransport();
bool HasDwexTransportManager();
