// The size-by-speed module's settings: each particle's size scaled by a curve over its speed,
// mapped from range (x to 0, y to 1); one curve for all axes or x, y, z with separateAxes. The
// kernels belong to the module kernels.
//
// Stored as "SizeBySpeedModule" version 1: the base part, "curve", "y", "z", "range" (each end
// raised to at least 0), "separateAxes", align.
//
// Main thread; the update job reads.
#pragma once
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    explicit SizeBySpeedModule(MemLabelId label);
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    // Disabled; the three curves the ramp from 0 to 1, range (0, 1).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range; // each >= 0
    bool separateAxes;
};

class SizeBySpeedModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
