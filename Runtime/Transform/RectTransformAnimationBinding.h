// Lets animation clips drive a rect transform's float fields by name: the local position's z
// and the x and y of the anchors, anchored position, size delta and pivot, all written through
// the rect transform's own setters (binding type 28). Exists from the rect transform's class
// initialisation to its clean-up, and only when the animation module is present.
#pragma once
#include "Runtime/Animation/GenericPropertyBinding.h"

class RectTransformPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 28;

    static void InitializeBinding();
    static void CleanupBinding();
    // The live binding, or null.
    static RectTransformPropertyBinding* Get();

    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const override;
    AnimationBindingValueType GetBindingValueType(const GenericBinding& binding) const override;
    basic_string SerializedPropertyPathToCurveAttribute(const char*) const override { return basic_string(MemLabelIdentifier::String); }
    basic_string CurveAttributeToSerializedPath(const GenericBinding&) const override { return basic_string(MemLabelIdentifier::String); }

private:
    GenericPropertyBindingT<16> m_Properties;
};
