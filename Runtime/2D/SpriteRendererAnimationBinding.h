// Lets animation clips swap the sprite a sprite renderer shows: the object-reference curve
// "m_Sprite" (binding type 23). Exists from the sprite renderer class's initialisation to its
// clean-up, and only when the animation module is present.
#pragma once
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"

class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 23;

    static void InitializeBinding();
    static void CleanupBinding();
    // The live binding, or null.
    static SpriteRendererAnimationBinding* Get();

    float ReadFloat(const CurveTarget&) const override { return 0.0f; }
    void WriteFloat(const CurveTarget&, float) const override {}
    // Sets the bound renderer's sprite; an ID that names no sprite clears it.
    void WriteObjectReference(const CurveTarget& target, int32_t instanceID) const override;
    // The instance ID of the bound renderer's sprite reference.
    int32_t ReadObjectReference(const CurveTarget& target) const override;
    // Only "m_Sprite" on object-reference curves (attribute index 0).
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The sprite class for a sprite renderer.
    const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const override;
};
