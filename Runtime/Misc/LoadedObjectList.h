// The objects one scene load produced, as the scene loader hands them to the hooks that run
// after a scene's objects are loaded and before they are awakened (the load context of that
// global callback list points at one).
#pragma once
#include "Runtime/Containers/DynamicArray.h"

class Object;

typedef dynamic_array<Object*> LoadedObjectList;

// Builds the hierarchy storage of every loaded Transform that has none yet (the whole tree of its
// root at once), so that hooks running before the objects are awakened can query transforms.
void BuildLoadedTransformHierarchies(const LoadedObjectList& loadedObjects);
