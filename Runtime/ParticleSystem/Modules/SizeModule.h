// The size-over-lifetime module's settings: each particle's size scaled by a curve over its
// normalised age (one for all axes, or x, y, z with separateAxes). So far the data the property
// bindings read and write; the stored form and the kernels belong to the module kernels.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabelId label);
    static const char* GetTypeString() { return "SizeModule"; }
    // Disabled; the three curves the ramp from 0 to 1.
    void Reset() override;

    MinMaxCurve curve; // x, or every axis without separateAxes
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

class SizeModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
