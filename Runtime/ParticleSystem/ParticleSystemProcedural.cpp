#include "Runtime/ParticleSystem/ParticleSystemProcedural.h"
#include <cmath>
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
bool IsBuildable(const AnimationCurve* curve)
{
    // A curve never made is the flat default line.
    return curve == nullptr || SegmentedCubic::CheckBuildable(*curve) == kSegmentedCubicBuildable;
}
}

bool IsIntegrable(const MinMaxCurve& curve)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar:
        case kMinMaxCurveTwoScalars:
            return true;
        case kMinMaxCurveCurve:
            return IsBuildable(curve.FindMaxCurve());
        case kMinMaxCurveTwoCurves:
            return IsBuildable(curve.FindMaxCurve()) && IsBuildable(curve.FindMinCurve());
        default:
            return false;
    }
}

bool IsProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules)
{
    if (settings.moveWithTransform != kSimulationSpaceLocal || settings.stopAction != kStopActionNone)
        return false;
    if (modules.emission.GetData().rateOverDistance.scalar != 0.0f)
        return false;
    if (modules.externalForces.enabled || modules.clampVelocity.enabled || modules.rotationBySpeed.enabled || modules.collision.enabled ||
        modules.trigger.enabled || modules.sub.enabled || modules.noise.enabled)
        return false;
    if (modules.trail.enabled && modules.trail.mode == kTrailModePerParticle)
        return false;
    const InitialModule& initial = modules.initial;
    if (initial.gravityModifier.minMaxState != kMinMaxCurveScalar || std::isinf(initial.startLifetime.scalar))
        return false;
    const ShapeModule& shape = modules.shape;
    if (shape.enabled)
    {
        const bool arcShape = shape.type == ShapeType::Cone || shape.type == ShapeType::ConeVolume || shape.type == ShapeType::Circle || shape.type == ShapeType::Donut;
        if (arcShape && shape.arc.mode != 0)
            return false;
        if (shape.type == ShapeType::Edge && shape.radius.mode != 0)
            return false;
    }
    const RotationModule& rotation = modules.rotation;
    if (rotation.enabled && (!IsIntegrable(rotation.curve) || (rotation.separateAxes && (!IsIntegrable(rotation.x) || !IsIntegrable(rotation.y)))))
        return false;
    const VelocityModule& velocity = modules.velocity;
    if (velocity.enabled)
    {
        if (!IsIntegrable(velocity.x) || !IsIntegrable(velocity.y) || !IsIntegrable(velocity.z))
            return false;
        if (velocity.orbitalX.scalar != 0.0f || velocity.orbitalY.scalar != 0.0f || velocity.orbitalZ.scalar != 0.0f || velocity.radial.scalar != 0.0f)
            return false;
    }
    const ForceModule& force = modules.force;
    if (force.enabled && (!IsIntegrable(force.x) || !IsIntegrable(force.y) || !IsIntegrable(force.z) || force.randomizePerFrame))
        return false;
    return true;
}

bool IsProcedural(const ParticleSystem& system)
{
    return IsProcedural(system.GetReadOnlyState(), system.GetModules());
}
