#include "Runtime/ParticleSystem/ParticleSystemSimulate.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

namespace
{
const char kPrewarmPrecision[] = "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

// Beyond this many fixed steps of skipped time the replay of emission counts would stall the
// main thread; such times are treated as too large to step.
constexpr double kMaxReplaySteps = 1000000.0;

void StopForRestart(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    state.restartOnPlay = true;
    state.stopEmitting = true;
    state.stoppedAt = ParticleClockNow();
    system.StopAndClear();
}

float MaxSubEmitterLifetimeWalk(const ParticleSystem& system, float t, dynamic_array<const ParticleSystem*>& chain)
{
    float result = 0.0f;
    dynamic_array<ParticleSystem*> children(MemLabelIdentifier::TempAlloc);
    system.AppendSubEmitters(children);
    chain.push_back(&system);
    for (const ParticleSystem* child : children)
    {
        // A cycle of sub-emitters adds nothing more.
        if (std::find(chain.begin(), chain.end(), child) != chain.end())
            continue;
        const float h = t + CalculateMinMaxCurveValueRange(child->GetModules().initial.startLifetime).y;
        result = std::max({result, h, MaxSubEmitterLifetimeWalk(*child, h, chain)});
    }
    chain.pop_back();
    return result;
}
}

void UpdateSynchronous(ParticleSystem& system, uint32_t flags, int32_t raycastBudget, float t)
{
    ParticleSystemState& state = system.GetState();
    const float dt = state.playState == kParticleSystemPlaying ? t : 0.0f;
    UpdateTransformState(system);
    CaptureRigidbodyMotion(system, state);
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, dt);
    if (system.GetModules().externalForces.enabled)
        system.GetModules().externalForces.Gather(data);
    if (system.GetModules().lights.enabled)
        PrepareParticleLights(system);
    UpdateSystem(data, flags, raycastBudget);
    system.PostUpdate();
}

float MaxSubEmitterLifetime(const ParticleSystem& system, float t)
{
    dynamic_array<const ParticleSystem*> chain(MemLabelIdentifier::TempAlloc);
    return MaxSubEmitterLifetimeWalk(system, t, chain);
}

bool ComputeSimulationStart(ParticleSystem& system, float& simulateTime, float x)
{
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const ParticleSystemModules& modules = system.GetModules();
    const TimeManager* time = GetTimeManagerPtr();
    const float f = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    const float L = CalculateMinMaxCurveValueRange(modules.initial.startLifetime).y;
    const float d = settings.lengthInSec;
    if (!settings.looping && L + d < x)
        return false;
    float S = L;
    if (modules.sub.enabled)
        S = std::max(L, MaxSubEmitterLifetime(system, L));
    const float remainder = std::fmod(x, f);
    float h = x - S - remainder;
    float g = S + remainder;
    if (!settings.prewarm)
    {
        h = std::max(h, 0.0f);
        g = std::min(g, x);
    }
    simulateTime = g / std::max(settings.simulationSpeed, 0.001f);
    float m = h >= 0.0f ? h : h + d * std::ceil(-h / d);
    const float T = std::fabs(h) + m;
    const bool precise = T + f > T && m + f != m && m <= m + f && std::isfinite(T) && (double(T) - double(m)) / double(f) < kMaxReplaySteps;
    if (!precise)
    {
        ErrorStringObject(kPrewarmPrecision, system.GetInstanceID());
        return false;
    }
    state.time = std::fmod(m, d);
    float u = 0.0f;
    if (T > m + 0.0001f)
    {
        ParticleSystemEmissionState replay = state.emission;
        replay.random.SetSeed(settings.randomSeed);
        const ParticleSystemEmissionData& emission = modules.emission.GetData();
        const Vector3f still(0.0f, 0.0f, 0.0f);
        for (;;)
        {
            const float v = m + f;
            if (modules.emission.enabled)
            {
                uint32_t rateCount = 0;
                EmissionModule::GetDistanceEmissionCount(replay, emission, std::fmod(v, d), f, d, still);
                EmissionModule::GetTimeEmissionCount(replay, emission, std::fmod(m, d), std::fmod(v, d), d, rateCount);
            }
            if (!(v + 0.0001f < T))
                break;
            m = v;
        }
        u = replay.carry;
    }
    state.emission.carry = (h >= 0.0f ? u : 1.0f - u) + 0.0001f;
    return true;
}

void Simulate(ParticleSystem& system, uint32_t flags, float t)
{
    ParticleSystemState& state = system.GetState();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const uint32_t fixedStep = flags & kParticleSimulateFixedStep;
    if ((flags & kParticleSimulateRestart) == 0)
    {
        state.playState = kParticleSystemPlaying;
        UpdateSynchronous(system, fixedStep, 0, t);
    }
    else
    {
        StopForRestart(system);
        system.Play(false);
        const bool whole = t == 0.0f || !settings.looping;
        float s = 0.0f;
        if (whole)
        {
            s = t;
            if (state.time == 0.0f)
                s = system.ConsumeStartDelay(t);
        }
        float simulateTime = 0.0f;
        if (!ComputeSimulationStart(system, simulateTime, s))
            StopForRestart(system);
        const uint32_t batched = state.procedural && !state.explicitParticles ? uint32_t(kParticleUpdateBatchedEmission) : 0u;
        UpdateSynchronous(system, batched | fixedStep, 0, simulateTime);
        if (!whole)
            UpdateSynchronous(system, fixedStep, 0, t);
    }
    if (state.playState != kParticleSystemStopped)
        state.playState = kParticleSystemPaused;
    state.restartOnPlay = false;
    system.RemoveFromPlayingList();
    // The sub-emitters were emitted into without an update of their own.
    dynamic_array<ParticleSystem*> subEmitters(MemLabelIdentifier::TempAlloc);
    system.AppendSubEmitters(subEmitters);
    for (ParticleSystem* sub : subEmitters)
        if (sub != &system)
            UpdateBounds(*sub);
}

void PrewarmOnPlay(ParticleSystem& system)
{
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (settings.prewarm && settings.looping)
        Simulate(system, kParticleSimulateRestart | kParticleSimulateFixedStep, 0.0f);
}
