// The shell's per-frame entries into the engine and the first-scene state they work from.
#pragma once

class AsyncOperation;

// Set by the first scene's start: loaded at once (synchronous load) or a pending asynchronous
// load of which this state holds one reference.
struct FirstSceneLoadState
{
    bool loaded = false;
    AsyncOperation* pending = nullptr;
};
FirstSceneLoadState& GetFirstSceneLoadState();

// One engine frame. Once the first scene is loaded: the player loop. While it loads behind the
// showing splash screen: its scene activation is allowed (the splash screen's loading timer
// starts), the preload manager integrates and the frame is only rendered and presented; the
// frame that finds the load done drops its reference, stops the loading timer and runs the
// player loop. Before the splash screen shows: the preload manager integrates and the frame is
// rendered. After any frame, the input manager's quit flags shut the engine down and hand over
// to the shell's quit (AppControllerQuit).
void KestuRunFrame();

// The per-frame input before the player loop: nothing while paused or while the splash screen
// has not finished; the first time the input state is reset; then the release of hardware keys
// held without a command for 0.5 s, the gyroscope and motion, the
// accelerometer and the touch table's frame step.
void KestuProcessInputForFrame();
// Whether the first input frame has reset the input state (tests start over with false).
bool& KestuInputResetDone();
