// The main module against plain code in the same run:
// - InitialModule::UpdateGravityAndClear over 10,000 particles with a constant modifier (mode 0)
//   and a modifier between two constants per particle (mode 3), against a scalar loop over
//   std::vector<float> doing the same additions (with the same per-particle random value in
//   mode 3) and the same clears;
// - the layout read of the main settings and of the main module (their clamps included) against
//   a memcpy of the same bytes;
// - InitialModule::InitializeParticles for 1,000 new particles (lifetime, size, rotation and
//   colour each between two constants) against a scalar loop drawing from one Rand per particle,
//   evaluating the same constants and writing a plain std::vector structure of arrays.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Utilities/Random.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kGravityParticles = 10000;
constexpr float kGravityStep = 1.0f / 60.0f;

struct GravityData
{
    GravityData()
    {
        particles.SetParticleCount(kGravityParticles);
        for (size_t i = 0; i < kGravityParticles; ++i)
        {
            particles.randomSeed[i] = ParticleSeed(i);
            for (int axis = 0; axis < 3; ++axis)
                particles.velocity[axis][i] = particles.animatedVelocity[axis][i] = 0.0f;
        }
        settings.moveWithTransform = kSimulationSpaceWorld;
        constant.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f);
        between.gravityModifier.Initialize(kMinMaxCurveTwoScalars, 2.0f);
        between.gravityModifier.minScalar = 0.5f;
        for (int axis = 0; axis < 3; ++axis)
        {
            velocity[axis].assign(kGravityParticles, 0.0f);
            animated[axis].assign(kGravityParticles, 0.0f);
        }
        seeds.resize(kGravityParticles);
        for (size_t i = 0; i < kGravityParticles; ++i)
            seeds[i] = particles.randomSeed[i];
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    ParticleSystemReadOnlyState settings{MemLabelIdentifier::Particles};
    ParticleSystemState state;
    InitialModule constant{MemLabelIdentifier::Particles};
    InitialModule between{MemLabelIdentifier::Particles};
    std::vector<float> velocity[3];
    std::vector<float> animated[3];
    std::vector<uint32_t> seeds;
};

void BM_Kestu_GravityConstant(benchmark::State& state)
{
    GravityData& d = SharedData<GravityData>();
    TimePasses(state, kGravityParticles, [&] { d.constant.UpdateGravityAndClear(d.settings, d.state, d.particles, 0, kGravityParticles, math::Splat(kGravityStep), false); });
}

void BM_Kestu_GravityBetweenConstants(benchmark::State& state)
{
    GravityData& d = SharedData<GravityData>();
    TimePasses(state, kGravityParticles, [&] { d.between.UpdateGravityAndClear(d.settings, d.state, d.particles, 0, kGravityParticles, math::Splat(kGravityStep), false); });
}

void ScalarClear(GravityData& d, size_t n)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        float* a = d.animated[axis].data();
        for (size_t i = 0; i < n; ++i)
            a[i] = 0.0f;
    }
}

void BM_Anchor_ScalarGravityConstant(benchmark::State& state)
{
    GravityData& d = SharedData<GravityData>();
    const float add[3] = {0.0f, -9.81f * 1.0f * kGravityStep, 0.0f};
    TimePasses(state, kGravityParticles, [&] {
        for (int axis = 0; axis < 3; ++axis)
        {
            float* v = d.velocity[axis].data();
            for (size_t i = 0; i < kGravityParticles; ++i)
                v[i] += add[axis];
        }
        ScalarClear(d, kGravityParticles);
    });
}

void BM_Anchor_ScalarGravityBetweenConstants(benchmark::State& state)
{
    GravityData& d = SharedData<GravityData>();
    const float g[3] = {0.0f, -9.81f * kGravityStep, 0.0f};
    TimePasses(state, kGravityParticles, [&] {
        float* vx = d.velocity[0].data();
        float* vy = d.velocity[1].data();
        float* vz = d.velocity[2].data();
        const uint32_t* seeds = d.seeds.data();
        for (size_t i = 0; i < kGravityParticles; ++i)
        {
            const float m = 0.5f + ParticleRandom01(seeds[i], 0xE2B7C3C3u) * 1.5f;
            vx[i] += g[0] * m;
            vy[i] += g[1] * m;
            vz[i] += g[2] * m;
        }
        ScalarClear(d, kGravityParticles);
    });
}

// The main settings and the main module as a system lays them out, one after the other.
struct MainNode
{
    ParticleSystemReadOnlyState settings{MemLabelIdentifier::Particles};
    InitialModule initial{MemLabelIdentifier::Particles};
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        settings.Transfer(transfer);
        transfer.Transfer(initial, "InitialModule");
    }
};

struct StoredMain
{
    MainNode node;
    StoredLayout layout;
};

StoredMain& GetStoredMain()
{
    static StoredMain stored = [] {
        StoredMain s;
        s.node.initial.startLifetime.Initialize(kMinMaxCurveTwoScalars, 4.0f);
        s.node.initial.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f);
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteValueLayout(s.node, written, kNoTransferFlags);
        s.layout.Keep(written);
        return s;
    }();
    return stored;
}

void BM_Kestu_MainSettingsAndModuleLayoutRead(benchmark::State& state)
{
    StoredMain& stored = GetStoredMain();
    TimeLayoutRead(state, stored.layout, [&](LayoutBinaryReader& reader) { reader.Transfer(stored.node, "Base"); });
}

void BM_Anchor_MainBytesMemcpy(benchmark::State& state)
{
    TimeMemcpy(state, GetStoredMain().layout);
}

constexpr size_t kNewParticles = 1000;

struct StartData
{
    StartData()
    {
        particles.SetCapacity(kNewParticles);
        particles.SetParticleCount(kNewParticles);
        auto between = [](MinMaxCurve& curve, float low, float high) {
            curve.Initialize(kMinMaxCurveTwoScalars, high);
            curve.minScalar = low;
        };
        between(module.startLifetime, 2.0f, 4.0f);
        between(module.startSize[0], 0.5f, 1.5f);
        between(module.startRotation[2], 0.0f, 1.0f);
        module.startColor.SetDefaults(kMinMaxGradientTwoColors);
        module.startColor.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        module.random.SetSeedPerLane(12345);
        for (std::vector<float>* stream : {&lifetime, &size, &rotation, &agePercent})
            stream->assign(kNewParticles, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            position[axis].assign(kNewParticles, 0.0f);
            velocity[axis].assign(kNewParticles, 0.0f);
        }
        color.assign(kNewParticles, 0);
        seed.assign(kNewParticles, 0);
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    InitialModule module{MemLabelIdentifier::Particles};
    std::vector<float> lifetime, size, rotation, agePercent, position[3], velocity[3];
    std::vector<uint32_t> color, seed;
};

void BM_Kestu_InitializeParticles(benchmark::State& state)
{
    StartData& d = SharedData<StartData>();
    TimePasses(state, kNewParticles, [&] { d.module.InitializeParticles(d.particles, Matrix4x4f::identity, 0, math::Splat(0.5f)); });
}

void BM_Anchor_ScalarStartValues(benchmark::State& state)
{
    StartData& d = SharedData<StartData>();
    uint32_t next = 12345;
    TimePasses(state, kNewParticles, [&] {
        for (size_t i = 0; i < kNewParticles; ++i)
        {
            Rand random(next++);
            d.seed[i] = random.Get();
            d.lifetime[i] = 1.0f / (2.0f + random.GetFloat() * 2.0f);
            d.size[i] = 0.5f + random.GetFloat();
            d.rotation[i] = random.GetFloat();
            const uint32_t grey = uint32_t(random.GetFloat() * 255.0f + 0.5f);
            d.color[i] = grey * 0x010101u | 0xFF000000u;
            d.agePercent[i] = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                d.position[axis][i] = 0.0f;
                d.velocity[axis][i] = axis == 2 ? 1.0f : 0.0f;
            }
        }
    });
}

BENCHMARK(BM_Kestu_InitializeParticles);
BENCHMARK(BM_Anchor_ScalarStartValues);
BENCHMARK(BM_Kestu_GravityConstant);
BENCHMARK(BM_Anchor_ScalarGravityConstant);
BENCHMARK(BM_Kestu_GravityBetweenConstants);
BENCHMARK(BM_Anchor_ScalarGravityBetweenConstants);
BENCHMARK(BM_Kestu_MainSettingsAndModuleLayoutRead);
BENCHMARK(BM_Anchor_MainBytesMemcpy);
} // namespace

void PrepareMainModuleBenchmarks()
{
    SharedData<GravityData>();
    GetStoredMain();
    SharedData<StartData>();
}

void PrintMainModuleRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("UpdateGravityAndClear mode 0 vs scalar std::vector loop", "BM_Kestu_GravityConstant", "BM_Anchor_ScalarGravityConstant");
    reporter.PrintLabelledRatio("UpdateGravityAndClear mode 3 vs scalar std::vector loop", "BM_Kestu_GravityBetweenConstants", "BM_Anchor_ScalarGravityBetweenConstants");
    reporter.PrintLabelledRatio("InitializeParticles 1,000 new particles vs scalar loop of one Rand each", "BM_Kestu_InitializeParticles", "BM_Anchor_ScalarStartValues");
    reporter.PrintLabelledRatio("main settings + main module layout read vs memcpy", "BM_Kestu_MainSettingsAndModuleLayoutRead", "BM_Anchor_MainBytesMemcpy");
}
