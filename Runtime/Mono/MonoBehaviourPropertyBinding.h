// Lets animation clips drive whether a script behaviour is enabled: the float curve "m_Enabled"
// (binding type 24). Exists from the behaviour class's initialisation to its clean-up, and only
// when the animation module is present.
#pragma once
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 24;

    static void InitializeBinding();
    static void CleanupBinding();
    // The live binding, or null.
    static MonoBehaviourPropertyBinding* Get();

    // 1 when the bound behaviour is enabled, else 0.
    float ReadFloat(const CurveTarget& target) const override;
    // Enabled when the value lies outside [-0.001, 0.001].
    void WriteFloat(const CurveTarget& target, float value) const override;
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The float type for a script component.
    const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const override;
};
