// The main module: the values every new particle starts with (lifetime, speed, colour, size,
// rotation), the limit on live particles and the gravity modifier, and the random lanes that
// deal out the new particles' seeds. The kernels belong to the module kernels.
//
// Stored as "InitialModule" version 3: the base part (always written enabled), "startLifetime"
// (scalars >= 0.0001), "startSpeed" ([-100000, 100000]), "startColor", "startSize",
// "startSizeY", "startSizeZ" ([0, 100000]), "startRotationX", "startRotationY", "startRotation"
// ([-1745.3292, 1745.3292]), "randomizeRotationDirection" ([0, 1]), "maxNumParticles" (>= 0),
// "size3D", "rotation3D", align, "gravityModifier" ([-100000, 100000]). Version 2 data kept the
// gravity modifier as a plain number; version 1 data also kept a start inherit velocity
// ("inheritVelocity"), read into legacyInheritVelocity for the system's upgrade.
//
// The per-step kernel UpdateGravityAndClear runs first in every update of a particle range:
// gravity times the modifier into velocity (in the simulation space), then the velocity the
// later modules add (animatedVelocity) cleared, and the angular velocity when a rotation
// module will write it again. Without a 3D physics module gravity is (0, -9.81, 0), announced
// by one warning per process.
//
// Main thread; the update job reads (the kernel on the update job's worker).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class Matrix4x4f;
class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemEmitParams;
struct ParticleSystemParticle;
struct ParticleSystemState;

// One emission of a prewarm: when in the cycle it emitted, how much older its particles have
// grown since (seconds), and the spacing of its rate particles: particle j < steppedCount is
// firstAge + (stepOrigin + j) x ageStep old, the others (bursts) firstAge.
struct PrewarmEmission
{
    float time;
    float firstAge;
    float stepOrigin;
    float ageStep;
    int32_t count; // after the limit on live particles
    uint64_t steppedCount;
};

// What the particles a sub-emitter emits take over from their parent particle during one
// emission; the defaults take nothing over.
struct SubEmitterInheritValues
{
    uint32_t color = 0xFFFFFFFFu; // RGBA multiplier, red in the low byte
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f rotation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    float lifetimeMultiplier = 1.0f;
    float inheritTime = std::numeric_limits<float>::infinity(); // the parent's time; infinite: not inherited
    uint32_t emissionSourceTag = 0;
};

class InitialModule : public ParticleSystemModule
{
public:
    explicit InitialModule(MemLabelId label);
    static const char* GetTypeString() { return "InitialModule"; }
    // Enabled; lifetime 5, speed 5, white, size 1, no rotation or gravity, 1000 particles.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Lane i of the seed lanes as a generator seeded with the settings' seed + 367 i.
    void ReseedRandom(const ParticleSystemReadOnlyState& settings);
    void SetInheritValues(const SubEmitterInheritValues& values) { inherited = values; }

    // Start values for the slots [first, live count) of the store, four at a time (first a
    // multiple of four, the live count raised to one): a seed, the origin and unit forward
    // axis (elements 8-10 and 12-14 of the column-major emission matrix), lifetime, size,
    // rotation and colour at the normalised times (the inherited time instead when there is
    // one), taken with the inherited values; every optional stream present cleared. Five draws
    // of random per group, two more each for 3D size and 3D rotation. The start speed is left
    // to the caller.
    void InitializeParticles(ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, size_t first, math::float4 times);
    // The unset properties of count records copied from the parameters' particle, at the
    // state's normalised time: position and direction from the emission matrix (the direction
    // as it is), no inherited values and no reversed rotation; each property over all records
    // (in groups of four draws) before the next. The store is read for its 3D and axis flags.
    void InitializeEmitParams(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, const ParticleSystemParticles& particles,
        const Matrix4x4f& emissionMatrix, const ParticleSystemEmitParams& params, ParticleSystemParticle* records, size_t count);
    // The particles of one prewarm emission, aged by it, at writeIndex (any index; the store has
    // room for a group of four past it), which advances by the particles kept: a group whose
    // particles all outlived their lifetime is left out after its lifetime draw.
    void InitializePrewarmParticles(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix,
        const Vector3f& emitterVelocity, const PrewarmEmission& emission, uint64_t& writeIndex);

    // Gravity for the modifier: none when its scalar is 0, else the 3D physics module's, else
    // (0, -9.81, 0) with the one warning of the process. Any thread.
    Vector3f GetGravity() const;
    // Gravity into the velocities of the particles [first, end) (first a multiple of four; the
    // lanes up to the next multiple of four are written too), at the modifier for the system's
    // normalised time (modes 0 and 1) or per particle (modes 2 and 3, with the particle's random
    // value of the gravity salt); then animatedVelocity cleared, and with a rotation module
    // active the angular velocity (z, or all three axes with 3D rotation). dt: the step of each
    // lane of every group of four (the step loop gives all lanes one step, new particles each their own).
    void UpdateGravityAndClear(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t first, size_t end, math::float4 dt, bool rotationModulesActive) const;
    // The warning may be given again (tests).
    static void ResetGravityWarningForTesting();

    MinMaxCurve startLifetime;  // >= 0.0001
    MinMaxCurve startSpeed;     // [-100000, 100000]
    MinMaxGradient startColor;
    MinMaxCurve startSize[3];     // "startSize", "startSizeY", "startSizeZ": [0, 100000]
    MinMaxCurve startRotation[3]; // "startRotationX", "startRotationY", "startRotation" (z): radians
    MinMaxCurve gravityModifier;  // [-100000, 100000]
    float randomizeRotationDirection; // [0, 1]
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    RandomLanes random;          // not touched by Reset
    SubEmitterInheritValues inherited; // the defaults outside a sub-emitter emission
    float legacyInheritVelocity; // of version 1 data, else 0
};

// Its first three rows are main settings the system keeps outside the module: "looping",
// "simulationSpeed" and "startDelay".
class InitialModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
