// The shell's per-frame entry into the engine and the first-scene state it works from.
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

// One engine frame. Once the first scene is loaded: the player loop. While it loads in the
// background: its scene activation is allowed, the preload manager integrates (instead of the
// player loop), and once the load is done its reference is dropped and the player loop runs.
// Before that: the preload manager integrates.
void KestuRunFrame();
