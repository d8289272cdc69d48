#include "Runtime/Transform/TransformChildAccess.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

Transform* TransformGetChild(const Transform& transform, int32_t index, ScriptingExceptionPtr* exception)
{
    if (index >= 0 && index < transform.GetChildrenCount())
        return &transform.GetChild(index);
    *exception = CreateKestuException("Transform child out of bounds");
    return nullptr;
}

bool TransformSetParent(Transform& transform, Transform* newParent, bool worldPositionStays)
{
    return transform.SetParent(newParent, worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalValuesStay);
}

bool TransformIsChildOf(const Transform& transform, const Transform& parent)
{
    return transform.IsChildOf(parent);
}

void TransformSetAsFirstSibling(Transform& transform)
{
    transform.SetSiblingIndex(0);
}
