#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemSimulate.h"

namespace
{
constexpr uint16_t kRenderModeStretch = 1;

const ParticleSystemRenderer* RendererOf(const ParticleSystem& system)
{
    return system.GetGameObjectPtr() != nullptr ? system.GetGameObject().QueryComponent<ParticleSystemRenderer>() : nullptr;
}

void Widen(Vector3f& low, Vector3f& high, const Vector3f& p)
{
    low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
}

// Dead by the clock while culled: the whole cycle and a lifetime passed, or a lifetime since
// emission stopped.
bool DiedWhileCulled(const ParticleSystem& system)
{
    const ParticleSystemState& state = system.GetState();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const double now = ParticleClockNow();
    const double lifetime = system.GetModules().initial.startLifetime.scalar;
    if (!settings.looping && now - state.culledAt + state.time > settings.lengthInSec + lifetime)
        return true;
    return state.stopEmitting && now - state.stoppedAt > lifetime;
}

// Mesh particles are as large as their meshes: twice the largest bound coordinate per axis (the
// largest axis for all without 3D sizes); 1 per axis in the other modes or without a usable mesh.
Vector3f MeshExtent(const ParticleSystemRenderer* renderer, bool size3D)
{
    Vector3f extent(1.0f, 1.0f, 1.0f);
    if (renderer == nullptr || renderer->GetRenderMode() != kParticleRenderMesh)
        return extent;
    const MinMaxAABB& bounds = renderer->GetMeshBounds();
    if (!(bounds.m_Min.x <= bounds.m_Max.x && bounds.m_Min.y <= bounds.m_Max.y && bounds.m_Min.z <= bounds.m_Max.z))
        return extent;
    for (int axis = 0; axis < 3; ++axis)
        extent[axis] = 2.0f * std::max(std::fabs(bounds.m_Min[axis]), std::fabs(bounds.m_Max[axis]));
    if (!size3D)
    {
        const float largest = std::max({extent.x, extent.y, extent.z});
        extent = Vector3f(largest, largest, largest);
    }
    return extent;
}

float SizeMargin(const ParticleSystem& system, const ParticleSystemRenderer* renderer)
{
    const ParticleSystemModules& modules = system.GetModules();
    const int axes = modules.initial.size3D ? 3 : 1;
    const Vector3f meshExtent = MeshExtent(renderer, modules.initial.size3D);
    float margin = 0.0f;
    for (int axis = 0; axis < axes; ++axis)
    {
        float m = CalculateMinMaxCurveValueRange(modules.initial.startSize[axis]).y;
        if (modules.size.enabled)
            m *= CalculateMinMaxCurveValueRange(modules.size.curve).y;
        if (modules.sizeBySpeed.enabled)
            m *= CalculateMinMaxCurveValueRange(modules.sizeBySpeed.curve).y;
        margin = std::max(margin, m * meshExtent[axis]);
    }
    return std::max(margin, system.GetState().largestExplicitSize);
}
}

void UpdateBounds(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    const ParticleSystemRenderer* renderer = RendererOf(system);
    const bool stretched = renderer != nullptr && renderer->GetRenderMode() == kRenderModeStretch;
    const bool world = settings.moveWithTransform == kSimulationSpaceWorld;
    Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    const size_t count = particles.GetParticleCount();
    if (!state.procedural || state.explicitParticles)
    {
        if (count == 0)
        {
            const Matrix4x4f& m = state.localToWorld;
            const Vector3f centre = world ? Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)) : Vector3f(0.0f, 0.0f, 0.0f);
            const Vector3f half(1e-5f, 1e-5f, 1e-5f);
            state.boundsMin = centre - half;
            state.boundsMax = centre + half;
            return;
        }
        // Four particles at a time per axis, the rest one by one.
        const size_t whole = count & ~size_t(3);
        if (whole != 0)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                const float* p = particles.position[axis].data();
                // The bound second: a NaN position leaves it as it is, as the one-by-one form does.
                __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
                for (size_t i = 0; i < whole; i += 4)
                {
                    const __m128 v = _mm_load_ps(p + i);
                    lo = _mm_min_ps(v, lo);
                    hi = _mm_max_ps(v, hi);
                }
                alignas(16) float l[4], h[4];
                _mm_store_ps(l, lo);
                _mm_store_ps(h, hi);
                low[axis] = std::min({low[axis], l[0], l[1], l[2], l[3]});
                high[axis] = std::max({high[axis], h[0], h[1], h[2], h[3]});
            }
        }
        for (size_t i = stretched ? 0 : whole; i < count; ++i)
        {
            const Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
            Widen(low, high, p);
            if (!stretched)
                continue;
            const Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
                particles.velocity[2][i] + particles.animatedVelocity[2][i]);
            const float squared = Dot(v, v);
            const Vector3f along = squared > 1e-30f ? v / std::sqrt(squared) * (particles.size[0][i] * renderer->GetLengthScale()) : Vector3f(0.0f, 0.0f, 0.0f);
            Widen(low, high, p - (v * renderer->GetVelocityScale() + along));
        }
    }
    else
    {
        const float L = CalculateMinMaxCurveValueRange(modules.initial.startLifetime).y;
        const Vector2f speed = CalculateMinMaxCurveValueRange(modules.initial.startSpeed);
        const float near = std::min({0.0f, speed.x * L, speed.y * L}), far = std::max({0.0f, speed.x * L, speed.y * L});
        low = Vector3f(0.0f, 0.0f, near);
        high = Vector3f(0.0f, 0.0f, far);
        if (modules.shape.enabled)
        {
            // The shape's box and its start directions over the travel distances.
            float box[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
            float lower = near, upper = far;
            modules.shape.CalculateProceduralBounds(box, state.shapeScale, lower, upper);
            low = Vector3f(box[0], box[1], box[2]);
            high = Vector3f(box[3], box[4], box[5]);
        }
        if (modules.velocity.enabled)
        {
            Vector3f vLow, vHigh;
            modules.velocity.CalculateProceduralBounds(vLow, vHigh, state.worldToLocal, L);
            low += vLow;
            high += vHigh;
        }
        if (modules.force.enabled)
        {
            Vector3f fLow, fHigh;
            modules.force.GetBoundsOffset(L, state.worldToLocal, fLow, fHigh);
            low += fLow;
            high += fHigh;
        }
        if (stretched)
        {
            const float startSize = CalculateMinMaxCurveValueRange(modules.initial.size3D ? modules.initial.startSize[1] : modules.initial.startSize[0]).y;
            float pad = speed.y * std::fabs(renderer->GetVelocityScale());
            if (speed.y > 1e-6f)
                pad += speed.y * std::fabs(renderer->GetLengthScale()) * startSize / speed.y;
            const Vector3f all(pad, pad, pad);
            low -= all;
            high += all;
        }
    }
    float margin = SizeMargin(system, renderer);
    if (renderer != nullptr)
    {
        const Vector3f& pivot = renderer->GetPivot();
        const float p = margin * std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)});
        low -= Vector3f(p, p, p);
        high += Vector3f(p, p, p);
    }
    margin *= 0.71f;
    if (world)
        margin *= std::max({state.particleScale.x, state.particleScale.y, state.particleScale.z});
    state.boundsMin = low - Vector3f(margin, margin, margin);
    state.boundsMax = high + Vector3f(margin, margin, margin);
}

void PauseForCulling(ParticleSystem& system)
{
    if (!IsWorldPlaying())
        return;
    ParticleSystemState& state = system.GetState();
    state.culled = true;
    state.culledAt = ParticleClockNow();
    system.RemoveFromPlayingList();
}

void OnBecameInvisible(ParticleSystem& system)
{
    const ParticleSystemRenderer* renderer = RendererOf(system);
    const ParticleSystemState& state = system.GetState();
    if (renderer == nullptr || !renderer->IsInScene() || state.culled)
        return;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    switch (settings.cullingMode)
    {
        case kCullingAlwaysSimulate:
            return;
        case kCullingAutomatic:
            if (!(settings.looping && state.procedural && !state.explicitParticles))
                return;
            break;
        default:
            break;
    }
    PauseForCulling(system);
}

void OnBecameVisible(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    if (!state.culled)
        return;
    state.culled = false;
    if (state.playState != kParticleSystemPlaying)
        return;
    const double now = ParticleClockNow();
    // The culled flag is back off, so the clock test runs on the saved culling time.
    state.culled = true;
    const bool died = DiedWhileCulled(system);
    state.culled = false;
    if (died)
    {
        state.restartOnPlay = true;
        state.stopEmitting = true;
        state.stoppedAt = now;
        system.StopAndClear();
        return;
    }
    const bool restartBefore = state.restartOnPlay, stopBefore = state.stopEmitting;
    const double stoppedBefore = state.stoppedAt;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const auto wrapped = [&settings](double t) { return float(settings.looping ? std::fmod(t, double(settings.lengthInSec)) : t); };
    if (settings.cullingMode == kCullingPauseAndCatchup)
    {
        const double missed = now - state.culledAt;
        if (state.stopEmitting && state.stoppedAt > state.culledAt)
        {
            state.stopEmitting = false;
            Simulate(system, kParticleSimulateFixedStep, wrapped(state.stoppedAt - state.culledAt));
            state.stopEmitting = true;
            Simulate(system, kParticleSimulateFixedStep, wrapped(now - stoppedBefore));
        }
        else if (missed > 0.0)
        {
            Simulate(system, kParticleSimulateFixedStep, wrapped(missed));
        }
    }
    state.restartOnPlay = false;
    system.Play(true);
    state.restartOnPlay = restartBefore;
    state.stopEmitting = stopBefore;
    state.stoppedAt = stoppedBefore;
}

bool IsDead(const ParticleSystem& system)
{
    const ParticleSystemState& state = system.GetState();
    if (state.culled)
        return DiedWhileCulled(system) || state.playState == kParticleSystemStopped;
    return state.playState == kParticleSystemStopped;
}

uint8_t LinearByteFromSRGB(uint8_t value)
{
    const float c = float(value) / 255.0f;
    const float linear = std::clamp(GammaToLinearSpace(c), 0.0f, 1.0f);
    return uint8_t(linear * 255.0f + 0.5f);
}

void GetRenderColors(const ParticleSystemModules& modules, const ParticleSystemParticles& particles, ColorRGBA32* out, bool linear, float* frames)
{
    if (frames != nullptr && modules.uv.enabled)
        modules.uv.Update(particles, frames);
    const size_t count = particles.GetParticleCount();
    static_assert(sizeof(ColorRGBA32) == sizeof(uint32_t), "red in the low byte");
    if (count > 0)
        std::memcpy(out, particles.color.data(), count * sizeof(ColorRGBA32));
    if (modules.color.enabled)
        modules.color.Update(particles, out, count);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.Update(particles, out, count);
    if (!linear)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        out[i].r = LinearByteFromSRGB(out[i].r);
        out[i].g = LinearByteFromSRGB(out[i].g);
        out[i].b = LinearByteFromSRGB(out[i].b);
    }
}
