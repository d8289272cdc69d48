// The collision and sub-emitter steps against plain code in the same run:
// - CollisionModule::CollidePlanes + RespondToCollisions over 10,000 particles and six planes
//   (each particle tests all six, the last one hits) against a scalar loop over std::vector
//   positions using glm::reflect;
// - SubModule::UpdateBirth with 1,000 parents and two birth sub-emitters (the children's
//   emission included) against a scalar loop computing the same windows and carries only;
// - TrailModule::UpdateTrails for 1,000 moving particles keeping about ten points each against
//   a std::deque per particle with push_back and the same expiry;
// - CollisionModule::CollideVoxelCache for 10,000 particles spread over 2,500 cached cells (every
//   particle finds a plane) against std::unordered_map<uint64_t, ...> lookups of the same keys.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/Random.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kCollidingParticles = 10000;
constexpr size_t kParents = 1000;

struct PlaneData
{
    PlaneData()
    {
        system = ProduceObject<ParticleSystem>();
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemParticles& particles = system->GetParticleStorage();
        particles.SetParticleCount(kCollidingParticles);
        for (size_t i = 0; i < kCollidingParticles; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(float(i % 100) * 0.01f, 0.05f, 0.0f);
            particle.velocity = Vector3f(1.0f, -6.0f, float(i % 3));
            particle.startSize = Vector3f(0.2f, 0.2f, 0.2f);
            particle.startLifetime = particle.remainingLifetime = 1e9f;
            particle.randomSeed = uint32_t(i);
            particles.SetParticles(&particle, 1, i);
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            startPosition[axis].assign(particles.position[axis].begin(), particles.position[axis].end());
            startVelocity[axis].assign(particles.velocity[axis].begin(), particles.velocity[axis].end());
        }
        // Five walls far away, the floor last.
        const Vector3f normals[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, 1, 0)};
        for (int k = 0; k < 6; ++k)
            planes[k] = ParticleCollisionPlane{normals[k], k < 5 ? 100.0f : 0.0f, k + 1};
        system->GetModules().collision.bounce.Initialize(kMinMaxCurveTwoScalars, 1.0f);
        system->GetModules().collision.dampen.Initialize(kMinMaxCurveScalar, 0.1f);
    }
    void Reset()
    {
        ParticleSystemParticles& particles = system->GetParticleStorage();
        for (int axis = 0; axis < 3; ++axis)
        {
            std::copy(startPosition[axis].begin(), startPosition[axis].end(), particles.position[axis].begin());
            std::copy(startVelocity[axis].begin(), startVelocity[axis].end(), particles.velocity[axis].begin());
        }
    }
    ParticleSystem* system;
    ParticleCollisionPlane planes[6];
    std::vector<float> startPosition[3], startVelocity[3];
};

void BM_Kestu_CollidePlanesAndRespond(benchmark::State& state)
{
    PlaneData& d = SharedData<PlaneData>();
    ParticleSystem& system = *d.system;
    ParticleSystemParticles& particles = system.GetParticleStorage();
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        d.Reset();
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        records.clear();
        CollisionModule::CollidePlanes(d.planes, 6, particles, 0, kCollidingParticles, 0.5f, records);
        system.GetModules().collision.RespondToCollisions(data, particles, records.data(), records.size());
        benchmark::DoNotOptimize(particles.position[1].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCollidingParticles));
}

void BM_Anchor_GlmReflectLoop(benchmark::State& state)
{
    PlaneData& d = SharedData<PlaneData>();
    std::vector<glm::vec3> position(kCollidingParticles), velocity(kCollidingParticles);
    std::vector<float> size(kCollidingParticles, 0.2f), age(kCollidingParticles, 0.0f);
    glm::vec3 normals[6];
    float distances[6];
    for (int k = 0; k < 6; ++k)
    {
        normals[k] = glm::vec3(d.planes[k].normal.x, d.planes[k].normal.y, d.planes[k].normal.z);
        distances[k] = d.planes[k].distance;
    }
    Rand random(1);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCollidingParticles; ++i)
        {
            position[i] = glm::vec3(d.startPosition[0][i], d.startPosition[1][i], d.startPosition[2][i]);
            velocity[i] = glm::vec3(d.startVelocity[0][i], d.startVelocity[1][i], d.startVelocity[2][i]);
        }
        for (size_t i = 0; i < kCollidingParticles; ++i)
        {
            const float r = size[i] * 0.5f;
            for (int k = 0; k < 6; ++k)
            {
                const float dist = glm::dot(normals[k], position[i]) + distances[k];
                const float along = glm::dot(velocity[i], normals[k]);
                if (dist > r || along == 0.0f)
                    continue;
                const glm::vec3 contact = position[i] + velocity[i] * (-(dist - r) / along);
                const float bounce = random.GetFloat(), keep = 0.9f;
                const glm::vec3 offset = glm::reflect(position[i] - contact, normals[k]) * keep;
                position[i] = contact + offset - normals[k] * ((1.0f - bounce) * glm::dot(offset, normals[k]));
                const glm::vec3 u = glm::reflect(velocity[i], normals[k]) * keep;
                velocity[i] = u - normals[k] * ((1.0f - bounce) * glm::dot(u, normals[k]));
                age[i] += 0.0f;
                break;
            }
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(velocity.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCollidingParticles));
}

struct BirthData
{
    BirthData()
    {
        parent = ProduceObject<ParticleSystem>();
        ParticleSystemParticles& particles = parent->GetParticleStorage();
        particles.SetParticleCount(kParents);
        for (size_t i = 0; i < kParents; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.velocity = Vector3f(0.0f, 1.0f, 0.0f);
            particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
            particle.startLifetime = particle.remainingLifetime = 2.0f;
            particle.randomSeed = ParticleSeed(i);
            particles.SetParticles(&particle, 1, i);
            particles.agePercent[i] = float(i % 90) + 1.0f;
        }
        particles.SetExtraFloatStreamCount(2);
        for (ParticleSystem*& child : children)
        {
            child = ProduceObject<ParticleSystem>();
            child->GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
            child->GetModules().initial.maxNumParticles = 1000000;
        }
    }
    ParticleSystem* parent;
    ParticleSystem* children[2];
};

void BM_Kestu_UpdateBirthTwoEntries(benchmark::State& state)
{
    BirthData& d = SharedData<BirthData>();
    ParticleSystem& parent = *d.parent;
    for (auto _ : state)
    {
        for (ParticleSystem* child : d.children)
            child->GetParticleStorage().SetParticleCount(0);
        ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.02f);
        SubEmitterEntry entries[2] = {{0, 1.0f, d.children[0], 0}, {0, 1.0f, d.children[1], 0}};
        data.subEmittersByType[kSubEmitterBirth] = entries;
        data.subEmitterCountByType[kSubEmitterBirth] = 2;
        SubModule::UpdateBirth(data, parent.GetParticleStorage(), 0, kParents, math::Splat(0.02f));
        data.subEmitterCountByType[kSubEmitterBirth] = 0;
        benchmark::DoNotOptimize(d.children[0]->GetParticleStorage().position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParents));
}

void BM_Anchor_BirthWindowsScalar(benchmark::State& state)
{
    BirthData& d = SharedData<BirthData>();
    const ParticleSystemParticles& particles = d.parent->GetParticleStorage();
    std::vector<float> carry[2] = {std::vector<float>(kParents, 0.0f), std::vector<float>(kParents, 0.0f)};
    const float dt = 0.02f;
    for (auto _ : state)
    {
        uint32_t emitted = 0;
        for (int entry = 0; entry < 2; ++entry)
        {
            for (size_t i = 0; i < kParents; ++i)
            {
                const float q = particles.invStartLifetime[i];
                const float delay = 0.0f * ParticleRandom01(particles.randomSeed[i], kSubEmitterDelayStream);
                const float a = particles.agePercent[i];
                const float tn = a * 0.01f - delay * q, ts = tn / q;
                if (!(tn >= 0.0f && tn < 1.0f && ts < FLT_MAX))
                    continue;
                const float before = std::max(((a - dt * 100.0f * q) * 0.01f - delay * q) / q, 0.0f);
                const float total = carry[entry][i] + (ts - before) * 10.0f;
                const float whole = std::floor(total);
                carry[entry][i] = total - whole;
                emitted += uint32_t(whole);
            }
        }
        benchmark::DoNotOptimize(emitted);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParents));
}

constexpr size_t kTrailedParticles = 1000;
constexpr float kTrailStep = 0.01f;
constexpr float kTrailMove = 0.1f; // per step, past the minimum distance: a point every step

struct TrailData
{
    TrailData()
    {
        system = ProduceObject<ParticleSystem>();
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        TrailModule& trail = system->GetModules().trail;
        trail.enabled = true;
        trail.minVertexDistance = 0.05f;
        trail.lifetime.Initialize(kMinMaxCurveScalar, 0.01f); // of 10 s: points live 0.1 s
        ParticleSystemParticles& particles = system->GetParticleStorage();
        particles.SetParticleCount(kTrailedParticles);
        for (size_t i = 0; i < kTrailedParticles; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(float(i), 0.0f, 0.0f);
            particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
            particle.startLifetime = particle.remainingLifetime = 10.0f;
            particle.randomSeed = ParticleSeed(i);
            particles.SetParticles(&particle, 1, i);
        }
        particles.AddTrailHistory();
    }
    ParticleSystem* system;
};

void BM_Kestu_UpdateTrails(benchmark::State& state)
{
    TrailData& d = SharedData<TrailData>();
    ParticleSystem& system = *d.system;
    ParticleSystemParticles& particles = system.GetParticleStorage();
    TrailModule& trail = system.GetModules().trail;
    for (auto _ : state)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), kTrailStep);
        trail.UpdateTrails(data, particles, 0, kTrailedParticles, kTrailStep);
        float* y = particles.position[1].data();
        for (size_t i = 0; i < kTrailedParticles; ++i)
            y[i] += kTrailMove;
        benchmark::DoNotOptimize(particles.trailPoints);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailedParticles));
}

void BM_Anchor_DequePushBack(benchmark::State& state)
{
    struct Point
    {
        glm::vec3 position;
        float time;
    };
    std::vector<std::deque<Point>> trails(kTrailedParticles);
    std::vector<glm::vec3> position(kTrailedParticles);
    for (size_t i = 0; i < kTrailedParticles; ++i)
        position[i] = glm::vec3(float(i), 0.0f, 0.0f);
    const float life = 0.1f, minDistance2 = 0.05f * 0.05f;
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kTrailStep;
        for (size_t i = 0; i < kTrailedParticles; ++i)
        {
            std::deque<Point>& trail = trails[i];
            while (trail.size() >= 2 && time > life + trail[1].time)
                trail.pop_front();
            if (trail.size() == 1 && time > life + trail.front().time)
                trail.clear();
            if (!trail.empty())
            {
                const glm::vec3 step = position[i] - trail.back().position;
                if (glm::dot(step, step) <= minDistance2)
                    continue;
            }
            trail.push_back(Point{position[i], time});
        }
        for (glm::vec3& p : position)
            p.y += kTrailMove;
        benchmark::DoNotOptimize(trails.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailedParticles));
}

constexpr size_t kCachedParticles = 10000;
constexpr float kCacheStep = 0.02f;

struct CacheData
{
    CacheData()
        : cache(MemLabelIdentifier::Particles)
    {
        system = ProduceObject<ParticleSystem>();
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemParticles& particles = system->GetParticleStorage();
        particles.SetParticleCount(kCachedParticles);
        for (size_t i = 0; i < kCachedParticles; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(float(i % 50) * 0.5f + 0.25f, float((i / 50) % 50) * 2.0f + 0.25f, 0.0f);
            particle.velocity = Vector3f(1.0f, 0.0f, 0.0f);
            particle.startSize = Vector3f(0.2f, 0.2f, 0.2f);
            particle.startLifetime = particle.remainingLifetime = 1e9f;
            particles.SetParticles(&particle, 1, i);
        }
        for (size_t i = 0; i < kCachedParticles; ++i)
        {
            const Vector3f position(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
            const Vector3f previous = position - Vector3f(kCacheStep, 0.0f, 0.0f);
            const Vector3f way = position - previous;
            cache.Add(previous, way, Vector3f(-1.0f, 0.0f, 0.0f), position, 7, 8, 0.5f);
            keys.push_back(CollisionCacheKey(previous, way, 0.5f));
            starts.push_back(previous);
            ways.push_back(way);
            map[keys.back()] = CollisionCacheEntry{Vector3f(-1.0f, 0.0f, 0.0f), position, 7, 8};
        }
        step = CollisionWorldStep{&cache, nullptr, -1, 0.5f, 2.0f, ParticleCollisionQueryParams()};
    }
    ParticleSystem* system;
    ParticleCollisionCache cache;
    CollisionWorldStep step;
    std::vector<uint64_t> keys;
    std::vector<Vector3f> starts;
    std::vector<Vector3f> ways;
    std::unordered_map<uint64_t, CollisionCacheEntry> map;
};

void BM_Kestu_CollideVoxelCache(benchmark::State& state)
{
    CacheData& data = SharedData<CacheData>();
    const ParticleSystem& system = *data.system;
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    records.reserve(kCachedParticles);
    for (auto _ : state)
    {
        records.clear();
        CollisionModule::CollideVoxelCache(records, system.GetReadOnlyState(), system.GetState(), system.GetParticleStorage(), data.step, 0, kCachedParticles,
            math::Splat(kCacheStep));
        benchmark::DoNotOptimize(records.data());
    }
    if (records.size() != kCachedParticles)
        state.SkipWithError("not every particle found its plane");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCachedParticles));
}

void BM_Anchor_UnorderedMapLookups(benchmark::State& state)
{
    CacheData& data = SharedData<CacheData>();
    std::vector<CollisionCacheEntry> found;
    found.reserve(kCachedParticles);
    for (auto _ : state)
    {
        found.clear();
        // The keys are computed as the engine computes them, then looked up.
        for (size_t i = 0; i < kCachedParticles; ++i)
        {
            const auto it = data.map.find(CollisionCacheKey(data.starts[i], data.ways[i], 0.5f));
            if (it != data.map.end())
                found.push_back(it->second);
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCachedParticles));
}

BENCHMARK(BM_Kestu_CollideVoxelCache);
BENCHMARK(BM_Anchor_UnorderedMapLookups);
BENCHMARK(BM_Kestu_CollidePlanesAndRespond);
BENCHMARK(BM_Anchor_GlmReflectLoop);
BENCHMARK(BM_Kestu_UpdateBirthTwoEntries);
BENCHMARK(BM_Anchor_BirthWindowsScalar);
BENCHMARK(BM_Kestu_UpdateTrails);
BENCHMARK(BM_Anchor_DequePushBack);
} // namespace

void PrepareEventBenchmarks()
{
    SharedData<PlaneData>();
    SharedData<BirthData>();
    SharedData<TrailData>();
    SharedData<CacheData>();
}

void PrintEventRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("CollidePlanes + RespondToCollisions, 10,000 particles, 6 planes vs scalar glm::reflect loop", "BM_Kestu_CollidePlanesAndRespond",
        "BM_Anchor_GlmReflectLoop");
    reporter.PrintLabelledRatio("UpdateBirth, 1,000 parents, two entries (emission included) vs scalar window loop", "BM_Kestu_UpdateBirthTwoEntries",
        "BM_Anchor_BirthWindowsScalar");
    reporter.PrintLabelledRatio("UpdateTrails, 1,000 particles, about ten points each vs std::deque::push_back per particle", "BM_Kestu_UpdateTrails",
        "BM_Anchor_DequePushBack");
    reporter.PrintLabelledRatio("CollideVoxelCache, 10,000 particles, 2,500 cells vs std::unordered_map lookups of the same keys", "BM_Kestu_CollideVoxelCache",
        "BM_Anchor_UnorderedMapLookups");
}
