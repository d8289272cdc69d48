// The player's frame-rate target, whether the frame renders and the preload step's pause: the
// small player-core services that the scripting interface, the director and the preload manager
// reach from below the frame code.
#pragma once
#include <cstdint>

// The scripts' target frame rate; -1 when not set.
int32_t GetTargetFrameRate();
// Stores the rate and tells the shell (AppControllerFramerateChange), which adjusts its
// display link.
void SetTargetFrameRate(int32_t framesPerSecond);

// Whether the current frame renders: frames that run before the graphics device exists render
// nothing (PlayerRender).
bool IsRenderingFrame();
// What IsRenderingFrame asks: whether the graphics device exists. The device layer, above this
// one, installs it; false until then.
typedef bool (*RenderingFrameQuery)();
void SetRenderingFrameQuery(RenderingFrameQuery query);

// Sleeps the calling thread 0.01 seconds: the pause between the steps of a preload manager
// that completes its operations at once.
void SleepPreloadStep();
