// The noise module's step: the scroll, the split into jobs and the twelve kernel instances
// (dimension x octave form x axis form) that push particles along the field's curl.
#include <algorithm>
#include <cmath>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

namespace
{
using math::float4;

struct NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    size_t begin;
    size_t end;
    float fieldOffset[4];
    float timeSteps[4];
};

constexpr size_t kParticlesPerJob = 500;
constexpr size_t kStackJobs = 2000 / sizeof(NoiseJobData);

// A curve at time t with the random factor 1: its upper value.
float UpperValue(const MinMaxCurve& curve, float t)
{
    return curve.Evaluate(t, 1.0f);
}

inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

template<int kDimensions, bool kFractal>
NoiseDerivatives Sample(const float4* point, float4 frequency, int32_t octaves, float4 scale, float4 multiplier)
{
    if constexpr (kFractal)
        return FractalNoiseDerivatives<kDimensions>(point, frequency, octaves, scale, multiplier);
    else if constexpr (kDimensions == 1)
        return NoiseDerivatives1D(point[0], frequency);
    else if constexpr (kDimensions == 2)
        return NoiseDerivatives2D(point[0], point[1], frequency);
    else
        return NoiseDerivatives3D(point[0], point[1], point[2], frequency);
}

template<int kDimensions, bool kFractal, bool kSeparateAxes>
void CurlNoiseKernel(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& module = *job.module;
    ParticleSystemParticles& particles = *job.particles;
    // A NaN frequency counts as the smallest one too.
    const float f = module.frequency > 0.000001f ? module.frequency : 0.000001f;
    const float inverse = 1.0f / f;
    const float damping = module.damping ? inverse : 1.0f;
    const float remapScale = 0.5f * inverse;
    const float ox = 100.0f * job.fieldOffset[0], oy = 100.0f * job.fieldOffset[1], oz = 100.0f * job.fieldOffset[2];
    const float4 s = math::Splat(module.scrollOffset);
    const float4 frequency = math::Splat(f);
    const float4 octaveScale = math::Splat(module.octaveScale);
    const float4 octaveMultiplier = math::Splat(module.octaveMultiplier);
    const MinMaxCurve* strengths[3] = {&module.strength, kSeparateAxes ? &module.strengthY : &module.strength, kSeparateAxes ? &module.strengthZ : &module.strength};
    const MinMaxCurve* remaps[3] = {&module.remap, kSeparateAxes ? &module.remapY : &module.remap, kSeparateAxes ? &module.remapZ : &module.remap};
    const bool rotates = module.rotationAmount.scalar != 0.0f;
    const bool rotation3D = particles.Uses3DRotation();
    const bool noiseSum = particles.UsesNoiseStreamA();
    const bool noiseSample = particles.UsesNoiseStreamB();

    for (size_t group = job.begin; group < job.end; group += 4)
    {
        const size_t count = std::min<size_t>(4, job.end - group);
        float lanes[3][4];
        for (int axis = 0; axis < 3; ++axis)
            for (size_t k = 0; k < 4; ++k)
                lanes[axis][k] = particles.position[axis][group + (k < count ? k : 0)];
        const float4 x = _mm_add_ps(_mm_loadu_ps(lanes[0]), math::Splat(ox));
        const float4 y = _mm_add_ps(_mm_loadu_ps(lanes[1]), math::Splat(oy));
        const float4 z = _mm_add_ps(_mm_loadu_ps(lanes[2]), math::Splat(oz));
        const float4 x2 = _mm_add_ps(x, math::Splat(100.0f));
        NoiseDerivatives d[3];
        if constexpr (kDimensions == 1)
        {
            const float4 p1[1] = {_mm_add_ps(z, s)}, p2[1] = {_mm_add_ps(x2, s)}, p3[1] = {_mm_add_ps(y, s)};
            d[0] = Sample<1, kFractal>(p1, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[1] = Sample<1, kFractal>(p2, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[2] = Sample<1, kFractal>(p3, frequency, module.octaves, octaveScale, octaveMultiplier);
        }
        else if constexpr (kDimensions == 2)
        {
            const float4 p1[2] = {z, _mm_add_ps(y, s)}, p2[2] = {x2, _mm_add_ps(z, s)}, p3[2] = {y, _mm_add_ps(x2, s)};
            d[0] = Sample<2, kFractal>(p1, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[1] = Sample<2, kFractal>(p2, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[2] = Sample<2, kFractal>(p3, frequency, module.octaves, octaveScale, octaveMultiplier);
        }
        else
        {
            const float4 p1[3] = {z, y, _mm_add_ps(x, s)}, p2[3] = {x2, z, _mm_add_ps(y, s)}, p3[3] = {y, x2, _mm_add_ps(z, s)};
            d[0] = Sample<3, kFractal>(p1, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[1] = Sample<3, kFractal>(p2, frequency, module.octaves, octaveScale, octaveMultiplier);
            d[2] = Sample<3, kFractal>(p3, frequency, module.octaves, octaveScale, octaveMultiplier);
        }
        float curl[3][4];
        _mm_storeu_ps(curl[0], _mm_sub_ps(d[2].a, d[1].b));
        _mm_storeu_ps(curl[1], _mm_sub_ps(d[0].a, d[2].b));
        _mm_storeu_ps(curl[2], _mm_sub_ps(d[1].a, d[0].b));

        for (size_t k = 0; k < count; ++k)
        {
            const size_t i = group + k;
            const uint32_t seed = particles.randomSeed[i];
            const float t = particles.agePercent[i] * 0.01f;
            const float dt = job.timeSteps[k];
            float strength[3];
            if (kSeparateAxes)
            {
                // One generator's first three outputs.
                Rand random(seed + NoiseModule::kStrengthStream);
                for (int axis = 0; axis < 3; ++axis)
                    strength[axis] = strengths[axis]->Evaluate(t, ParticleRandomFloat(random.Get()));
            }
            else
                strength[0] = strength[1] = strength[2] = module.strength.Evaluate(t, ParticleRandom01(seed, NoiseModule::kStrengthStream));
            float n[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                float c = curl[axis][k];
                if (module.remapEnabled)
                {
                    const float u = Clamp01(c * remapScale * 0.5f + 0.5f);
                    c = UpperValue(*remaps[axis], u) * (f + f);
                }
                n[axis] = strength[axis] * damping * c;
            }
            const float push = module.positionAmount.Evaluate(t, ParticleRandom01(seed, NoiseModule::kPositionStream));
            for (int axis = 0; axis < 3; ++axis)
                particles.animatedVelocity[axis][i] += push * n[axis];
            if (rotates)
            {
                const float q = module.rotationAmount.Evaluate(t, ParticleRandom01(seed, NoiseModule::kRotationStream));
                const float turn = q * (dt * 0.008726646f);
                for (int axis = rotation3D ? 0 : 2; axis < 3; ++axis)
                    particles.rotation[axis][i] += turn * n[axis];
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                if (noiseSum)
                    particles.noiseStreamA[axis][i] += dt * n[axis];
                if (noiseSample)
                    particles.noiseStreamB[axis][i] = n[axis];
            }
        }
    }
}

template<int kDimensions, bool kFractal, bool kSeparateAxes>
void ScheduleNoiseJobs(const NoiseModule& module, ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& settings, size_t begin,
    size_t end, const float timeSteps[4])
{
    size_t perJob = 0;
    const uint32_t jobs = NoiseModule::GetJobSplit(uint32_t(end - begin), perJob);
    if (jobs == 0)
        return;
    NoiseJobData stackRecords[kStackJobs];
    JobFunctionAndData stackTable[kStackJobs];
    dynamic_array<NoiseJobData> heapRecords(MemLabelIdentifier::TempAlloc);
    dynamic_array<JobFunctionAndData> heapTable(MemLabelIdentifier::TempAlloc);
    NoiseJobData* records = stackRecords;
    JobFunctionAndData* table = stackTable;
    if (jobs > kStackJobs)
    {
        heapRecords.resize_uninitialized(jobs);
        heapTable.resize_uninitialized(jobs);
        records = heapRecords.data();
        table = heapTable.data();
    }
    float offset[4];
    NoiseModule::GetFieldOffset(settings.randomSeed, offset);
    for (uint32_t i = 0; i < jobs; ++i)
    {
        NoiseJobData& record = records[i];
        record.module = &module;
        record.particles = &particles;
        record.begin = std::min(begin + i * perJob, end);
        record.end = std::min(begin + (i + 1) * perJob, end);
        std::copy(offset, offset + 4, record.fieldOffset);
        std::copy(timeSteps, timeSteps + 4, record.timeSteps);
        table[i].function = &CurlNoiseKernel<kDimensions, kFractal, kSeparateAxes>;
        table[i].userData = &record;
    }
    if (jobs == 1)
    {
        CurlNoiseKernel<kDimensions, kFractal, kSeparateAxes>(&records[0]);
        return;
    }
    JobGroupHandle handle;
    ScheduleMultipleJobsNoDependency(handle, table, jobs);
    SyncJobGroupHandle(handle);
}

template<int kDimensions>
void Dispatch(const NoiseModule& module, ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& settings, size_t begin, size_t end,
    const float timeSteps[4])
{
    const bool fractal = module.octaves >= 2;
    if (fractal)
        module.separateAxes ? ScheduleNoiseJobs<kDimensions, true, true>(module, particles, settings, begin, end, timeSteps)
                            : ScheduleNoiseJobs<kDimensions, true, false>(module, particles, settings, begin, end, timeSteps);
    else
        module.separateAxes ? ScheduleNoiseJobs<kDimensions, false, true>(module, particles, settings, begin, end, timeSteps)
                            : ScheduleNoiseJobs<kDimensions, false, false>(module, particles, settings, begin, end, timeSteps);
}
} // namespace

uint32_t NoiseModule::GetJobSplit(uint32_t count, size_t& perJob)
{
    const uint32_t jobs = (count + uint32_t(kParticlesPerJob) - 1) / uint32_t(kParticlesPerJob);
    perJob = jobs == 0 ? 0 : ((size_t(count) + jobs - 1) / jobs + 3) & ~size_t(3);
    return jobs;
}

void NoiseModule::UpdateSize(ParticleSystemParticles& particles, size_t begin, size_t end, bool sizeWritten) const
{
    if (sizeAmount.scalar == 0.0f || !particles.UsesNoiseStreamB() || !particles.UsesNoiseSize())
        return;
    end = std::min(end, particles.GetParticleCount());
    const int axes = particles.Uses3DSize() ? 3 : 1;
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (int axis = 0; axis < axes; ++axis)
    {
        const float* source = (sizeWritten ? particles.noiseSize[axis] : particles.size[axis]).data();
        const float* sample = particles.noiseStreamB[axis].data();
        float* target = particles.noiseSize[axis].data();
        WithCurveMode(sizeAmount.minMaxState, [&](auto mode) {
            for (size_t i = begin; i < end; ++i)
            {
                const float a = ModuleCurveValue<decltype(mode)::value>(sizeAmount, ages[i] * 0.01f, ParticleRandom01(seeds[i], kSizeStream));
                target[i] = source[i] * NonNegativeSizeFactor(0.5f * a * sample[i] + 1.0f);
            }
        });
    }
}

void NoiseModule::GetFieldOffset(uint32_t randomSeed, float out[4])
{
    Rand random(randomSeed);
    for (int i = 0; i < 3; ++i)
        out[i] = ParticleRandomFloat(random.Get());
    out[3] = 0.0f;
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& particles, size_t begin, size_t end, const float timeSteps[4],
    bool advanceScroll, float systemTime)
{
    if (advanceScroll)
        scrollOffset += timeSteps[0] * UpperValue(scrollSpeed, systemTime / settings.lengthInSec);
    end = std::min(end, particles.GetParticleCount());
    if (begin >= end && quality >= 0 && quality <= 2)
        return;
    switch (quality)
    {
        case 0: Dispatch<1>(*this, particles, settings, begin, end, timeSteps); return;
        case 1: Dispatch<2>(*this, particles, settings, begin, end, timeSteps); return;
        case 2: Dispatch<3>(*this, particles, settings, begin, end, timeSteps); return;
        default: ErrorString("Unexpected number of dimensions passed to particle noise");
    }
}
