// The bounds of what a renderer draws in its render transform's space, for components that size
// themselves from it (the 2D colliders at reset), and its world bounds for callers that may have
// no renderer.
#pragma once
#include "Runtime/Geometry/AABB.h"

class GameObject;
class Renderer;

// The renderer's local bounds placed by its world matrix and brought into its render
// transform's space: its local bounds for a renderer placed by its own transform, its bounds in
// the batch root's space for a statically batched one. False and the zero box without a
// renderer or when the local bounds have zero extent. A singular render transform gives NaN
// values: callers test sizes as !(x > 0).
bool GetRendererLocalBounds(Renderer* renderer, AABB& bounds);
// The same for the game object's first Renderer component.
bool GetGameObjectRendererLocalBounds(const GameObject& gameObject, AABB& bounds);
// The renderer's world bounds, or the zero box without a renderer.
AABB GetRendererWorldBoundsOrEmpty(Renderer* renderer);
