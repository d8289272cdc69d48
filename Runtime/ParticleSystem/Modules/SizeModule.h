// The size-over-lifetime module's settings: each particle's size scaled by a curve over its
// normalised age (one for all axes, or x, y, z with separateAxes). The kernels belong to the
// module kernels.
//
// Stored as "SizeModule" version 1: the base part, "curve", "y", "z", "separateAxes", align.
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
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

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
