// The velocity-over-lifetime module's settings: linear (x, y, z), orbital and orbital-offset
// velocities, a radial velocity and a speed modifier, each a curve over the particle's
// normalised age, given in local or world space. The stepped update writes the particles' speed
// modifiers and adds the linear and orbital velocities to their animated velocities; every curve
// (or triple sharing the mode of its X member) is evaluated in one form chosen once per call.
//
// Stored as "VelocityModule" version 1: the base part, the eleven curves "x", "y", "z",
// "orbitalX", "orbitalY", "orbitalZ", "orbitalOffsetX", "orbitalOffsetY", "orbitalOffsetZ",
// "radial", "speedModifier", then "inWorldSpace" and an align.
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

// How a curve (or a triple) is evaluated for many particles, in the order of choice.
enum class VelocityCurveForm : uint8_t
{
    TwoConstants,       // mode 3
    Constant,           // mode 0
    OptimizedTwoCurves, // mode 2 with the fast forms
    OptimizedCurve,     // the fast form
    GeneralCurve,       // the keys, each curve by its own mode
};
VelocityCurveForm SelectVelocityCurveForm(const MinMaxCurve& curve);
// A triple's form: its X member's mode with all three optimized flags; members of different modes
// take the general form, which evaluates each by its own mode.
VelocityCurveForm SelectVelocityCurveForm(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z);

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

    // Particles [first, end): speed modifiers (when the particles carry them), then linear and
    // orbital velocity added to the animated velocity. Particle i uses dt[(i - first) & 3].
    // Linear curves of different modes log an error and change nothing.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first, size_t end,
        const float dt[4]) const;
    // Particles [first, end) placed at their age in closed form: position += M x (integral of the
    // linear velocity over the normalised age) x lifetime, animated velocity += M x the velocity
    // at that age. Mixed modes log as the stepped update does; a curve needing more segments than
    // the piecewise form holds adds nothing.
    void UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first,
        size_t end) const;
    // The box the linear velocity can carry a particle living maxLifetime through, turned by the
    // rotation of worldToLocal when the velocity is given in world space; empty at the origin for
    // mixed modes (with the stepped update's error).
    void CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& worldToLocal, float maxLifetime) const;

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
