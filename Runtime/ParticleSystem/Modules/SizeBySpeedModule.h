// The size-by-speed module's settings: each particle's size scaled by a curve over its speed,
// mapped from range (x to 0, y to 1); one curve for all axes or x, y, z with separateAxes.
// UpdateSize runs in the size pass after size over lifetime; UpdateSingle scales the size a
// sub-emitter inherits.
//
// Stored as "SizeBySpeedModule" version 1: the base part, "curve", "y", "z", "range" (each end
// raised to at least 0), "separateAxes", align.
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
struct ParticleSystemParticle;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    explicit SizeBySpeedModule(MemLabelId label);
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    // Disabled; the three curves the ramp from 0 to 1, range (0, 1).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr uint32_t kChoiceStream = 4085612399u;
    // currentSize = (sizeAlreadyWritten ? currentSize : size) x max(value at the mapped speed
    // of velocity + moduleVelocity, 0) for particles [first, end).
    void UpdateSize(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeAlreadyWritten) const;
    void UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const;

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
