// The rotation-over-lifetime module's settings: an angular velocity over the particle's
// normalised age about z (curve), or about x, y and z with separateAxes. The kernels belong to
// the module kernels.
//
// Stored as "RotationModule" version 1: the base part, "x", "y", "curve", "separateAxes", align.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class RotationModule : public ParticleSystemModule
{
public:
    explicit RotationModule(MemLabelId label);
    static const char* GetTypeString() { return "RotationModule"; }
    // Disabled; x and y the constant 0, curve the constant pi / 4 (radians per second).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve; // z, the only axis without separateAxes
    bool separateAxes;
};

class RotationModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
