// The rotation-by-speed module's settings: an angular velocity from a curve over each particle's
// speed, mapped from range (x to 0, y to 1), about z (curve) or about x, y and z with
// separateAxes. Update adds it each step.
//
// Stored as "RotationBySpeedModule" version 1: the base part, "x", "y", "curve",
// "separateAxes", align, "range" (each end raised to at least 0).
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    explicit RotationBySpeedModule(MemLabelId label);
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    // Disabled; x and y the constant 0, curve the constant pi / 4, range (0, 1).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Adds to the angular velocity of particles [first, end) the axis curves at each particle's
    // mapped speed; a particle turns negative when its direction random value is at most
    // randomizeRotationDirection. Nothing without the angular-velocity stream.
    void Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t first, size_t end) const;

    static constexpr uint32_t kDirectionStream = 0xFF2BB1A4u;
    static constexpr uint32_t kChoiceStream = 0xDEC4AEA1u;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    Vector2f range; // each >= 0
    bool separateAxes;
};

class RotationBySpeedModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
