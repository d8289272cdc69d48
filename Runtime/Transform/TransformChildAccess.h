// The native helpers behind the scripts' Transform.GetChild, Transform.SetParent and
// Transform.IsChildOf (their internal calls are in Runtime/Transform/TransformBindings.cpp).
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Transform;

// The child at index in sibling order. Outside 0 to count - 1 it creates (does not raise) the
// script exception "Transform child out of bounds", stores it in exception and returns null;
// otherwise exception is left alone.
Transform* TransformGetChild(const Transform& transform, int32_t index, ScriptingExceptionPtr* exception);
// Re-parents; worldPositionStays keeps the world pose, otherwise the local values stay.
bool TransformSetParent(Transform& transform, Transform* newParent, bool worldPositionStays);
// True when parent is the transform itself or one of its ancestors.
bool TransformIsChildOf(const Transform& transform, const Transform& parent);
// Moves the transform to the front of its siblings; a root stays as it is.
void TransformSetAsFirstSibling(Transform& transform);
