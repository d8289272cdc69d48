// The world teardown before a scene replaces the loaded ones, and the housekeeping after a
// scene's objects are awake.
#pragma once

// Marks the loaded scenes as unloading, destroys every game object neither loaded from a file
// nor carrying hide-flags value 4 (roots first, then the rest), lets the scene manager drop the
// loaded scenes, invokes the after-scene-objects-destroyed hooks and prints "UnloadTime: %f ms\n".
void DestroyWorld();
// The level-loaded housekeeping of this build: forgets the once-only log messages so that they
// are reported again for the new level.
void AfterLevelLoaded();
