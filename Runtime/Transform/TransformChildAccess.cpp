#include "Runtime/Transform/TransformChildAccess.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPath.h"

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

namespace
{
Transform* TransformFromWrapper(ScriptingObjectPtr wrapper)
{
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

// The calls raise their exceptions only once nothing with a destructor is alive.
ScriptingObjectPtr TransformBinding_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform* transform = TransformFromWrapper(self);
    if (transform == nullptr)
        RaiseNullReferenceExceptionEmpty();
    ScriptingExceptionPtr exception = nullptr;
    Transform* child = TransformGetChild(*transform, index, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return GetOrCreateScriptingWrapper(child);
}

void TransformBinding_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Transform* transform = TransformFromWrapper(self);
    if (transform == nullptr)
        RaiseNullReferenceExceptionEmpty();
    TransformSetParent(*transform, TransformFromWrapper(parent), worldPositionStays);
}

void TransformBinding_SetAsFirstSibling(ScriptingObjectPtr self)
{
    Transform* transform = TransformFromWrapper(self);
    if (transform == nullptr)
        RaiseNullReferenceExceptionEmpty();
    TransformSetAsFirstSibling(*transform);
}

bool TransformBinding_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform* transform = TransformFromWrapper(self);
    Transform* parentTransform = TransformFromWrapper(parent);
    if (transform == nullptr || parentTransform == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return TransformIsChildOf(*transform, *parentTransform);
}

Object* FindGameObjectForScripting(ScriptingStringPtr name)
{
    const basic_string path = ScriptingStringToUTF8(name);
    Transform* found = FindGameObjectByPath(path.c_str());
    return found != nullptr ? found->GetGameObjectPtr() : nullptr;
}

ScriptingObjectPtr GameObjectBinding_Find(ScriptingStringPtr name)
{
    if (name == nullptr)
        return nullptr;
    return GetOrCreateScriptingWrapper(FindGameObjectForScripting(name));
}
}

void RegisterTransformHierarchyBindings()
{
    ScriptingAddInternalCall("KestuEngine.Transform::GetChild", reinterpret_cast<const void*>(&TransformBinding_GetChild));
    ScriptingAddInternalCall("KestuEngine.Transform::SetParent", reinterpret_cast<const void*>(&TransformBinding_SetParent));
    ScriptingAddInternalCall("KestuEngine.Transform::SetAsFirstSibling", reinterpret_cast<const void*>(&TransformBinding_SetAsFirstSibling));
    ScriptingAddInternalCall("KestuEngine.Transform::IsChildOf", reinterpret_cast<const void*>(&TransformBinding_IsChildOf));
    ScriptingAddInternalCall("KestuEngine.GameObject::Find", reinterpret_cast<const void*>(&GameObjectBinding_Find));
}
