#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
RectTransformPropertyBinding* s_RectTransformBinding = nullptr;

UI::RectTransform& RectOf(Object& target)
{
    return static_cast<UI::RectTransform&>(target);
}

float GetLocalPositionZ(Object& target) { return RectOf(target).GetLocalPosition().z; }

void SetLocalPositionZ(Object& target, float value)
{
    UI::RectTransform& rect = RectOf(target);
    Vector3f position = rect.GetLocalPosition();
    if (position.z != value)
    {
        position.z = value;
        rect.SetLocalPosition(position);
    }
    constexpr int32_t kAnimatedPostLoadMode = 16;
    rect.PostLoad(kAnimatedPostLoadMode);
}

// A setter of one component of a vector, reapplying the driven values when it changed.
template<bool (UI::RectTransform::*Setter)(const Vector2f&)>
void SetAndReapply(UI::RectTransform& rect, const Vector2f& value)
{
    if ((rect.*Setter)(value))
        rect.SendReapplyDrivenProperties();
}

float GetAnchoredX(Object& t) { return RectOf(t).GetAnchoredPosition().x; }
float GetAnchoredY(Object& t) { return RectOf(t).GetAnchoredPosition().y; }
void SetAnchoredX(Object& t, float v) { SetAndReapply<&UI::RectTransform::SetAnchoredPosition>(RectOf(t), Vector2f(v, RectOf(t).GetAnchoredPosition().y)); }
void SetAnchoredY(Object& t, float v) { SetAndReapply<&UI::RectTransform::SetAnchoredPosition>(RectOf(t), Vector2f(RectOf(t).GetAnchoredPosition().x, v)); }

#define RECT_VECTOR_PROPERTY(Name, Getter, Setter)                                                                       \
    float Get##Name##X(Object& t) { return RectOf(t).Getter().x; }                                                     \
    float Get##Name##Y(Object& t) { return RectOf(t).Getter().y; }                                                     \
    void Set##Name##X(Object& t, float v) { SetAndReapply<&UI::RectTransform::Setter>(RectOf(t), Vector2f(v, RectOf(t).Getter().y)); } \
    void Set##Name##Y(Object& t, float v) { SetAndReapply<&UI::RectTransform::Setter>(RectOf(t), Vector2f(RectOf(t).Getter().x, v)); }

RECT_VECTOR_PROPERTY(AnchorMin, GetAnchorMin, SetAnchorMin)
RECT_VECTOR_PROPERTY(AnchorMax, GetAnchorMax, SetAnchorMax)
RECT_VECTOR_PROPERTY(SizeDelta, GetSizeDelta, SetSizeDelta)
RECT_VECTOR_PROPERTY(Pivot, GetPivot, SetPivot)
#undef RECT_VECTOR_PROPERTY
} // namespace

void RectTransformPropertyBinding::InitializeBinding()
{
    IAnimation* animation = GetModuleInterface<IAnimation>();
    if (animation == nullptr || s_RectTransformBinding != nullptr)
        return;
    s_RectTransformBinding = KESTU_NEW(RectTransformPropertyBinding, MemLabelIdentifier::Animation);
    GenericPropertyBindingT<16>& table = s_RectTransformBinding->m_Properties;
    table.AddProperty("m_LocalPosition.z", kAnimationBindingFloat, &GetLocalPositionZ, &SetLocalPositionZ);
    table.AddProperty("m_AnchoredPosition.x", kAnimationBindingFloat, &GetAnchoredX, &SetAnchoredX);
    table.AddProperty("m_AnchoredPosition.y", kAnimationBindingFloat, &GetAnchoredY, &SetAnchoredY);
    table.AddProperty("m_AnchorMin.x", kAnimationBindingFloat, &GetAnchorMinX, &SetAnchorMinX);
    table.AddProperty("m_AnchorMin.y", kAnimationBindingFloat, &GetAnchorMinY, &SetAnchorMinY);
    table.AddProperty("m_AnchorMax.x", kAnimationBindingFloat, &GetAnchorMaxX, &SetAnchorMaxX);
    table.AddProperty("m_AnchorMax.y", kAnimationBindingFloat, &GetAnchorMaxY, &SetAnchorMaxY);
    table.AddProperty("m_SizeDelta.x", kAnimationBindingFloat, &GetSizeDeltaX, &SetSizeDeltaX);
    table.AddProperty("m_SizeDelta.y", kAnimationBindingFloat, &GetSizeDeltaY, &SetSizeDeltaY);
    table.AddProperty("m_Pivot.x", kAnimationBindingFloat, &GetPivotX, &SetPivotX);
    table.AddProperty("m_Pivot.y", kAnimationBindingFloat, &GetPivotY, &SetPivotY);
    animation->RegisterCustomBinding(TypeOf<UI::RectTransform>(), kBindingType, s_RectTransformBinding);
}

void RectTransformPropertyBinding::CleanupBinding()
{
    if (s_RectTransformBinding == nullptr)
        return;
    if (IAnimation* animation = GetModuleInterface<IAnimation>())
        animation->RegisterCustomBinding(TypeOf<UI::RectTransform>(), kBindingType, nullptr);
    KESTU_DELETE(s_RectTransformBinding, MemLabelIdentifier::Animation);
    s_RectTransformBinding = nullptr;
}

RectTransformPropertyBinding* RectTransformPropertyBinding::Get()
{
    return s_RectTransformBinding;
}

float RectTransformPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    return bind.targetObject != nullptr ? m_Properties.GetFloatValue(bind.propertyIndex, *bind.targetObject) : 0.0f;
}

void RectTransformPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    if (bind.targetObject != nullptr)
        m_Properties.SetFloatValue(bind.propertyIndex, *bind.targetObject, value);
}

bool RectTransformPropertyBinding::GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const
{
    return m_Properties.GenerateBinding(attribute, objectReferenceCurve, outBinding);
}

AnimationBindingValueType RectTransformPropertyBinding::GetBindingValueType(const GenericBinding& binding) const
{
    return m_Properties.GetValueType(binding);
}
