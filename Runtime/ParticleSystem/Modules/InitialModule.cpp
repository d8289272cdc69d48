#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/SceneManager/Physics3DInterface.h"
#include "Runtime/Serialize/SerializeUtility.h"

InitialModule::InitialModule(MemLabelId label)
    : ParticleSystemModule(true)
    , startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , startRotation{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , gravityModifier(label)
{
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    gravityModifier.Initialize(kMinMaxCurveScalar, 0.0f);
    startLifetime.Initialize(kMinMaxCurveScalar, 5.0f);
    startSpeed.Initialize(kMinMaxCurveScalar, 5.0f);
    startColor.SetDefaults(kMinMaxGradientColor);
    for (MinMaxCurve& axis : startSize)
        axis.Initialize(kMinMaxCurveScalar, 1.0f);
    for (MinMaxCurve& axis : startRotation)
        axis.Initialize(kMinMaxCurveScalar, 0.0f);
    inherited = SubEmitterInheritValues();
    legacyInheritVelocity = 0.0f;
}

void InitialModule::ReseedRandom(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeedPerLane(settings.randomSeed);
}

namespace
{
constexpr uint32_t kRotationDirectionSalt = 0xFF2BB1A4u;

// The low 23 bits of a draw in [0, 1], both ends included (the multiplier is one unit above 2^-23).
math::float4 UniformValues(__m128i bits)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF))), _mm_castsi128_ps(_mm_set1_epi32(0x34000001)));
}

// A start curve's value per lane at times t with the uniform values u; the curve forms go lane
// by lane (the fast form when it is valid).
math::float4 StartCurveValue(const MinMaxCurve& curve, math::float4 t, math::float4 u)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar:
            return _mm_set1_ps(curve.scalar);
        case kMinMaxCurveTwoScalars:
            return _mm_add_ps(_mm_set1_ps(curve.minScalar), _mm_mul_ps(u, _mm_set1_ps(curve.scalar - curve.minScalar)));
        default:
            return ModuleCurveLanes<MinMaxCurveVariant::GenericCurve>(curve).Evaluate(t, u);
    }
}

// +1, or -1 for the share randomizeRotationDirection of the seeds.
math::float4 RotationDirection(__m128i seeds, float randomizeRotationDirection)
{
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), seeds);
    const math::float4 r = ParticleRandom01x4(words, kRotationDirectionSalt);
    return math::Select(_mm_set1_ps(-1.0f), _mm_set1_ps(1.0f), _mm_cmpgt_ps(r, _mm_set1_ps(randomizeRotationDirection)));
}

// The emission matrix's third column normalised (two Newton steps on the estimate), or 0 when
// it has no length to speak of.
Vector3f BirthDirection(const Matrix4x4f& m)
{
    const float* e = m.GetPtr();
    const float lengthSquared = e[8] * e[8] + e[9] * e[9] + e[10] * e[10];
    if (!(lengthSquared > 1e-30f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float scale = math::Lane<0>(math::Rsqrt(_mm_set1_ps(lengthSquared)));
    return Vector3f(e[8] * scale, e[9] * scale, e[10] * scale);
}

void Store4(ParticleFloatStream& stream, size_t at, math::float4 v)
{
    _mm_store_ps(stream.data() + at, v);
}

void Store4(ParticleUIntStream& stream, size_t at, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(stream.data() + at), v);
}

void Fill4(ParticleFloatStream& stream, size_t at, float v)
{
    Store4(stream, at, _mm_set1_ps(v));
}
}

void InitialModule::InitializeParticles(ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, size_t first, math::float4 times)
{
    const size_t end = particles.GetParticleCount();
    Assert(first % 4 == 0 && end % 4 == 0 && end <= particles.GetCapacity());
    const SubEmitterInheritValues& inherit = inherited;
    const math::float4 t = inherit.inheritTime != std::numeric_limits<float>::infinity() ? _mm_set1_ps(inherit.inheritTime) : times;
    const float* m = emissionMatrix.GetPtr();
    const Vector3f origin(m[12], m[13], m[14]);
    const Vector3f direction = BirthDirection(emissionMatrix);
    const bool size3D = particles.Uses3DSize();
    const bool rotation3D = particles.Uses3DRotation();
    const bool currentSize = particles.UsesNoiseSize();
    const int accumulators = particles.GetExtraFloatStreamCount();
    const __m128i inheritedColor = _mm_set1_epi32(int32_t(inherit.color));
    const bool trails = particles.UsesTrailHistory();
    for (size_t i = first; i < end; i += 4)
    {
        const __m128i seeds = random.Next();
        Store4(particles.randomSeed, i, seeds);
        for (int axis = 0; axis < 3; ++axis)
        {
            Fill4(particles.position[axis], i, origin[axis]);
            Fill4(particles.velocity[axis], i, direction[axis]);
            Fill4(particles.animatedVelocity[axis], i, 0.0f);
        }
        Fill4(particles.agePercent, i, 0.0f);

        const math::float4 lifetime = _mm_mul_ps(StartCurveValue(startLifetime, t, UniformValues(random.Next())), _mm_set1_ps(inherit.lifetimeMultiplier));
        Store4(particles.invStartLifetime, i, _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(lifetime, _mm_set1_ps(0.00001f))));

        const math::float4 size = _mm_max_ps(StartCurveValue(startSize[0], t, UniformValues(random.Next())), _mm_setzero_ps());
        math::float4 sizes[3] = {_mm_mul_ps(size, _mm_set1_ps(inherit.size.x)), size, size};
        if (size3D)
        {
            for (int axis = 1; axis < 3; ++axis)
            {
                const math::float4 s = this->size3D ? _mm_max_ps(StartCurveValue(startSize[axis], t, UniformValues(random.Next())), _mm_setzero_ps()) : size;
                sizes[axis] = _mm_mul_ps(s, _mm_set1_ps(inherit.size[axis]));
            }
        }
        const int sizeAxes = size3D ? 3 : 1;
        for (int axis = 0; axis < sizeAxes; ++axis)
        {
            Store4(particles.size[axis], i, sizes[axis]);
            if (currentSize)
                Store4(particles.noiseSize[axis], i, sizes[axis]);
        }

        const math::float4 sign = RotationDirection(seeds, randomizeRotationDirection);
        auto rotation = [&](int axis) {
            const math::float4 value = StartCurveValue(startRotation[axis], t, UniformValues(random.Next()));
            return _mm_mul_ps(sign, _mm_add_ps(_mm_set1_ps(inherit.rotation[axis]), value));
        };
        Store4(particles.rotation[2], i, rotation(2));
        if (rotation3D)
        {
            for (int axis = 0; axis < 2; ++axis)
                Store4(particles.rotation[axis], i, this->rotation3D ? rotation(axis) : _mm_setzero_ps());
        }
        if (particles.UsesAngularVelocity())
            for (int axis = rotation3D ? 0 : 2; axis < 3; ++axis)
                Fill4(particles.angularVelocity[axis], i, 0.0f);

        for (int axis = 0; axis < 3; ++axis)
        {
            if (particles.UsesEmitterVelocityAtBirth())
                Fill4(particles.emitterVelocity[axis], i, 0.0f);
            if (particles.UsesNoiseStreamA())
                Fill4(particles.noiseStreamA[axis], i, 0.0f);
            if (particles.UsesNoiseStreamB())
                Fill4(particles.noiseStreamB[axis], i, 0.0f);
        }
        if (particles.UsesSpeedModifier())
            Fill4(particles.speedModifier, i, 1.0f);

        const __m128i color = startColor.EvaluateColor32ByModes(t, UniformValues(random.Next()));
        Store4(particles.color, i, MultiplyColor32(color, inheritedColor));

        if (particles.UsesAxisOfRotation())
            for (int axis = 0; axis < 3; ++axis)
                Fill4(particles.axisOfRotation[axis], i, inherit.axisOfRotation[axis]);
        for (int k = 0; k < accumulators; ++k)
            Fill4(particles.subEmitterAccumulator[k], i, 0.0f);
        for (size_t lane = i; lane < i + 4; ++lane)
        {
            if (particles.UsesLightFlags() && lane < particles.lightFlags.size())
                particles.lightFlags.reset(lane);
            if (particles.AreParticleFlagsEnabled() && lane < particles.particleFlags.size())
                particles.particleFlags.reset(lane);
            if (trails && lane < particles.trailWriteIndex.size())
                particles.ResetTrailHistory(lane);
        }
        if (particles.UsesRibbonGroup())
            Store4(particles.ribbonGroup, i, _mm_set1_epi32(int32_t(inherit.emissionSourceTag)));
        for (int stream = 0; stream < 2; ++stream)
            if (particles.UsesCustomData(stream))
                for (int component = 0; component < 4; ++component)
                    Fill4(particles.customData[stream][component], i, 0.0f);
    }
}

void InitialModule::InitializeEmitParams(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, const ParticleSystemParticles& particles,
    const Matrix4x4f& emissionMatrix, const ParticleSystemEmitParams& params, ParticleSystemParticle* records, size_t count)
{
    const math::float4 t = _mm_set1_ps(settings.lengthInSec > 0.0f ? state.time / settings.lengthInSec : 0.0f);
    const float* m = emissionMatrix.GetPtr();
    // Each property over all records before the next, in groups of four where it draws; lanes
    // past count are drawn for and dropped.
    auto perGroup = [&](auto write) {
        for (size_t i = 0; i < count; i += 4)
            write(i, std::min<size_t>(4, count - i));
    };
    auto draw = [&]() { return UniformValues(random.Next()); };
    auto lanes = [](math::float4 v, float out[4]) { _mm_storeu_ps(out, v); };
    if (!params.positionSet)
        for (size_t i = 0; i < count; ++i)
            records[i].position = Vector3f(m[12], m[13], m[14]);
    if (!params.velocitySet)
        for (size_t i = 0; i < count; ++i)
            records[i].velocity = Vector3f(m[8], m[9], m[10]);
    if (!params.axisOfRotationSet && particles.UsesAxisOfRotation())
        for (size_t i = 0; i < count; ++i)
            records[i].axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    if (!params.rotationSet)
    {
        const bool rotation3D = particles.Uses3DRotation();
        perGroup([&](size_t i, size_t n) {
            float x[4] = {}, y[4] = {}, z[4];
            if (rotation3D)
            {
                lanes(StartCurveValue(startRotation[0], t, draw()), x);
                lanes(StartCurveValue(startRotation[1], t, draw()), y);
            }
            lanes(StartCurveValue(startRotation[2], t, draw()), z);
            for (size_t lane = 0; lane < n; ++lane)
                records[i + lane].rotation = Vector3f(x[lane], y[lane], z[lane]);
        });
    }
    if (!params.angularVelocitySet)
        for (size_t i = 0; i < count; ++i)
            records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (!params.startSizeSet)
    {
        const bool size3D = particles.Uses3DSize();
        perGroup([&](size_t i, size_t n) {
            float x[4], y[4], z[4];
            lanes(_mm_max_ps(StartCurveValue(startSize[0], t, draw()), _mm_setzero_ps()), x);
            if (size3D)
            {
                lanes(_mm_max_ps(StartCurveValue(startSize[1], t, draw()), _mm_setzero_ps()), y);
                lanes(_mm_max_ps(StartCurveValue(startSize[2], t, draw()), _mm_setzero_ps()), z);
            }
            for (size_t lane = 0; lane < n; ++lane)
                records[i + lane].startSize = size3D ? Vector3f(x[lane], y[lane], z[lane]) : Vector3f(x[lane], x[lane], x[lane]);
        });
    }
    if (!params.startColorSet)
        perGroup([&](size_t i, size_t n) {
            alignas(16) uint32_t colors[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(colors), startColor.EvaluateColor32ByModes(t, draw()));
            for (size_t lane = 0; lane < n; ++lane)
                std::memcpy(&records[i + lane].color, &colors[lane], sizeof(uint32_t));
        });
    if (!params.randomSeedSet)
        perGroup([&](size_t i, size_t n) {
            alignas(16) uint32_t seeds[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), random.Next());
            for (size_t lane = 0; lane < n; ++lane)
                records[i + lane].randomSeed = seeds[lane];
        });
    if (params.startLifetimeSet)
    {
        for (size_t i = 0; i < count; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
        return;
    }
    perGroup([&](size_t i, size_t n) {
        float lifetimes[4];
        lanes(_mm_max_ps(StartCurveValue(startLifetime, t, draw()), _mm_set1_ps(0.00001f)), lifetimes);
        for (size_t lane = 0; lane < n; ++lane)
            records[i + lane].startLifetime = records[i + lane].remainingLifetime = lifetimes[lane];
    });
}

void InitialModule::InitializePrewarmParticles(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix,
    const Vector3f& emitterVelocity, const PrewarmEmission& emission, uint64_t& writeIndex)
{
    const math::float4 t = _mm_set1_ps(settings.lengthInSec > 0.0f ? emission.time / settings.lengthInSec : 0.0f);
    const float* m = emissionMatrix.GetPtr();
    const Vector3f origin(m[12], m[13], m[14]);
    const Vector3f direction = BirthDirection(emissionMatrix);
    const bool size3D = particles.Uses3DSize();
    const bool rotation3D = particles.Uses3DRotation();
    const int accumulators = particles.GetExtraFloatStreamCount();
    const size_t total = size_t(std::max(emission.count, 0));
    size_t remaining = total;
    for (size_t j = 0; j < total; j += 4, remaining -= std::min<size_t>(remaining, 4))
    {
        alignas(16) float ages[4];
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const uint64_t k = j + lane;
            ages[lane] = k < emission.steppedCount ? emission.firstAge + (emission.stepOrigin + float(k)) * emission.ageStep : emission.firstAge;
        }
        const math::float4 lifetime = _mm_max_ps(StartCurveValue(startLifetime, t, UniformValues(random.Next())), _mm_set1_ps(0.000001f));
        const math::float4 left = _mm_sub_ps(lifetime, _mm_load_ps(ages));
        if (_mm_movemask_ps(_mm_cmpgt_ps(left, _mm_setzero_ps())) == 0)
            continue;
        const size_t i = size_t(writeIndex);
        // Whole groups are written at the running index: the store has room past the last emission.
        Assert(i + 4 <= particles.GetCapacity());
        if (i + 4 > particles.GetCapacity())
            return;
        writeIndex += std::min<size_t>(remaining, 4);
        auto store = [&](ParticleFloatStream& stream, math::float4 v) { _mm_storeu_ps(stream.data() + i, v); };
        auto fill = [&](ParticleFloatStream& stream, float v) { store(stream, _mm_set1_ps(v)); };

        const __m128i seeds = random.Next();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(particles.randomSeed.data() + i), seeds);
        const math::float4 sign = RotationDirection(seeds, randomizeRotationDirection);
        for (int axis = 0; axis < 3; ++axis)
        {
            fill(particles.position[axis], origin[axis]);
            fill(particles.velocity[axis], direction[axis]);
            fill(particles.animatedVelocity[axis], 0.0f);
        }
        store(particles.agePercent, _mm_mul_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(left, lifetime)), _mm_setzero_ps()), _mm_set1_ps(100.0f)));
        store(particles.invStartLifetime, _mm_div_ps(_mm_set1_ps(1.0f), lifetime));

        const math::float4 size = _mm_max_ps(StartCurveValue(startSize[0], t, UniformValues(random.Next())), _mm_setzero_ps());
        math::float4 sizes[3] = {size, size, size};
        if (size3D && this->size3D)
            for (int axis = 1; axis < 3; ++axis)
                sizes[axis] = _mm_max_ps(StartCurveValue(startSize[axis], t, UniformValues(random.Next())), _mm_setzero_ps());
        for (int axis = 0; axis < (size3D ? 3 : 1); ++axis)
        {
            store(particles.size[axis], sizes[axis]);
            if (particles.UsesNoiseSize())
                store(particles.noiseSize[axis], sizes[axis]);
        }
        store(particles.rotation[2], _mm_mul_ps(sign, StartCurveValue(startRotation[2], t, UniformValues(random.Next()))));
        if (rotation3D)
            for (int axis = 0; axis < 2; ++axis)
                store(particles.rotation[axis], this->rotation3D ? _mm_mul_ps(sign, StartCurveValue(startRotation[axis], t, UniformValues(random.Next()))) : _mm_setzero_ps());
        if (particles.UsesAngularVelocity())
            for (int axis = rotation3D ? 0 : 2; axis < 3; ++axis)
                fill(particles.angularVelocity[axis], 0.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            if (particles.UsesEmitterVelocityAtBirth())
                fill(particles.emitterVelocity[axis], emitterVelocity[axis]);
            if (particles.UsesNoiseStreamA())
                fill(particles.noiseStreamA[axis], 0.0f);
            if (particles.UsesNoiseStreamB())
                fill(particles.noiseStreamB[axis], 0.0f);
        }
        if (particles.UsesSpeedModifier())
            fill(particles.speedModifier, 1.0f);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(particles.color.data() + i), startColor.EvaluateColor32ByModes(t, UniformValues(random.Next())));
        if (particles.UsesAxisOfRotation())
            for (int axis = 0; axis < 3; ++axis)
                fill(particles.axisOfRotation[axis], axis == 2 ? 1.0f : 0.0f);
        for (int k = 0; k < accumulators; ++k)
            fill(particles.subEmitterAccumulator[k], 0.0f);
        if (particles.UsesLightFlags())
            for (size_t lane = i; lane < i + 4 && lane < particles.lightFlags.size(); ++lane)
                particles.lightFlags.reset(lane);
        for (int stream = 0; stream < 2; ++stream)
            if (particles.UsesCustomData(stream))
                for (int component = 0; component < 4; ++component)
                    fill(particles.customData[stream][component], 0.0f);
    }
}

namespace
{
std::atomic<bool> s_GravityWarningGiven{false};
constexpr uint32_t kGravityModifierSalt = 0xE2B7C3C3u;

// The 3x3 part of m times v.
Vector3f RotateVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// velocity += d and animatedVelocity = 0 in one pass over the range; with per-lane steps
// (new particles, each born at its own time) d is the change per second, times each lane's step.
void AddAndClear(ParticleSystemParticles& particles, size_t first, size_t last, const Vector3f& d, const math::float4* laneSteps)
{
    float* vx = particles.velocity[0].data();
    float* vy = particles.velocity[1].data();
    float* vz = particles.velocity[2].data();
    float* ax = particles.animatedVelocity[0].data();
    float* ay = particles.animatedVelocity[1].data();
    float* az = particles.animatedVelocity[2].data();
    math::float4 dx = math::Splat(d.x), dy = math::Splat(d.y), dz = math::Splat(d.z);
    const math::float4 zero = math::Zero();
    if (laneSteps)
    {
        dx = _mm_mul_ps(dx, *laneSteps);
        dy = _mm_mul_ps(dy, *laneSteps);
        dz = _mm_mul_ps(dz, *laneSteps);
    }
    for (size_t i = first; i < last; i += 4)
    {
        _mm_store_ps(vx + i, _mm_add_ps(_mm_load_ps(vx + i), dx));
        _mm_store_ps(vy + i, _mm_add_ps(_mm_load_ps(vy + i), dy));
        _mm_store_ps(vz + i, _mm_add_ps(_mm_load_ps(vz + i), dz));
        _mm_store_ps(ax + i, zero);
        _mm_store_ps(ay + i, zero);
        _mm_store_ps(az + i, zero);
    }
}

void ClearStream(ParticleFloatStream& stream, size_t first, size_t last)
{
    float* values = stream.data();
    for (size_t i = first; i < last; i += 4)
        _mm_store_ps(values + i, math::Zero());
}
}

void InitialModule::ResetGravityWarningForTesting()
{
    s_GravityWarningGiven.store(false);
}

Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IPhysics3D* physics = GetModuleInterface<IPhysics3D>())
        return physics->GetGravity();
    // Many update jobs may take the fallback at once: one of them warns.
    if (!s_GravityWarningGiven.exchange(true))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec "
                      "for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::UpdateGravityAndClear(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt, bool rotationModulesActive) const
{
    const size_t last = (end + 3) & ~size_t(3);
    if (first >= last)
        return;
    const float t = state.time / settings.lengthInSec;
    const Vector3f g = GetGravity();
    // The step loop gives one step to all lanes; new particles each their own: then d is per
    // second and the lanes' steps scale it.
    const bool uniform = _mm_movemask_ps(_mm_cmpeq_ps(dt, math::Splat(_mm_cvtss_f32(dt)))) == 0xF;
    const float step = uniform ? _mm_cvtss_f32(dt) : 1.0f;
    const math::float4 laneScale = uniform ? math::Splat(1.0f) : dt;
    const bool worldSpace = settings.moveWithTransform == kSimulationSpaceWorld;
    const uint16_t mode = gravityModifier.minMaxState;
    if (mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars)
    {
        Vector3f d(g.x * step, g.y * step, g.z * step);
        if (!worldSpace)
            d = RotateVector(state.worldToLocal, d);
        // Between the two modifier values by each particle's own random value.
        const float low = mode == kMinMaxCurveTwoScalars ? gravityModifier.minScalar : gravityModifier.Evaluate(t, 0.0f);
        const float high = mode == kMinMaxCurveTwoScalars ? gravityModifier.scalar : gravityModifier.Evaluate(t, 1.0f);
        const math::float4 lowLanes = math::Splat(low), spread = math::Splat(high - low), zero = math::Zero();
        const math::float4 dx = math::Splat(d.x), dy = math::Splat(d.y), dz = math::Splat(d.z);
        float* vx = particles.velocity[0].data();
        float* vy = particles.velocity[1].data();
        float* vz = particles.velocity[2].data();
        float* ax = particles.animatedVelocity[0].data();
        float* ay = particles.animatedVelocity[1].data();
        float* az = particles.animatedVelocity[2].data();
        const uint32_t* seeds = particles.randomSeed.data();
        for (size_t i = first; i < last; i += 4)
        {
            const math::float4 r = ParticleRandom01x4(seeds + i, kGravityModifierSalt);
            const math::float4 m = _mm_mul_ps(_mm_add_ps(lowLanes, _mm_mul_ps(r, spread)), laneScale);
            _mm_store_ps(vx + i, _mm_add_ps(_mm_load_ps(vx + i), _mm_mul_ps(dx, m)));
            _mm_store_ps(vy + i, _mm_add_ps(_mm_load_ps(vy + i), _mm_mul_ps(dy, m)));
            _mm_store_ps(vz + i, _mm_add_ps(_mm_load_ps(vz + i), _mm_mul_ps(dz, m)));
            _mm_store_ps(ax + i, zero);
            _mm_store_ps(ay + i, zero);
            _mm_store_ps(az + i, zero);
        }
    }
    else if (g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f)
    {
        const float m = mode == kMinMaxCurveCurve ? gravityModifier.Evaluate(t, 0.0f) : gravityModifier.scalar;
        Vector3f d(g.x * m * step, g.y * m * step, g.z * m * step);
        if (!worldSpace)
            d = RotateVector(state.worldToLocal, d);
        AddAndClear(particles, first, last, d, uniform ? nullptr : &laneScale);
    }
    else
    {
        for (ParticleFloatStream& axis : particles.animatedVelocity)
            ClearStream(axis, first, last);
    }
    if (rotationModulesActive && particles.UsesAngularVelocity())
    {
        if (particles.Uses3DRotation())
        {
            ClearStream(particles.angularVelocity[0], first, last);
            ClearStream(particles.angularVelocity[1], first, last);
        }
        ClearStream(particles.angularVelocity[2], first, last);
    }
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(startLifetime, "startLifetime");
    // A NaN lifetime would make immortal particles: non-finite values take the defaults.
    ReplaceNonFiniteScalars(startLifetime, 5.0f);
    ClampMinMaxCurveScalarsToRange(startLifetime, 0.0001f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(startSpeed, "startSpeed");
    ReplaceNonFiniteScalars(startSpeed, 5.0f);
    ClampMinMaxCurveScalars(startSpeed);
    transfer.Transfer(startColor, "startColor");
    static const char* const kSizeNames[3] = {"startSize", "startSizeY", "startSizeZ"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startSize[axis], kSizeNames[axis]);
        ReplaceNonFiniteScalars(startSize[axis], 1.0f);
        ClampMinMaxCurveScalarsPositive(startSize[axis]);
    }
    static const char* const kRotationNames[3] = {"startRotationX", "startRotationY", "startRotation"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startRotation[axis], kRotationNames[axis]);
        ReplaceNonFiniteScalars(startRotation[axis], 0.0f);
        ClampMinMaxCurveScalarsAngle(startRotation[axis]);
    }
    ParticleSystemModule::WriteAndClamp01(transfer, randomizeRotationDirection, "randomizeRotationDirection");
    randomizeRotationDirection = ParticleSystemModule::FiniteOr(randomizeRotationDirection, 0.0f);
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // A plain number then, taken as it is.
            float modifier = 0.0f;
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastProperty())
                gravityModifier.Initialize(kMinMaxCurveScalar, ParticleSystemModule::FiniteOr(modifier, 0.0f));
            return;
        }
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
    ReplaceNonFiniteScalars(gravityModifier, 0.0f);
    ClampMinMaxCurveScalars(gravityModifier);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(InitialModule)

namespace
{
const ModulePropertyInfo kInitialModuleProperties[] = {
    {"looping", &NonObjectTypes::Bool, 0},
    {"simulationSpeed", &NonObjectTypes::Float, 1},
    {"startDelay", &NonObjectTypes::Float, 2},
    {"InitialModule.startLifetime.scalar", &NonObjectTypes::Float, 3},
    {"InitialModule.startLifetime.minScalar", &NonObjectTypes::Float, 4},
    {"InitialModule.startSpeed.scalar", &NonObjectTypes::Float, 5},
    {"InitialModule.startSpeed.minScalar", &NonObjectTypes::Float, 6},
    {"InitialModule.startSize.scalar", &NonObjectTypes::Float, 7},
    {"InitialModule.startSize.minScalar", &NonObjectTypes::Float, 8},
    {"InitialModule.startSizeY.scalar", &NonObjectTypes::Float, 9},
    {"InitialModule.startSizeY.minScalar", &NonObjectTypes::Float, 10},
    {"InitialModule.startSizeZ.scalar", &NonObjectTypes::Float, 11},
    {"InitialModule.startSizeZ.minScalar", &NonObjectTypes::Float, 12},
    {"InitialModule.startRotationX.scalar", &NonObjectTypes::Float, 13},
    {"InitialModule.startRotationX.minScalar", &NonObjectTypes::Float, 14},
    {"InitialModule.startRotationY.scalar", &NonObjectTypes::Float, 15},
    {"InitialModule.startRotationY.minScalar", &NonObjectTypes::Float, 16},
    {"InitialModule.startRotation.scalar", &NonObjectTypes::Float, 17},
    {"InitialModule.startRotation.minScalar", &NonObjectTypes::Float, 18},
    {"InitialModule.startColor.minColor.r", &NonObjectTypes::Float, 19},
    {"InitialModule.startColor.minColor.g", &NonObjectTypes::Float, 20},
    {"InitialModule.startColor.minColor.b", &NonObjectTypes::Float, 21},
    {"InitialModule.startColor.minColor.a", &NonObjectTypes::Float, 22},
    {"InitialModule.startColor.maxColor.r", &NonObjectTypes::Float, 23},
    {"InitialModule.startColor.maxColor.g", &NonObjectTypes::Float, 24},
    {"InitialModule.startColor.maxColor.b", &NonObjectTypes::Float, 25},
    {"InitialModule.startColor.maxColor.a", &NonObjectTypes::Float, 26},
    {"InitialModule.randomizeRotationDirection", &NonObjectTypes::Float, 27},
    {"InitialModule.gravityModifier.scalar", &NonObjectTypes::Float, 28},
    {"InitialModule.gravityModifier.minScalar", &NonObjectTypes::Float, 29},
};

constexpr int32_t kInitialFirstCurveRow = 3;
constexpr int32_t kInitialFirstColorRow = 19;

// Rows 3-18: lifetime, speed, the three sizes, the three rotations.
template<class Module>
auto& InitialCurveOfRow(Module& module, int32_t index)
{
    const int32_t curve = (index - kInitialFirstCurveRow) / 2;
    if (curve == 0)
        return module.startLifetime;
    if (curve == 1)
        return module.startSpeed;
    return curve < 5 ? module.startSize[curve - 2] : module.startRotation[curve - 5];
}
}

void InitialModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties));
}

float InitialModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const InitialModule& module = system.GetModules().initial;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
        return index % 2 == 1 ? InitialCurveOfRow(module, index).scalar : InitialCurveOfRow(module, index).minScalar;
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
        return MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(settings.looping);
        case 1: return settings.simulationSpeed;
        case 2: return settings.startDelay.scalar;
        case 27: return module.randomizeRotationDirection;
        case 28: return module.gravityModifier.scalar;
        case 29: return module.gravityModifier.minScalar;
        default: return 0.0f;
    }
}

void InitialModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties), index, value, false))
        return;
    InitialModule& module = system.GetModules().initial;
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
    {
        const int32_t curve = (index - kInitialFirstCurveRow) / 2;
        const bool minScalar = index % 2 == 0;
        if (curve == 0)
            WriteMinMaxCurveScalarClamped(module.startLifetime, minScalar, value, 0.0001f, ParticleSystemModule::kNoUpperBound);
        else if (curve == 1)
            WriteMinMaxCurveScalarClamped(module.startSpeed, minScalar, value, -100000.0f, 100000.0f);
        else if (curve < 5)
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, 0.0f, 100000.0f);
        else
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, -1745.3292f, 1745.3292f);
        return;
    }
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
    {
        MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow) = value;
        return;
    }
    switch (index)
    {
        case 0: settings.looping = ModulePropertyFlag(value); break;
        case 1: settings.simulationSpeed = ParticleSystemModule::ClampToRange(value, 0.0f, 100.0f); break;
        case 2: system.SetStartDelayScalar(value); break;
        case 27: module.randomizeRotationDirection = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: WriteMinMaxCurveScalarClamped(module.gravityModifier, index == 29, value, -100000.0f, 100000.0f); break;
    }
}
