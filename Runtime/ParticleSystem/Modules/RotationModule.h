// The rotation-over-lifetime module's settings: an angular velocity over the particle's
// normalised age about z (curve), or about x, y and z with separateAxes. The step kernel adds it
// to the angular velocity; the prewarm kernel adds the angle accumulated since birth.
//
// Stored as "RotationModule" version 1: the base part, "x", "y", "curve", "separateAxes", align.
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;

class RotationModule : public ParticleSystemModule
{
public:
    explicit RotationModule(MemLabelId label);
    static const char* GetTypeString() { return "RotationModule"; }
    // Disabled; x and y the constant 0, curve the constant pi / 4 (radians per second).
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr uint32_t kDirectionStream = 4281053604u;
    static constexpr uint32_t kChoiceStream = 1793934638u;
    // angularVelocity += d x value at the normalised age for particles [first, end), d = +1 when
    // the particle's direction draw exceeds directionThreshold, else -1. Nothing without the
    // store's angular velocity.
    void UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;
    // rotation += lifetime x d x (integral of the value from birth to the age), for particles
    // placed with part of their life elapsed.
    void IntegratePrewarm(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;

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
