// The player's start-up stages.
#pragma once

// Stage 1, before any graphics: starts the managed runtime from "<data folder>/Managed" unless it
// runs already ("   Ravlik intialization failed" when it cannot start) and creates the managed
// attribute manager, makes the data folder the current folder, mounts the player data
// archive "data.kestu3d" of the data folder when there is one (its files are then read before
// the folder's own; a missing or unreadable archive leaves the folder alone), and requires the
// file "globalgamemanagers" ("No GlobalGameManagers file was found at %s, quitting player!").
// False when the stage fails.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);

class AsyncOperation;

// The first scene: the scene manager starts from one empty active scene, the before-first-scene
// hooks run, then LoadFirstScene.
AsyncOperation* StartFirstSceneLoad(bool asynchronous);
// Resets the time manager's clocks and loads "level0" with "sharedassets0.assets" under the
// first path of the build settings' scene list. Synchronous: loaded at once, null. Otherwise
// the pending operation, of which the caller holds one reference.
AsyncOperation* LoadFirstScene(bool asynchronous);
