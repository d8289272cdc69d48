// The velocity-over-lifetime module's settings: linear (x, y, z), orbital and orbital-offset
// velocities, a radial velocity and a speed modifier, each a curve over the particle's
// normalised age, given in local or world space. The kernels belong to the module kernels.
//
// Stored as "VelocityModule" version 1: the base part, the eleven curves "x", "y", "z",
// "orbitalX", "orbitalY", "orbitalZ", "orbitalOffsetX", "orbitalOffsetY", "orbitalOffsetZ",
// "radial", "speedModifier", then "inWorldSpace" and an align.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class VelocityModule : public ParticleSystemModule
{
public:
    explicit VelocityModule(MemLabelId label);

    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // A speed modifier other than the constant 1 needs the particles' speed-modifier stream.
    bool NeedsSpeedModifierStream() const;

    MinMaxCurve x, y, z;
    MinMaxCurve orbitalX, orbitalY, orbitalZ;
    MinMaxCurve orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ;
    MinMaxCurve radial;
    MinMaxCurve speedModifier;
    bool inWorldSpace;
};

class VelocityModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
