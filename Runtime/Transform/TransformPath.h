// Finding transforms by a path of game-object names ("/" between names, ".." for the father, a
// leading "/" for a root), and the path of a transform below an ancestor. Every lookup answers
// null instead of reporting. Main thread only.
#pragma once
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class Transform;

// From the active game objects, the tagged list first. A name matches only when "/" or the end
// of the path follows it. With a leading "/" only roots match.
Transform* FindGameObjectByPath(const char* path);
// The step of FindGameObjectByPath for one game object.
Transform* FindGameObjectByPathAtRoot(const char* path, GameObject& gameObject, bool rootOnly);
// The names from below the ancestor (the root when null, its name included) down to the
// transform, joined by "/"; empty when the transform is the ancestor.
basic_string BuildTransformPath(const Transform& transform, const Transform* ancestor);
