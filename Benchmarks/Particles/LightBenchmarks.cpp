// The lights module's update of 1,000 lit particles (pooled records, refreshed in place) against
// copy-constructing 1,000 light records from the template and freeing them, as an update that
// made new lights every time would.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kLitParticles = 1000;

struct LightData
{
    LightData()
    {
        light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        light->m_Type = kLightSpot;
        light->m_Range = 10.0f;
        light->m_Intensity = 2.0f;
        system = ProduceObject<ParticleSystem>();
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemParticles& particles = system->GetParticleStorage();
        particles.SetParticleCount(kLitParticles);
        particles.AddLightFlags();
        for (size_t i = 0; i < kLitParticles; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(float(i % 10), float(i / 10 % 10), float(i / 100));
            particle.velocity = Vector3f(0.0f, 1.0f, float(i % 3));
            particle.startSize = Vector3f(0.5f, 0.5f, 0.5f);
            particle.color = ColorRGBA32(255, 200, 100, 255);
            particle.startLifetime = 10.0f;
            particle.remainingLifetime = 10.0f - float(i % 10);
            particle.randomSeed = ParticleSeed(i);
            particles.SetParticles(&particle, 1, i);
            particles.lightFlags.set(i, true);
        }
        LightsModule& lights = system->GetModules().lights;
        lights.enabled = true;
        lights.maxLights = int32_t(kLitParticles);
        lights.PrepareTemplate(light, 1, false);
    }
    SharedLightData* light;
    ParticleSystem* system;
};

void BM_Kestu_LightsModuleUpdate(benchmark::State& state)
{
    LightData& d = SharedData<LightData>();
    ParticleSystem& system = *d.system;
    TimePasses(state, kLitParticles, [&] {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        system.GetModules().lights.Update(data, system.GetParticleStorage(), 0, kLitParticles);
    });
}

void BM_Anchor_CopyLightRecords(benchmark::State& state)
{
    LightData& d = SharedData<LightData>();
    SharedLightData* records[kLitParticles];
    TimePasses(state, kLitParticles, [&] {
        for (size_t i = 0; i < kLitParticles; ++i)
            records[i] = KESTU_NEW(SharedLightData, MemLabelIdentifier::Particles, *d.light);
        for (size_t i = 0; i < kLitParticles; ++i)
            records[i]->Release();
    });
}

BENCHMARK(BM_Kestu_LightsModuleUpdate);
BENCHMARK(BM_Anchor_CopyLightRecords);
} // namespace

void PrepareLightBenchmarks()
{
    SharedData<LightData>();
}

void PrintLightRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("LightsModule::Update, 1,000 lit particles vs copy-constructing 1,000 light records", "BM_Kestu_LightsModuleUpdate",
        "BM_Anchor_CopyLightRecords");
}
