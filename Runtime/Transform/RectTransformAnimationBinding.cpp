#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
RectTransformPropertyBinding* s_RectTransformBinding = nullptr;

UI::RectTransform& RectOf(Object& target)
{
    return static_cast<UI::RectTransform&>(target);
}

float GetLocalPositionZ(Object& target, const CurveTarget&) { return RectOf(target).GetLocalPosition().z; }

void SetLocalPositionZ(Object& target, const CurveTarget&, float value)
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

float GetAnchoredX(Object& t, const CurveTarget&) { return RectOf(t).GetAnchoredPosition().x; }
float GetAnchoredY(Object& t, const CurveTarget&) { return RectOf(t).GetAnchoredPosition().y; }
void SetAnchoredX(Object& t, const CurveTarget&, float v) { SetAndReapply<&UI::RectTransform::SetAnchoredPosition>(RectOf(t), Vector2f(v, RectOf(t).GetAnchoredPosition().y)); }
void SetAnchoredY(Object& t, const CurveTarget&, float v) { SetAndReapply<&UI::RectTransform::SetAnchoredPosition>(RectOf(t), Vector2f(RectOf(t).GetAnchoredPosition().x, v)); }

#define RECT_VECTOR_PROPERTY(Name, Getter, Setter)                                                                       \
    float Get##Name##X(Object& t, const CurveTarget&) { return RectOf(t).Getter().x; }                                                     \
    float Get##Name##Y(Object& t, const CurveTarget&) { return RectOf(t).Getter().y; }                                                     \
    void Set##Name##X(Object& t, const CurveTarget&, float v) { SetAndReapply<&UI::RectTransform::Setter>(RectOf(t), Vector2f(v, RectOf(t).Getter().y)); } \
    void Set##Name##Y(Object& t, const CurveTarget&, float v) { SetAndReapply<&UI::RectTransform::Setter>(RectOf(t), Vector2f(RectOf(t).Getter().x, v)); }

RECT_VECTOR_PROPERTY(AnchorMin, GetAnchorMin, SetAnchorMin)
RECT_VECTOR_PROPERTY(AnchorMax, GetAnchorMax, SetAnchorMax)
RECT_VECTOR_PROPERTY(SizeDelta, GetSizeDelta, SetSizeDelta)
RECT_VECTOR_PROPERTY(Pivot, GetPivot, SetPivot)
#undef RECT_VECTOR_PROPERTY
} // namespace

void RectTransformPropertyBinding::InitializeBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_RectTransformBinding != nullptr)
        return;
    s_RectTransformBinding = KESTU_NEW(RectTransformPropertyBinding, MemLabelIdentifier::Animation);
    GenericPropertyBindingT<16>& table = s_RectTransformBinding->GetProperties();
    const TypeRecord* const floatType = &NonObjectTypes::Float;
    table.AddProperty("m_LocalPosition.z", floatType, &GetLocalPositionZ, &SetLocalPositionZ);
    table.AddProperty("m_AnchoredPosition.x", floatType, &GetAnchoredX, &SetAnchoredX);
    table.AddProperty("m_AnchoredPosition.y", floatType, &GetAnchoredY, &SetAnchoredY);
    table.AddProperty("m_AnchorMin.x", floatType, &GetAnchorMinX, &SetAnchorMinX);
    table.AddProperty("m_AnchorMin.y", floatType, &GetAnchorMinY, &SetAnchorMinY);
    table.AddProperty("m_AnchorMax.x", floatType, &GetAnchorMaxX, &SetAnchorMaxX);
    table.AddProperty("m_AnchorMax.y", floatType, &GetAnchorMaxY, &SetAnchorMaxY);
    table.AddProperty("m_SizeDelta.x", floatType, &GetSizeDeltaX, &SetSizeDeltaX);
    table.AddProperty("m_SizeDelta.y", floatType, &GetSizeDeltaY, &SetSizeDeltaY);
    table.AddProperty("m_Pivot.x", floatType, &GetPivotX, &SetPivotX);
    table.AddProperty("m_Pivot.y", floatType, &GetPivotY, &SetPivotY);
    animation->RegisterCustomBinding(TypeOf<UI::RectTransform>(), kBindingType, s_RectTransformBinding);
}

void RectTransformPropertyBinding::CleanupBinding()
{
    if (s_RectTransformBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(TypeOf<UI::RectTransform>(), kBindingType, nullptr);
    KESTU_DELETE(s_RectTransformBinding, MemLabelIdentifier::Animation);
    s_RectTransformBinding = nullptr;
}

RectTransformPropertyBinding* RectTransformPropertyBinding::Get()
{
    return s_RectTransformBinding;
}
