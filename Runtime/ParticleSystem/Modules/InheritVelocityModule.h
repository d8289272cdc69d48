// The inherit-velocity module's settings: particles take a share (a curve over their normalised
// age) of the emitter's velocity, either the velocity at their birth (mode 0) or the current one
// (mode 1). The share at birth is added by the emission; UpdateInheritVelocity adds the share
// of every step.
//
// Stored as "InheritVelocityModule" version 1: the base part, "m_Mode" ([0, 1]), "m_Curve"
// (scalars in [-100000, 100000]).
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

enum InheritVelocityMode : int32_t
{
    kInheritVelocityInitial = 0, // the emitter's velocity at birth
    kInheritVelocityCurrent = 1,
};

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class InheritVelocityModule : public ParticleSystemModule
{
public:
    explicit InheritVelocityModule(MemLabelId label);

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // The velocity at birth read through a curve needs the particles' emitter-velocity stream.
    bool NeedsEmitterVelocityStream() const;

    static constexpr uint32_t kChoiceStream = 3401255u;
    // World simulation only: moduleVelocity += emitter velocity (current, or each particle's at
    // birth) x the curve at the normalised age, for particles [first, end). Mode 0 with a
    // constant share does nothing here.
    void UpdateInheritVelocity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first, size_t end) const;

    int32_t mode; // "m_Mode"
    MinMaxCurve curve; // "m_Curve"
};

class InheritVelocityModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
