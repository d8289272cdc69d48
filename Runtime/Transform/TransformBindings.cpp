// The native bodies of the transform and rect-transform internal calls, and of the search of a
// game object by hierarchy path. Values cross by pointer ("_Injected"); every instance body
// tests its receiver before it reads or writes.
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChildAccess.h"
#include "Runtime/Transform/TransformPath.h"

namespace
{
Transform& TransformReceiver(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Transform>(self);
}

void Transform_get_position_Injected(ScriptingObjectPtr self, Vector3f* result)
{
    *result = TransformReceiver(self).GetPosition();
}

void Transform_set_position_Injected(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformReceiver(self).SetPosition(*value);
}

void Transform_get_localPosition_Injected(ScriptingObjectPtr self, Vector3f* result)
{
    *result = TransformReceiver(self).GetLocalPosition();
}

void Transform_set_localPosition_Injected(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformReceiver(self).SetLocalPosition(*value);
}

void Transform_get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* result)
{
    *result = TransformReceiver(self).GetRotation();
}

void Transform_set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value)
{
    TransformReceiver(self).SetRotation(*value);
}

void Transform_get_localRotation_Injected(ScriptingObjectPtr self, Quaternionf* result)
{
    *result = TransformReceiver(self).GetLocalRotation();
}

void Transform_set_localRotation_Injected(ScriptingObjectPtr self, const Quaternionf* value)
{
    TransformReceiver(self).SetLocalRotation(*value);
}

void Transform_get_localScale_Injected(ScriptingObjectPtr self, Vector3f* result)
{
    *result = TransformReceiver(self).GetLocalScale();
}

void Transform_set_localScale_Injected(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformReceiver(self).SetLocalScale(*value);
}

void Transform_get_lossyScale_Injected(ScriptingObjectPtr self, Vector3f* result)
{
    *result = TransformReceiver(self).GetWorldScaleLossy();
}

void Transform_get_worldToLocalMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = TransformReceiver(self).GetWorldToLocalMatrix();
}

void Transform_get_localToWorldMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = TransformReceiver(self).GetLocalToWorldMatrix();
}

void Transform_SetPositionAndRotation_Injected(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation)
{
    TransformReceiver(self).SetPositionAndRotation(*position, *rotation);
}

void Transform_RotateAroundInternal_Injected(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    TransformReceiver(self).RotateAround(*axis, angle);
}

void Transform_TransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* result)
{
    *result = TransformReceiver(self).TransformDirection(*direction);
}

void Transform_TransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
{
    *result = TransformReceiver(self).TransformPoint(*point);
}

void Transform_InverseTransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
{
    *result = TransformReceiver(self).InverseTransformPoint(*point);
}

ScriptingObjectPtr Transform_GetParent(ScriptingObjectPtr self)
{
    Transform* parent = TransformReceiver(self).GetParent();
    return parent != nullptr ? GetOrCreateScriptingWrapper(parent) : nullptr;
}

void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, ScriptingBool worldPositionStays)
{
    Transform& transform = TransformReceiver(self);
    // A destroyed parent counts as none; the refusals are logged by SetParent itself.
    TransformSetParent(transform, ScriptingObjectToNative<Transform>(parent), worldPositionStays != 0);
}

ScriptingObjectPtr Transform_GetRoot(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(&TransformReceiver(self).GetRoot());
}

int32_t Transform_get_childCount(ScriptingObjectPtr self)
{
    return TransformReceiver(self).GetChildrenCount();
}

ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
{
    ScriptingExceptionPtr exception = nullptr;
    Transform* child = TransformGetChild(TransformReceiver(self), index, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return GetOrCreateScriptingWrapper(child);
}

void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
{
    TransformSetAsFirstSibling(TransformReceiver(self));
}

ScriptingBool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = TransformReceiver(self);
    Transform* ancestor = ScriptingObjectToNative<Transform>(parent);
    if (ancestor == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("parent"));
    return TransformIsChildOf(transform, *ancestor) ? 1 : 0;
}

ScriptingBool Transform_get_hasChanged(ScriptingObjectPtr self)
{
    return TransformReceiver(self).GetHasChanged() ? 1 : 0;
}

void Transform_set_hasChanged(ScriptingObjectPtr self, ScriptingBool value)
{
    TransformReceiver(self).SetHasChanged(value != 0);
}

// RectTransform

UI::RectTransform& RectTransformReceiver(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<UI::RectTransform>(self);
}

void RectTransform_get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
{
    *result = RectTransformReceiver(self).GetRect();
}

void RectTransform_get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = RectTransformReceiver(self).GetAnchorMin();
}

void RectTransform_get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = RectTransformReceiver(self).GetAnchorMax();
}

void RectTransform_get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = RectTransformReceiver(self).GetSizeDelta();
}

void RectTransform_get_pivot_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = RectTransformReceiver(self).GetPivot();
}

void RectTransform_get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    UI::RectTransform& rect = RectTransformReceiver(self);
    rect.GetRect();
    *result = rect.GetAnchoredPosition();
}

void RectTransform_set_anchorMin_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformReceiver(self).SetAnchorMin(*value);
}

void RectTransform_set_anchorMax_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformReceiver(self).SetAnchorMax(*value);
}

void RectTransform_set_anchoredPosition_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformReceiver(self).SetAnchoredPosition(*value);
}

void RectTransform_set_sizeDelta_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformReceiver(self).SetSizeDelta(*value);
}

void RectTransform_set_pivot_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformReceiver(self).SetPivot(*value);
}

// GameObject

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    ScriptingStringArgument path(name);
    Transform* transform = FindGameObjectByPath(path.c_str());
    return transform != nullptr ? GetOrCreateScriptingWrapper(transform->GetGameObjectPtr()) : nullptr;
}
}

void RegisterTransformBindings()
{
    AddCoreBinding("KestuEngine.Transform::get_position_Injected", &Transform_get_position_Injected);
    AddCoreBinding("KestuEngine.Transform::set_position_Injected", &Transform_set_position_Injected);
    AddCoreBinding("KestuEngine.Transform::get_localPosition_Injected", &Transform_get_localPosition_Injected);
    AddCoreBinding("KestuEngine.Transform::set_localPosition_Injected", &Transform_set_localPosition_Injected);
    AddCoreBinding("KestuEngine.Transform::get_rotation_Injected", &Transform_get_rotation_Injected);
    AddCoreBinding("KestuEngine.Transform::set_rotation_Injected", &Transform_set_rotation_Injected);
    AddCoreBinding("KestuEngine.Transform::get_localRotation_Injected", &Transform_get_localRotation_Injected);
    AddCoreBinding("KestuEngine.Transform::set_localRotation_Injected", &Transform_set_localRotation_Injected);
    AddCoreBinding("KestuEngine.Transform::get_localScale_Injected", &Transform_get_localScale_Injected);
    AddCoreBinding("KestuEngine.Transform::set_localScale_Injected", &Transform_set_localScale_Injected);
    AddCoreBinding("KestuEngine.Transform::get_lossyScale_Injected", &Transform_get_lossyScale_Injected);
    AddCoreBinding("KestuEngine.Transform::get_worldToLocalMatrix_Injected", &Transform_get_worldToLocalMatrix_Injected);
    AddCoreBinding("KestuEngine.Transform::get_localToWorldMatrix_Injected", &Transform_get_localToWorldMatrix_Injected);
    AddCoreBinding("KestuEngine.Transform::SetPositionAndRotation_Injected", &Transform_SetPositionAndRotation_Injected);
    AddCoreBinding("KestuEngine.Transform::RotateAroundInternal_Injected", &Transform_RotateAroundInternal_Injected);
    AddCoreBinding("KestuEngine.Transform::TransformDirection_Injected", &Transform_TransformDirection_Injected);
    AddCoreBinding("KestuEngine.Transform::TransformPoint_Injected", &Transform_TransformPoint_Injected);
    AddCoreBinding("KestuEngine.Transform::InverseTransformPoint_Injected", &Transform_InverseTransformPoint_Injected);
    AddCoreBinding("KestuEngine.Transform::GetParent", &Transform_GetParent);
    AddCoreBinding("KestuEngine.Transform::SetParent", &Transform_SetParent);
    AddCoreBinding("KestuEngine.Transform::GetRoot", &Transform_GetRoot);
    AddCoreBinding("KestuEngine.Transform::get_childCount", &Transform_get_childCount);
    AddCoreBinding("KestuEngine.Transform::GetChild", &Transform_GetChild);
    AddCoreBinding("KestuEngine.Transform::SetAsFirstSibling", &Transform_SetAsFirstSibling);
    AddCoreBinding("KestuEngine.Transform::IsChildOf", &Transform_IsChildOf);
    AddCoreBinding("KestuEngine.Transform::get_hasChanged", &Transform_get_hasChanged);
    AddCoreBinding("KestuEngine.Transform::set_hasChanged", &Transform_set_hasChanged);

    AddCoreBinding("KestuEngine.RectTransform::get_rect_Injected", &RectTransform_get_rect_Injected);
    AddCoreBinding("KestuEngine.RectTransform::get_anchorMin_Injected", &RectTransform_get_anchorMin_Injected);
    AddCoreBinding("KestuEngine.RectTransform::set_anchorMin_Injected", &RectTransform_set_anchorMin_Injected);
    AddCoreBinding("KestuEngine.RectTransform::get_anchorMax_Injected", &RectTransform_get_anchorMax_Injected);
    AddCoreBinding("KestuEngine.RectTransform::set_anchorMax_Injected", &RectTransform_set_anchorMax_Injected);
    AddCoreBinding("KestuEngine.RectTransform::get_anchoredPosition_Injected", &RectTransform_get_anchoredPosition_Injected);
    AddCoreBinding("KestuEngine.RectTransform::set_anchoredPosition_Injected", &RectTransform_set_anchoredPosition_Injected);
    AddCoreBinding("KestuEngine.RectTransform::get_sizeDelta_Injected", &RectTransform_get_sizeDelta_Injected);
    AddCoreBinding("KestuEngine.RectTransform::set_sizeDelta_Injected", &RectTransform_set_sizeDelta_Injected);
    AddCoreBinding("KestuEngine.RectTransform::get_pivot_Injected", &RectTransform_get_pivot_Injected);
    AddCoreBinding("KestuEngine.RectTransform::set_pivot_Injected", &RectTransform_set_pivot_Injected);

    AddCoreBinding("KestuEngine.GameObject::Find", &GameObject_Find);
}
