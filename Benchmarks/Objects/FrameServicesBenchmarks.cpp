// Frame services against their plain forms, in one run:
// - ParticleCollisionCache::Add and TryGet (key hash and table probe) over 4096 cells against
//   std::unordered_map<uint64_t, CollisionCacheEntry> with the same keys;
// - WindManager::ComputeWindForce over 16 spherical sources (list walk, transform reads,
//   pulse and attenuation) against a direct loop over 16 plain records with the positions
//   already at hand (sanity: the engine's overhead over the bare maths).
// The executable's main prints the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/CAllocator.h"
#include <cmath>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kCellCount = 4096;
constexpr int kSourceCount = 16;
constexpr float kCellSize = 0.5f;

std::vector<Vector3f> Positions()
{
    std::vector<Vector3f> positions;
    for (int i = 0; i < kCellCount; ++i)
        positions.emplace_back(float(i % 16) * kCellSize, float((i / 16) % 16) * 4.0f * kCellSize, float(i / 256) * kCellSize);
    return positions;
}

const Vector3f kDirection(0.2f, 1.0f, 0.1f);
const Vector3f kHit(1, 2, 3), kNormal(0, 1, 0);

void BM_CollisionCacheAdd_Kestu(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    for (auto _ : state)
    {
        ParticleCollisionCache cache;
        for (int i = 0; i < kCellCount; ++i)
            cache.Add(positions[i], kDirection, kHit, kNormal, i, -i, kCellSize);
        benchmark::DoNotOptimize(cache.Size());
    }
}

void BM_CollisionCacheAdd_StdUnorderedMap(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    for (auto _ : state)
    {
        Kestu::Bench::CUnorderedMap<uint64_t, CollisionCacheEntry> cache;
        for (int i = 0; i < kCellCount; ++i)
            cache[CollisionCacheKey(positions[i], kDirection, kCellSize)] = CollisionCacheEntry{kHit, kNormal, i, -i};
        benchmark::DoNotOptimize(cache.size());
    }
}

void BM_CollisionCacheTryGet_Kestu(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    ParticleCollisionCache cache;
    for (int i = 0; i < kCellCount; ++i)
        cache.Add(positions[i], kDirection, kHit, kNormal, i, -i, kCellSize);
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int i = 0; i < kCellCount; ++i)
        {
            Vector3f first, second;
            int32_t a = 0, b = 0;
            if (cache.TryGet(positions[i], kDirection, first, second, a, b, kCellSize))
                sum += a;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_CollisionCacheTryGet_StdUnorderedMap(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    std::unordered_map<uint64_t, CollisionCacheEntry> cache;
    for (int i = 0; i < kCellCount; ++i)
        cache[CollisionCacheKey(positions[i], kDirection, kCellSize)] = CollisionCacheEntry{kHit, kNormal, i, -i};
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int i = 0; i < kCellCount; ++i)
        {
            const auto found = cache.find(CollisionCacheKey(positions[i], kDirection, kCellSize));
            if (found != cache.end())
                sum += found->second.firstValue;
        }
        benchmark::DoNotOptimize(sum);
    }
}

struct PlainSource
{
    Vector3f position;
    float radius, main, turbulence, pulseMagnitude, pulseFrequency;
};

Vector3f SourcePosition(int i)
{
    return Vector3f(float(i % 4) * 2.0f - 3.0f, 1.0f, float(i / 4) * 2.0f - 3.0f);
}

const AABB kBounds(Vector3f(0.5f, 0.0f, 0.5f), Vector3f(1.0f, 2.0f, 1.0f));

// Not in the build's class list: registered here under a ClassID of the benchmarks.
void RegisterWindSource(const char* module)
{
    RegisterClassType<WindSource>("WindSource", "", module, 900301, TypeRegistrationOptions{});
}

const TestModules kWindBenchModules = {
    .modules = {"Transform", "Input"},
    .classes = {{"WindSource", &RegisterWindSource, &WindSource::s_TypeRecord}},
};

void BM_WindForce16_Kestu(benchmark::State& state)
{
    SetUpTestModules(kWindBenchModules);
    GetTypeRegistry().InitializeAllTypes();
    GameObject::InitializeClass();
    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(TypeOf<Object>());
    handler.ResolveCallbacks();

    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    SetManagerPtrInContext(kTimeManager, time);
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < kSourceCount; ++i)
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        AddComponent(*gameObject, TypeOf<Transform>());
        WindSource* source = static_cast<WindSource*>(AddComponent(*gameObject, TypeOf<WindSource>()));
        gameObject->QueryTransform()->SetPosition(SourcePosition(i));
        source->m_Mode = WindSource::kSpherical;
        source->m_Radius = 10.0f;
        source->m_WindMain = 1.0f;
        source->m_WindTurbulence = 0.5f;
        source->m_WindPulseMagnitude = 0.5f;
        source->m_WindPulseFrequency = 0.1f;
        GetIWind()->GetWindSources().PushBack(source->GetWindNode());
        gameObjects.push_back(gameObject);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize(GetIWind()->ComputeWindForce(kBounds));

    for (GameObject* gameObject : gameObjects)
        DestroyObjectHighLevel(gameObject);
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(time);
}

void BM_WindForce16_DirectLoop(benchmark::State& state)
{
    std::vector<PlainSource> sources;
    for (int i = 0; i < kSourceCount; ++i)
        sources.push_back(PlainSource{SourcePosition(i), 10.0f, 1.0f, 0.5f, 0.5f, 0.1f});
    float time = 0.0f;
    benchmark::DoNotOptimize(time);
    for (auto _ : state)
    {
        Vector4f force(0, 0, 0, 0);
        const Vector3f& c = kBounds.m_Center;
        const Vector3f& e = kBounds.m_Extent;
        const Vector3f target(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z);
        for (const PlainSource& s : sources)
        {
            float d2 = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float outside = std::fabs(s.position[axis] - c[axis]) - e[axis];
                d2 += outside > 0.0f ? outside * outside : 0.0f;
            }
            const float phase = 0.1f * c.z + (0.1f * c.x + time * 3.1415927f * s.pulseFrequency);
            float pulse = s.pulseMagnitude * ((std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f) + 1.0f;
            const float attenuation = 1.0f - d2 / (s.radius * s.radius);
            if (!(attenuation > 0.0f))
                continue;
            pulse *= attenuation;
            const Vector3f direction = Normalize(target - s.position);
            force = Vector4f(force.x + pulse * (s.main * direction.x), force.y + pulse * (s.main * direction.y),
                force.z + pulse * (s.main * direction.z), force.w + pulse * s.turbulence);
        }
        benchmark::DoNotOptimize(force);
    }
}

BENCHMARK(BM_CollisionCacheAdd_Kestu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionCacheAdd_StdUnorderedMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionCacheTryGet_Kestu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionCacheTryGet_StdUnorderedMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindForce16_Kestu);
BENCHMARK(BM_WindForce16_DirectLoop);
}
