// How animation clips reach renderers: swapping materials from object-reference curves
// ("m_Materials.Array.data[i]", binding type 21), shader properties through the renderer's own
// property block ("material.<name>" for a float, "material.<name>.<c>" for one component of a
// colour (r g b a) or vector (x y z w), type 22), and two plain properties, "m_ReceiveShadows"
// and "m_SortingOrder" (type 26). Made by the renderer's class initialisation when the animation
// module is present, freed by its clean-up. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"

class RendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 21;

    float ReadFloat(const CurveTarget&) const override { return 0.0f; }
    void WriteFloat(const CurveTarget&, float) const override {}
    // Only slots below the material count are written or read (0 outside).
    void WriteObjectReference(const CurveTarget& target, int32_t instanceID) const override;
    int32_t ReadObjectReference(const CurveTarget& target) const override;
    // Object-reference curves on "m_Materials.Array.data[<index>]"; -1 is refused.
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const override;
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 22;
    // The bound value: bits 0-27 the property's name hash (parsed) or its ID (bound), 28-29 the
    // component, 30-31 the kind.
    enum Kind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloat = 2,
    };
    static uint32_t GetKind(uint32_t value) { return value >> 30; }
    static uint32_t GetComponent(uint32_t value) { return (value >> 28) & 3; }

    // The block's value, else the first material that has the property, else 0.
    float ReadFloat(const CurveTarget& target) const override;
    // Into the renderer's property block, made on first use.
    void WriteFloat(const CurveTarget& target, float value) const override;
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // Resolves the name hash to the property's ID; an unknown name binds ID -1 (matches nothing).
    const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const override;
};

// Registers (removes) the three bindings for the renderer class.
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
// The live bindings, or null.
RendererAnimationBinding* GetRendererAnimationBinding();
RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding();
GenericPropertyBinding<16>* GetRendererPropertyBinding();
