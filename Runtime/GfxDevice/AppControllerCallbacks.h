// The application shell's callbacks into its controller that the graphics layer and the frame
// rate setter call: graphics ready, present and frame-rate change. The engine declares them
// here; the platform layer implements them by messaging the application delegate. Main thread.
#pragma once
#include <cstdint>

// The frame statistics record the device fills before it presents; the shell only passes it on.
struct KestuFrameStats
{
    uint64_t counters64a[9];
    int32_t counters32a[2];
    uint64_t counter64b;
    int32_t counters32b[3];
    uint64_t counter64c;
    int32_t counters32c[8];
};

// callbackGfxInited: the engine's graphics device exists.
void AppControllerGfxInited();
// callbackPresent: with the frame's statistics.
void AppControllerPresent(const KestuFrameStats* stats);
// callbackFramerateChange: with frames per second, or -1 (the player's target).
void AppControllerFramerateChange(int32_t framesPerSecond);
// After the engine shut down on a script's quit request: the application's quit block when one
// is set (none is in this system), else the process exits with status 0.
void AppControllerQuit();
