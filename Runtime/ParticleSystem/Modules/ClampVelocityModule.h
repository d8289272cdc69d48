// The limit-velocity-over-lifetime module's settings: speed limits per axis or on the magnitude
// (curves over the particle's normalised age), how much of the excess is removed per step
// (dampen) and a drag, optionally scaled by particle size and speed. Update runs in every step
// after the force module.
//
// Stored as "ClampVelocityModule" version 1: the base part, "x", "y", "z", "magnitude" (scalars
// >= 0), "separateAxis", "inWorldSpace", "multiplyDragByParticleSize",
// "multiplyDragByParticleVelocity", align, "dampen" ([0, 1]), "drag" (scalars in [0, 100000]).
//
// Main thread; the update job reads.
#pragma once
#include <cstddef>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    // The limits the constant 1, then Reset.
    explicit ClampVelocityModule(MemLabelId label);

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Leaves the four limits as they are; drag the constant 0.
    void Reset() override;

    static constexpr uint32_t kLimitStream = 322376503u;
    static constexpr uint32_t kDragStream = 2792948374u;
    // For particles [first, end) (groups of four from first, dt one step per lane): pulls the
    // total velocity towards the limit by k = 1 - (1 - dampen)^(30 dt), per axis or on the
    // length, then slows it by the drag; velocity = the result - moduleVelocity.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first, size_t end,
        math::float4 dt) const;

    MinMaxCurve x, y, z;
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    bool inWorldSpace;
    bool separateAxis;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    float dampen;
};

class ClampVelocityModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
