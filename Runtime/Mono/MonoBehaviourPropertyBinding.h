// Lets animation clips drive whether a script behaviour is enabled: the float curve "m_Enabled"
// (binding type 24). Exists from the behaviour class's initialisation to its clean-up, and only
// when the animation module is present.
#pragma once
#include "Runtime/Animation/GenericPropertyBinding.h"

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 24;

    static void InitializeBinding();
    static void CleanupBinding();
    // The live binding, or null.
    static MonoBehaviourPropertyBinding* Get();

    // 1 when the bound behaviour is enabled, else 0.
    float GetFloatValue(const BoundCurve& bind) const override;
    // Enabled when the value lies outside [-0.001, 0.001].
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const override;
    AnimationBindingValueType GetBindingValueType(const GenericBinding&) const override { return kAnimationBindingFloat; }
    basic_string SerializedPropertyPathToCurveAttribute(const char*) const override { return basic_string(MemLabelIdentifier::String); }
    basic_string CurveAttributeToSerializedPath(const GenericBinding&) const override { return basic_string(MemLabelIdentifier::String); }
};
