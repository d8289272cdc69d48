// The trigger module's settings: particles tested against up to six colliders, killed or
// reported when inside, outside, entering or leaving them, with the particle radius scaled by
// radiusScale. So far the data the property bindings read and write; the stored form and the
// kernels belong to the module kernels.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class TriggerModule : public ParticleSystemModule
{
public:
    explicit TriggerModule(MemLabelId label);
    static const char* GetTypeString() { return "TriggerModule"; }
    // Disabled; radius scale 1.
    void Reset() override;

    float radiusScale; // >= 0.0001
};

class TriggerModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
