// Particle storage and curve forms against plain code in the same run:
// - TwoSegmentCubic::Evaluate of 100,000 random ages against AnimationCurve::Evaluate of the same
//   curve (the reason the fast form exists);
// - ParticleSystemParticles::SetParticleCount and CopyParticle (grow, then kill half the
//   particles by moving the last ones down) against the same on a plain structure of
//   std::vector<float>, one per always-present stream;
// - SegmentedCubic::EvaluateDoubleIntegral of four ages at once against four calls of one age;
// - EmissionModule::GetTimeEmissionCount with eight repeating bursts against the plain
//   rate-only computation (amount, carry, floor) for the same intervals;
// - building and destroying a system's block of 22 modules (their curves and gradients) against
//   new and delete of a plain struct of the same size;
// - reading one system from its version-6 layout (main settings and every module) against a
//   memcpy of the same bytes;
// - UpdateSystem of 10,000 and 100,000 particles with no module (one step: the module pass, age,
//   move, find no dead) against the same work as plain loops over std::vector<float>;
// - the colour-over-lifetime kernel over 10,000 particles against a per-particle float gradient
//   evaluation multiplied in floats;
// - one frame's begin and end update of 500 playing systems (about 1000 particles each) on 2 and
//   8 workers against the same on 1 worker (the scaling of the per-system jobs);
// - EmitParticles of 1,000 particles per step (start values, spread over the step, compaction)
//   against appending the same number to a plain structure of std::vector<float>;
// - UpdateBounds of a procedural system (a handful of curve ranges) against the simulated
//   bounds over its 10,000 particles.
// The curve forms' evaluation is inline, so it is compiled here at the fixture's level. The loops
// index raw pointers, since the precompiled standard containers keep the build's level.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include <random>
#include <map>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Math/AnimationCurve.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

// MainModuleBenchmarks.cpp.
void PrepareMainModuleBenchmarks();
void PrintMainModuleRatios(Kestu::Bench::RatioReporter& reporter);
// SheetBenchmarks.cpp.
void PrepareSheetBenchmarks();
void PrintSheetRatios(Kestu::Bench::RatioReporter& reporter);
// MotionModuleBenchmarks.cpp.
void PrepareMotionModuleBenchmarks();
void PrintMotionModuleRatios(Kestu::Bench::RatioReporter& reporter);
// EventBenchmarks.cpp.
void PrepareEventBenchmarks();
void PrintEventRatios(Kestu::Bench::RatioReporter& reporter);
// BindingBenchmarks.cpp
void PrepareBindings();
void PrintBindingRatios(Kestu::Bench::RatioReporter& reporter);
// VelocityBenchmarks.cpp.
void PrepareVelocityBenchmarks();
void PrintVelocityRatios(Kestu::Bench::RatioReporter& reporter);
// NoiseBenchmarks.cpp.
void PrepareNoiseBenchmarks();
void PrintNoiseRatios(Kestu::Bench::RatioReporter& reporter);

void PrepareForceFieldBenchmarks();
void PrintForceFieldRatios(Kestu::Bench::RatioReporter& reporter);
void PrepareLightBenchmarks();
void PrintLightRatios(Kestu::Bench::RatioReporter& reporter);

namespace
{
constexpr int kEvaluations = 100000;
constexpr size_t kParticles = 10000;
// position, velocity and animated velocity (3 each), rotation z, size x, colour, seed, age and
// inverse lifetime.
constexpr int kAlwaysPresentStreams = 15;

Keyframe Key(float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

struct Data
{
    AnimationCurve threeKeys;
    AnimationCurve sixKeys;
    std::vector<float> ages;
    const float* Ages() const { return ages.data(); }
};

Data& GetData()
{
    static Data data = [] {
        Data d;
        d.threeKeys.m_Curve.push_back(Key(0.0f, 0.5f, 0.0f, 2.0f));
        d.threeKeys.m_Curve.push_back(Key(0.4f, 1.5f, -1.0f, -1.0f));
        d.threeKeys.m_Curve.push_back(Key(1.0f, -0.5f, 0.5f, 0.0f));
        const float times[] = {0.1f, 0.25f, 0.4f, 0.6f, 0.75f, 0.9f};
        for (int i = 0; i < 6; ++i)
            d.sixKeys.m_Curve.push_back(Key(times[i], float(i % 3), 0.5f, -0.5f));
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> age(0.0f, 1.0f);
        for (int i = 0; i < kEvaluations; ++i)
            d.ages.push_back(age(rng));
        return d;
    }();
    return data;
}

void BM_Kestu_TwoSegmentCubic(benchmark::State& state)
{
    TwoSegmentCubic form;
    form.Build(GetData().threeKeys, 2.0f);
    const float* ages = GetData().Ages();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kEvaluations; ++i)
            sum += form.Evaluate(ages[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

void BM_Anchor_AnimationCurveEvaluate(benchmark::State& state)
{
    AnimationCurve curve = GetData().threeKeys;
    const float* ages = GetData().Ages();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kEvaluations; ++i)
            sum += curve.Evaluate(ages[i]) * 2.0f;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

// Grow from half to all particles, then kill the first half by moving the last particle into
// each freed slot, and shrink back.
void BM_Kestu_StorageResizeAndCopy(benchmark::State& state)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetCapacity(kParticles);
    particles.SetParticleCount(kParticles);
    for (auto _ : state)
    {
        particles.SetParticleCount(kParticles);
        size_t count = kParticles;
        for (size_t i = 0; i < kParticles / 2; ++i)
            particles.KillParticle(i, count);
        particles.SetParticleCount(count);
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles / 2));
}

void BM_Anchor_VectorSoAResizeAndCopy(benchmark::State& state)
{
    std::vector<std::vector<float>> streams(kAlwaysPresentStreams);
    for (std::vector<float>& stream : streams)
    {
        stream.reserve(kParticles);
        stream.resize(kParticles);
    }
    float* data[kAlwaysPresentStreams];
    for (auto _ : state)
    {
        for (int s = 0; s < kAlwaysPresentStreams; ++s)
        {
            streams[size_t(s)].resize(kParticles);
            data[s] = streams[size_t(s)].data();
        }
        size_t count = kParticles;
        for (size_t i = 0; i < kParticles / 2; ++i)
        {
            const size_t last = --count;
            for (float* stream : data)
                stream[i] = stream[last];
        }
        for (std::vector<float>& stream : streams)
            stream.resize(count);
        benchmark::DoNotOptimize(data[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles / 2));
}

SegmentedCubic DoubleIntegrated()
{
    SegmentedCubic form;
    form.Build(GetData().sixKeys, 2.0f);
    form.DoubleIntegrate();
    return form;
}

void BM_Kestu_DoubleIntegralFourWide(benchmark::State& state)
{
    const SegmentedCubic form = DoubleIntegrated();
    const float* ages = GetData().Ages();
    for (auto _ : state)
    {
        math::float4 sum = math::Zero();
        for (int i = 0; i < kEvaluations; i += 4)
            sum = _mm_add_ps(sum, form.EvaluateDoubleIntegral(math::Load(ages + i)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

void BM_Anchor_DoubleIntegralOneByOne(benchmark::State& state)
{
    const SegmentedCubic form = DoubleIntegrated();
    const float* ages = GetData().Ages();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kEvaluations; ++i)
            sum += _mm_cvtss_f32(form.EvaluateDoubleIntegral(math::Splat(ages[i])));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

constexpr int kEmissionSteps = 10000;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kDuration = 5.0f;

void BM_Kestu_TimeEmissionCountEightBursts(benchmark::State& state)
{
    EmissionModule module(MemLabelIdentifier::Particles);
    ParticleSystemEmissionData& data = module.GetData();
    data.burstCount = 8;
    for (int i = 0; i < 8; ++i)
    {
        data.bursts[i].time = 0.5f * float(i);
        data.bursts[i].cycleCount = 0;
        data.bursts[i].repeatInterval = 0.25f + 0.05f * float(i);
        data.bursts[i].probability = 0.75f;
    }
    ParticleSystemEmissionState emission;
    for (auto _ : state)
    {
        uint32_t total = 0, rate = 0;
        float t = 0.0f;
        for (int i = 0; i < kEmissionSteps; ++i)
        {
            float next = t + kStep;
            if (next >= kDuration)
                next -= kDuration;
            total += EmissionModule::GetTimeEmissionCount(emission, data, t, next, kDuration, rate);
            t = next;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmissionSteps);
}

void BM_Anchor_RateOnlyEmission(benchmark::State& state)
{
    const float rate = 10.0f;
    float carry = 0.0f;
    for (auto _ : state)
    {
        uint32_t total = 0;
        float t = 0.0f;
        for (int i = 0; i < kEmissionSteps; ++i)
        {
            float next = t + kStep;
            if (next >= kDuration)
                next -= kDuration;
            const float amount = (next < t ? next + (kDuration - t) : next - t) * rate;
            const float sum = amount + carry;
            const float whole = std::floor(sum);
            carry = sum - whole;
            total += uint32_t(whole);
            t = next;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmissionSteps);
}

void BM_Kestu_ModuleBlockCreateDestroy(benchmark::State& state)
{
    for (auto _ : state)
    {
        ParticleSystemModules* modules = ParticleSystemModules::Create(MemLabelIdentifier::Particles);
        benchmark::DoNotOptimize(modules);
        ParticleSystemModules::Destroy(modules, MemLabelIdentifier::Particles);
    }
}

struct PlainModuleBlock
{
    alignas(16) unsigned char bytes[sizeof(ParticleSystemModules)];
};

void BM_Anchor_PlainStructNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        PlainModuleBlock* block = new PlainModuleBlock;
        benchmark::DoNotOptimize(block);
        delete block;
    }
}

// One default system's layout, read back in blocks as files are.
struct StoredSystem
{
    ParticleSystem* system;
    Kestu::Bench::StoredLayout layout;
};

StoredSystem& GetStoredSystem()
{
    static StoredSystem stored = [] {
        StoredSystem s;
        s.system = ProduceObject<ParticleSystem>();
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(*s.system, written);
        s.layout.Keep(written);
        return s;
    }();
    return stored;
}

void BM_Kestu_SystemLayoutRead(benchmark::State& state)
{
    StoredSystem& stored = GetStoredSystem();
    Kestu::Bench::TimeLayoutRead(state, stored.layout, [&](LayoutBinaryReader& reader) { reader.TransferObject(*stored.system); });
}

void BM_Anchor_SystemBytesMemcpy(benchmark::State& state)
{
    Kestu::Bench::TimeMemcpy(state, GetStoredSystem().layout);
}

// One system holding count long-lived particles, no module but the main one (one system per
// count, made on first use).
ParticleSystem& GetUpdatedSystem(size_t count)
{
    static std::map<size_t, ParticleSystem*> systems;
    ParticleSystem*& system = systems[count];
    if (system != nullptr)
        return *system;
    system = ProduceObject<ParticleSystem>();
    system->GetModules().emission.enabled = false;
    ParticleSystemParticles& particles = system->GetParticleStorage();
    particles.SetParticleCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle particle = {};
        particle.velocity = Vector3f(float(i % 7), 1.0f, -float(i % 3));
        particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
        particle.startLifetime = particle.remainingLifetime = 1e9f;
        particle.randomSeed = uint32_t(i);
        particles.SetParticles(&particle, 1, i);
    }
    return *system;
}

// One step of a system without modules: the step's module pass (clearing the module velocities),
// ageing, moving and the search for the dead; with job workers (the second argument) a system of
// 100,000 particles shares its step among them.
void SetWorkers(int32_t workers);

void BM_Kestu_UpdateSystemNoModules(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    SetWorkers(int32_t(state.range(1)));
    ParticleSystem& system = GetUpdatedSystem(count);
    for (auto _ : state)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        UpdateSystem(data, 0, 0);
        benchmark::DoNotOptimize(system.GetParticleStorage().position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    state.counters["workers"] = double(GetJobQueueWorkerCount());
}

// The same system with the velocity module on, its three axes as curves over the lifetime: a
// step that computes rather than streams, where the job workers can share the work.
void BM_Kestu_UpdateSystemVelocityCurves(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    SetWorkers(int32_t(state.range(1)));
    ParticleSystem& system = GetUpdatedSystem(count);
    VelocityModule& velocity = system.GetModules().velocity;
    for (MinMaxCurve* axis : {&velocity.x, &velocity.y, &velocity.z})
        axis->Initialize(kMinMaxCurveCurve, 1.0f);
    velocity.enabled = true;
    for (auto _ : state)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        UpdateSystem(data, 0, 0);
        benchmark::DoNotOptimize(system.GetParticleStorage().position[0].data());
    }
    velocity.enabled = false;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    state.counters["workers"] = double(GetJobQueueWorkerCount());
}

// The same work as plain loops over std::vector<float> arrays on one thread: the module
// velocities cleared, the ages advanced and capped, the positions moved by velocity plus module
// velocity, the dead counted. The count is a constant, so the compiler vectorises the loops.
template<size_t count>
void BM_Anchor_VectorIntegrateAndAge(benchmark::State& state)
{
    std::vector<float> position[3], velocity[3], animated[3], age(count, 0.0f), inverse(count, 1e-9f);
    for (int axis = 0; axis < 3; ++axis)
    {
        position[axis].assign(count, 0.0f);
        velocity[axis].assign(count, 1.0f);
        animated[axis].assign(count, 0.0f);
    }
    const float step = 0.02f;
    for (auto _ : state)
    {
        for (int axis = 0; axis < 3; ++axis)
            std::fill(animated[axis].begin(), animated[axis].end(), 0.0f);
        float* a = age.data();
        const float* inv = inverse.data();
        for (size_t i = 0; i < count; ++i)
            a[i] = std::min(a[i] + 100.0f * step * inv[i], 100.00001f);
        for (int axis = 0; axis < 3; ++axis)
        {
            float* p = position[axis].data();
            const float* v = velocity[axis].data();
            const float* w = animated[axis].data();
            for (size_t i = 0; i < count; ++i)
                p[i] += (v[i] + w[i]) * step;
        }
        size_t alive = 0;
        for (size_t i = 0; i < count; ++i)
            alive += a[i] > 100.0f ? 0 : 1;
        benchmark::DoNotOptimize(alive);
        benchmark::DoNotOptimize(position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

constexpr size_t kEmitted = 1000;

// 1,000 particles emitted into an emptied system per iteration (start values, placement along
// the step, compaction).
void BM_Kestu_EmitParticles(benchmark::State& state)
{
    static ParticleSystem* system = [] {
        ParticleSystem* made = ProduceObject<ParticleSystem>();
        made->GetModules().initial.maxNumParticles = 100000;
        return made;
    }();
    ParticleSystemParticles& particles = system->GetParticleStorage();
    system->GetState().emission.reciprocal = 1.0f / float(kEmitted);
    for (auto _ : state)
    {
        particles.SetParticleCount(0);
        ParticleSystemUpdateData data(*system, system->GetReadOnlyState(), system->GetState(), 0.02f);
        EmitParticles(data, particles, uint32_t(kEmitted), uint32_t(kEmitted), 1.0f, 0.02f, 0.0f);
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEmitted));
}

void BM_Anchor_SoAAppend(benchmark::State& state)
{
    std::vector<float> streams[12];
    std::vector<uint32_t> seeds;
    for (auto _ : state)
    {
        for (std::vector<float>& stream : streams)
            stream.clear();
        seeds.clear();
        for (size_t i = 0; i < kEmitted; ++i)
        {
            for (size_t k = 0; k < 12; ++k)
                streams[k].push_back(float(i + k));
            seeds.push_back(uint32_t(i));
        }
        benchmark::DoNotOptimize(streams[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEmitted));
}

// Bounds of the 10,000-particle system: from its curves (procedural) against over its particles.
void BoundsOf(benchmark::State& state, bool procedural)
{
    ParticleSystem& system = GetUpdatedSystem(kParticles);
    system.GetState().procedural = procedural;
    system.GetState().explicitParticles = false;
    for (auto _ : state)
    {
        UpdateBounds(system);
        benchmark::DoNotOptimize(system.GetState().boundsMax);
    }
    system.GetState().procedural = false;
    state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_Kestu_ProceduralBounds(benchmark::State& state)
{
    BoundsOf(state, true);
}
void BM_Anchor_SimulatedBounds(benchmark::State& state)
{
    BoundsOf(state, false);
}

// A 2 s fast-forward of a system emitting 1,000 a second for lifetimes of 2 s, in fixed steps of
// 0.02 s: its emissions recorded and placed at the end in closed form, against emitting and
// simulating the same window step by step.
void FastForward(benchmark::State& state, uint32_t flags)
{
    static ParticleSystem* system = [] {
        ParticleSystem* made = ProduceObject<ParticleSystem>();
        made->GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 1000.0f);
        made->GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 2.0f);
        made->GetModules().initial.maxNumParticles = 100000;
        made->GetReadOnlyState().lengthInSec = 5.0f;
        made->GetReadOnlyState().looping = true;
        made->Play(false);
        return made;
    }();
    ParticleSystemState& systemState = system->GetState();
    for (auto _ : state)
    {
        system->GetParticleStorage().SetParticleCount(0);
        systemState.time = 0.0f;
        systemState.timeOwed = 0.0f;
        systemState.emission.carry = 0.0f;
        ParticleSystemUpdateData data(*system, system->GetReadOnlyState(), systemState, 2.0f);
        UpdateSystem(data, kParticleUpdateFixedStep | flags, 0);
        benchmark::DoNotOptimize(system->GetParticleStorage().position[2].data());
    }
    state.counters["particles"] = double(system->GetParticleCount());
}
void BM_Kestu_PlaceBatchesFastForward(benchmark::State& state)
{
    FastForward(state, kParticleUpdateBatchedEmission);
}
void BM_Anchor_SteppedFastForward(benchmark::State& state)
{
    FastForward(state, 0);
}

// A two-key gradient over the same particles' ages.
ColorModule& GetColourModule()
{
    static ColorModule module = [] {
        ColorModule made(MemLabelIdentifier::Particles);
        made.gradient.SetMode(kMinMaxGradientGradient);
        const GradientColorKey keys[] = {{ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(0.0f, 0.25f, 1.0f, 1.0f), 1.0f}};
        made.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
        return made;
    }();
    return module;
}

void BM_Kestu_ColourOverLifetime(benchmark::State& state)
{
    const ParticleSystemParticles& particles = GetUpdatedSystem(kParticles).GetParticleStorage();
    const ColorModule& module = GetColourModule();
    std::vector<ColorRGBA32> colours(kParticles, ColorRGBA32(200, 150, 100, 255));
    for (auto _ : state)
    {
        module.Update(particles, colours.data(), kParticles);
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Anchor_FloatGradientPerParticle(benchmark::State& state)
{
    const ParticleSystemParticles& particles = GetUpdatedSystem(kParticles).GetParticleStorage();
    const MinMaxGradient& gradient = GetColourModule().gradient;
    std::vector<ColorRGBAf> colours(kParticles, ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f));
    const float* ages = particles.agePercent.data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const ColorRGBAf g = gradient.Evaluate(ages[i] * 0.01f, 0.5f);
            colours[i] = ColorRGBAf(colours[i].r * g.r, colours[i].g * g.g, colours[i].b * g.b, colours[i].a * g.a);
        }
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// 10,000 particles at ages spread over their lives, for the baked colour kernels.
const ParticleSystemParticles& GetAgedParticles()
{
    static ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    static const bool filled = [] {
        particles.SetParticleCount(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.startLifetime = particle.remainingLifetime = 1.0f;
            particle.randomSeed = Kestu::Bench::ParticleSeed(i);
            particles.SetParticles(&particle, 1, i);
            particles.agePercent[i] = float(i % 1001) * 0.1f;
        }
        return true;
    }();
    (void)filled;
    return particles;
}

void RunColourKernel(benchmark::State& state, const ColorModule& module)
{
    const ParticleSystemParticles& particles = GetAgedParticles();
    std::vector<ColorRGBA32> colours(kParticles, ColorRGBA32(200, 150, 100, 255));
    for (auto _ : state)
    {
        module.Update(particles, colours.data(), kParticles);
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Kestu_GradientBlendKernel(benchmark::State& state)
{
    RunColourKernel(state, GetColourModule());
}

void BM_Kestu_TwoGradientsKernel(benchmark::State& state)
{
    static ColorModule module = [] {
        ColorModule made(MemLabelIdentifier::Particles);
        made.gradient.SetMode(kMinMaxGradientTwoGradients);
        made.gradient.GetOrCreateMaxGradient() = GetColourModule().gradient.GetOrCreateMaxGradient();
        return made;
    }();
    RunColourKernel(state, module);
}

// What the baked lookup replaces: the gradient evaluated and packed per particle, then a scalar
// rounded multiply.
void BM_Anchor_PackedGradientPerParticle(benchmark::State& state)
{
    const ParticleSystemParticles& particles = GetAgedParticles();
    const Gradient& gradient = *GetColourModule().gradient.FindMaxGradient();
    std::vector<ColorRGBA32> colours(kParticles, ColorRGBA32(200, 150, 100, 255));
    const float* ages = particles.agePercent.data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const __m128i packed = gradient.Evaluate4Packed(_mm_set1_ps(ages[i] * 0.01f));
            const uint32_t g = uint32_t(_mm_cvtsi128_si32(packed));
            colours[i] = MultiplyColor32Rounded(colours[i], ColorRGBA32(uint8_t(g), uint8_t(g >> 8), uint8_t(g >> 16), uint8_t(g >> 24)));
        }
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// 500 playing systems (no game objects: no transform to follow) and a time manager whose frames
// last 1/60 s on a scripted clock.
double s_PipelineClock = 0.0;
double PipelineClock()
{
    return s_PipelineClock;
}

TimeManager& GetPipelineWorld()
{
    static TimeManager* time = [] {
        if (GetParticleSystemManagerPtr() == nullptr)
            CreateParticleSystemManager();
        SetStartupClock(&PipelineClock);
        TimeManager* made = ProduceObject<TimeManager>();
        made->Reset();
        made->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, made);
        for (int i = 0; i < 500; ++i)
        {
            ParticleSystem* system = ProduceObject<ParticleSystem>();
            system->GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 1000.0f);
            system->GetInitialModule().startLifetime.Initialize(kMinMaxCurveScalar, 1.0f);
            system->GetState().playState = kParticleSystemPlaying;
            system->AddToPlayingList();
        }
        return made;
    }();
    return *time;
}

void SetWorkers(int32_t workers)
{
    if (IsJobQueueCreated() && int32_t(GetJobQueueWorkerCount()) == workers)
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Job", "Job.Worker", workers);
}

void BM_Kestu_UpdateAllWorkers(benchmark::State& state)
{
    TimeManager& time = GetPipelineWorld();
    SetWorkers(int32_t(state.range(0)));
    // A second of frames first, so that every system holds its steady thousand particles.
    for (int i = 0; i < 60; ++i)
    {
        s_PipelineClock += 1.0 / 60.0;
        time.Update();
        ParticleSystemUpdateAllNow();
    }
    for (auto _ : state)
    {
        s_PipelineClock += 1.0 / 60.0;
        time.Update();
        ParticleSystemBeginUpdateAll();
        ParticleSystemEndUpdateAll();
    }
}

BENCHMARK(BM_Kestu_TwoSegmentCubic);
BENCHMARK(BM_Anchor_AnimationCurveEvaluate);
BENCHMARK(BM_Kestu_StorageResizeAndCopy);
BENCHMARK(BM_Anchor_VectorSoAResizeAndCopy);
BENCHMARK(BM_Kestu_DoubleIntegralFourWide);
BENCHMARK(BM_Anchor_DoubleIntegralOneByOne);
BENCHMARK(BM_Kestu_TimeEmissionCountEightBursts);
BENCHMARK(BM_Anchor_RateOnlyEmission);
BENCHMARK(BM_Kestu_ModuleBlockCreateDestroy);
BENCHMARK(BM_Anchor_PlainStructNewDelete);
BENCHMARK(BM_Kestu_SystemLayoutRead);
BENCHMARK(BM_Anchor_SystemBytesMemcpy);
BENCHMARK(BM_Kestu_UpdateSystemVelocityCurves)->Args({100000, 0})->Args({100000, 8})->UseRealTime();
BENCHMARK(BM_Kestu_UpdateSystemNoModules)->Args({10000, 0})->Args({100000, 0})->Args({100000, 4})->Args({100000, 8})->Args({1000000, 0})->Args({1000000, 8})->UseRealTime();
BENCHMARK_TEMPLATE(BM_Anchor_VectorIntegrateAndAge, 10000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Anchor_VectorIntegrateAndAge, 100000)->UseRealTime();
BENCHMARK(BM_Kestu_ColourOverLifetime);
BENCHMARK(BM_Kestu_GradientBlendKernel);
BENCHMARK(BM_Kestu_TwoGradientsKernel);
BENCHMARK(BM_Anchor_PackedGradientPerParticle);
BENCHMARK(BM_Anchor_FloatGradientPerParticle);
BENCHMARK(BM_Kestu_EmitParticles);
BENCHMARK(BM_Anchor_SoAAppend);
BENCHMARK(BM_Kestu_ProceduralBounds);
BENCHMARK(BM_Anchor_SimulatedBounds);
BENCHMARK(BM_Kestu_PlaceBatchesFastForward);
BENCHMARK(BM_Anchor_SteppedFastForward);
BENCHMARK(BM_Kestu_UpdateAllWorkers)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    GetData();
    PrepareBindings();
    GetStoredSystem();
    PrepareMainModuleBenchmarks();
    PrepareSheetBenchmarks();
    PrepareMotionModuleBenchmarks();
    PrepareEventBenchmarks();
    PrepareVelocityBenchmarks();
    PrepareNoiseBenchmarks();
    PrepareForceFieldBenchmarks();
    PrepareLightBenchmarks();
    GetUpdatedSystem(kParticles);
    GetColourModule();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("TwoSegmentCubic::Evaluate vs AnimationCurve::Evaluate", "BM_Kestu_TwoSegmentCubic", "BM_Anchor_AnimationCurveEvaluate");
        reporter.PrintLabelledRatio("SetParticleCount + KillParticle vs std::vector<float> SoA", "BM_Kestu_StorageResizeAndCopy", "BM_Anchor_VectorSoAResizeAndCopy");
        reporter.PrintLabelledRatio("EvaluateDoubleIntegral four-wide vs four single calls", "BM_Kestu_DoubleIntegralFourWide", "BM_Anchor_DoubleIntegralOneByOne");
        PrintBindingRatios(reporter);
        reporter.PrintLabelledRatio("GetTimeEmissionCount, 8 bursts vs rate only", "BM_Kestu_TimeEmissionCountEightBursts", "BM_Anchor_RateOnlyEmission");
        reporter.PrintLabelledRatio("module block create + destroy vs new/delete of a plain struct", "BM_Kestu_ModuleBlockCreateDestroy", "BM_Anchor_PlainStructNewDelete");
        reporter.PrintLabelledRatio("version-6 layout read of a system vs memcpy of its bytes", "BM_Kestu_SystemLayoutRead", "BM_Anchor_SystemBytesMemcpy");
        PrintMainModuleRatios(reporter);
        PrintSheetRatios(reporter);
        PrintMotionModuleRatios(reporter);
        PrintEventRatios(reporter);
        PrintVelocityRatios(reporter);
        PrintNoiseRatios(reporter);
        PrintForceFieldRatios(reporter);
        PrintLightRatios(reporter);
        reporter.PrintLabelledRatio("UpdateSystem, 10,000 particles, no module vs plain loops", "BM_Kestu_UpdateSystemNoModules/10000/0",
            "BM_Anchor_VectorIntegrateAndAge<10000>");
        reporter.PrintLabelledRatio("UpdateSystem, 100,000 particles, no module vs plain loops", "BM_Kestu_UpdateSystemNoModules/100000/0",
            "BM_Anchor_VectorIntegrateAndAge<100000>");
        reporter.PrintLabelledRatio("UpdateSystem, 100,000 particles, 8 workers vs 1", "BM_Kestu_UpdateSystemNoModules/100000/8",
            "BM_Kestu_UpdateSystemNoModules/100000/0");
        reporter.PrintLabelledRatio("UpdateSystem with velocity curves, 100,000 particles, 8 workers vs 1", "BM_Kestu_UpdateSystemVelocityCurves/100000/8",
            "BM_Kestu_UpdateSystemVelocityCurves/100000/0");
        reporter.PrintLabelledRatio("colour over lifetime kernel vs per-particle float gradient", "BM_Kestu_ColourOverLifetime", "BM_Anchor_FloatGradientPerParticle");
        reporter.PrintLabelledRatio("baked blend gradient kernel vs packed gradient per particle", "BM_Kestu_GradientBlendKernel", "BM_Anchor_PackedGradientPerParticle");
        reporter.PrintLabelledRatio("two baked gradients kernel vs packed gradient per particle", "BM_Kestu_TwoGradientsKernel", "BM_Anchor_PackedGradientPerParticle");
        reporter.PrintLabelledRatio("EmitParticles, 1,000 per step vs appending to a plain SoA", "BM_Kestu_EmitParticles", "BM_Anchor_SoAAppend");
        reporter.PrintLabelledRatio("UpdateBounds procedural vs simulated over 10,000 particles", "BM_Kestu_ProceduralBounds", "BM_Anchor_SimulatedBounds");
        reporter.PrintLabelledRatio("PlaceBatches fast-forward of 2 s vs simulating it step by step", "BM_Kestu_PlaceBatchesFastForward", "BM_Anchor_SteppedFastForward");
        reporter.PrintLabelledRatio("begin + end update of 500 systems, 2 workers vs 1", "BM_Kestu_UpdateAllWorkers/2", "BM_Kestu_UpdateAllWorkers/1");
        reporter.PrintLabelledRatio("begin + end update of 500 systems, 8 workers vs 1", "BM_Kestu_UpdateAllWorkers/8", "BM_Kestu_UpdateAllWorkers/1");
    });
    return Kestu::Bench::FinishBenchmarks();
}
