// The force-over-lifetime module's settings: an acceleration (x, y, z curves over the particle's
// normalised age) in local or world space, its random choice made once per particle or every
// frame (randomizePerFrame, drawn from the random lanes). The kernels belong to the module
// kernels.
//
// Stored as "ForceModule" version 1: the base part, "x", "y", "z", "inWorldSpace",
// "randomizePerFrame", align.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabelId label);
    static const char* GetTypeString() { return "ForceModule"; }
    // Disabled; no force, local space, one choice per particle.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    RandomLanes random;
};

class ForceModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
