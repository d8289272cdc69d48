// The bounds of what a game object draws, in its Transform's local space, for components that
// size themselves from it (colliders after AddComponent).
#pragma once
#include "Runtime/Geometry/AABB.h"

class GameObject;

// The game object's renderer's world bounds brought into its Transform's space. False, leaving
// the bounds, without a renderer or a transform, or when the renderer draws nothing (zero size).
bool GetRendererLocalBounds(const GameObject& gameObject, AABB& bounds);
