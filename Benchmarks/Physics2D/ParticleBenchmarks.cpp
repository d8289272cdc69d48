// The 2D particle collision search over a grid of static box colliders, against the same search
// with each lane's swept box tested against the candidates one lane at a time instead of four
// lanes at once (same candidates, same exact tests). On the particle side: a particle system's
// world collision at quality 0 (CollisionModule::CollideWorld: the query groups, the query and
// its records) over the same field against that lane-by-lane search, and the trigger module's
// update over six of the boxes against one segment test call per particle.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>
#include "Benchmarks/Physics2D/Physics2DBenchSupport.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/ParticleCollisions2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using physics2dbench::DefaultScene;

namespace
{
// Unit boxes three units apart, 25 to a row, and particles scattered over them with short
// segments, four to a batch.
struct ParticleField
{
    std::vector<GameObject*> boxes;
    dynamic_array<ParticleCollisionBatch4> batches{MemLabelIdentifier::Physics2D};
    ParticleCollisionQueryParams params;
    int32_t particleCount;

    ParticleField(int64_t particles, int64_t colliders)
        : particleCount(int32_t(particles))
    {
        physics2dtest::SetUpPhysics2DModule();
        GetPhysics2DSettings().Reset();
        for (int64_t i = 0; i < colliders; ++i)
        {
            GameObject& gameObject = physics2dtest::NewObject("Bench", Vector3f(3.0f * float(i % 25), 3.0f * float(i / 25), 0.0f));
            AddComponent(gameObject, TypeOf<BoxCollider2D>());
            boxes.push_back(&gameObject);
        }
        const float width = 75.0f;
        const float height = 3.0f * float((colliders + 24) / 25);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int32_t first = 0; first < particleCount; first += 4)
        {
            ParticleCollisionBatch4& batch = batches.push_back();
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                batch.index[lane] = first + lane < particleCount ? first + lane : particleCount;
                batch.previousX[lane] = -1.0f + width * unit(random);
                batch.previousY[lane] = -1.0f + height * unit(random);
                batch.previousZ[lane] = batch.newZ[lane] = 0.0f;
                batch.newX[lane] = batch.previousX[lane] + 0.4f * (unit(random) - 0.5f);
                batch.newY[lane] = batch.previousY[lane] + 0.4f * (unit(random) - 0.5f);
                batch.radius[lane] = 0.05f;
            }
        }
        params.maxCollisionShapes = int32_t(colliders);
    }
    ~ParticleField()
    {
        for (GameObject* gameObject : boxes)
            DestroyObjectHighLevel(gameObject);
        GetTransformChangeDispatch().HasChanges(~uint64_t(0));
    }
};

void BM_FindParticleCollisions(benchmark::State& state)
{
    ParticleField field(state.range(0), state.range(1));
    const float stepTimes[4] = {0.02f, 0.0f, 0.0f, 0.0f};
    dynamic_array<ParticleWorldCollision> collisions(MemLabelIdentifier::Physics2D);
    dynamic_array<ParticleColliderForce> forces(MemLabelIdentifier::Physics2D);
    for (auto _ : state)
    {
        collisions.clear();
        forces.clear();
        GetPhysicsManager2D()->FindParticleCollisions(DefaultScene().GetHandle(), stepTimes, field.batches, field.particleCount, field.params,
            collisions, forces);
        benchmark::DoNotOptimize(collisions.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindParticleCollisions)->ArgNames({"particles", "colliders"})->ArgsProduct({{1000, 10000}, {50, 500}});

void BM_FindParticleCollisionsLaneByLane(benchmark::State& state)
{
    ParticleField field(state.range(0), state.range(1));
    dynamic_array<ParticleWorldCollision> collisions(MemLabelIdentifier::Physics2D);
    dynamic_array<ParticleColliderForce> forces(MemLabelIdentifier::Physics2D);
    for (auto _ : state)
    {
        collisions.clear();
        forces.clear();
        FindParticleCollisions search;
        if (search.Gather(&DefaultScene(), field.batches, field.particleCount, field.params))
        {
            b2BlockAllocator allocator;
            for (const ParticleCollisionBatch4& batch : field.batches)
            {
                const float radius = std::max(std::max(batch.radius[0], batch.radius[1]), std::max(batch.radius[2], batch.radius[3]));
                for (int32_t lane = 0; lane < 4; ++lane)
                {
                    const float lowerX = std::min(batch.previousX[lane], batch.newX[lane]) - radius;
                    const float upperX = std::max(batch.previousX[lane], batch.newX[lane]) + radius;
                    const float lowerY = std::min(batch.previousY[lane], batch.newY[lane]) - radius;
                    const float upperY = std::max(batch.previousY[lane], batch.newY[lane]) + radius;
                    bool any = false;
                    for (ParticleCollisionCandidate& candidate : search.GetCandidates())
                    {
                        const bool touches = lowerX <= candidate.upperX && upperX >= candidate.lowerX && lowerY <= candidate.upperY && upperY >= candidate.lowerY;
                        candidate.mask[lane] = touches ? -1 : 0;
                        any = any || touches;
                    }
                    if (any)
                        search.ResolveLane(batch, lane, 0.02f, allocator, collisions, forces);
                }
            }
        }
        benchmark::DoNotOptimize(collisions.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindParticleCollisionsLaneByLane)->ArgNames({"particles", "colliders"})->ArgsProduct({{1000, 10000}, {50, 500}});
// A world-space system whose particles make the field's segments over a 0.02 s step (size 0.1,
// so radius 0.05 at radius scale 1).
struct FieldParticles
{
    ParticleSystem* system;

    explicit FieldParticles(const ParticleField& field)
    {
        system = ProduceObject<ParticleSystem>();
        system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemParticles& particles = system->GetParticleStorage();
        particles.SetParticleCount(size_t(field.particleCount));
        for (int32_t i = 0; i < field.particleCount; ++i)
        {
            const ParticleCollisionBatch4& batch = field.batches[size_t(i / 4)];
            const int32_t lane = i % 4;
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(batch.newX[lane], batch.newY[lane], 0.0f);
            particle.velocity = Vector3f(batch.newX[lane] - batch.previousX[lane], batch.newY[lane] - batch.previousY[lane], 0.0f) / 0.02f;
            particle.startSize = Vector3f(0.1f, 0.1f, 0.1f);
            particle.startLifetime = particle.remainingLifetime = 1e9f;
            particle.randomSeed = uint32_t(i);
            particles.SetParticles(&particle, 1, size_t(i));
        }
    }
    ~FieldParticles() { DestroySingleObject(system); }
};

void BM_CollideWorld(benchmark::State& state)
{
    ParticleField field(state.range(0), state.range(1));
    FieldParticles particles(field);
    ParticleSystem& system = *particles.system;
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    const CollisionWorldStep step{nullptr, GetModuleInterface<IPhysics2D>(), DefaultScene().GetHandle(), 0.5f, 2.0f, field.params};
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::Particles);
    for (auto _ : state)
    {
        records.clear();
        CollisionModule::CollideWorld(records, data, system.GetParticleStorage(), step, 0, size_t(field.particleCount), math::Splat(0.02f));
        benchmark::DoNotOptimize(records.data());
    }
    if (records.empty())
        state.SkipWithError("no particle hit a box");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollideWorld)->ArgNames({"particles", "colliders"})->Args({10000, 50});

// Six of the boxes as the trigger module's colliders, every particle's inside test listed.
struct TriggerField
{
    ParticleField field{10000, 50};
    FieldParticles particles{field};
    Collider2D* colliders[6];

    TriggerField()
    {
        for (int i = 0; i < 6; ++i)
            colliders[i] = field.boxes[size_t(i) * 8]->QueryComponent<Collider2D>();
        TriggerModule& trigger = particles.system->GetModules().trigger;
        trigger.enabled = true;
        trigger.inside = TriggerModule::kActionCallback;
        trigger.outside = TriggerModule::kActionIgnore;
        trigger.enter = TriggerModule::kActionIgnore;
        trigger.exit = TriggerModule::kActionIgnore;
    }
};

void BM_TriggerModuleUpdate(benchmark::State& state)
{
    TriggerField trigger;
    ParticleSystem& system = *trigger.particles.system;
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    std::copy(trigger.colliders, trigger.colliders + 6, data.triggerColliders);
    data.triggerColliderCount = 6;
    ParticleSystemParticles& particles = system.GetParticleStorage();
    for (auto _ : state)
    {
        system.GetModules().trigger.Update(data, particles, 0, particles.GetParticleCount(), math::Splat(0.02f));
        benchmark::DoNotOptimize(particles.triggerInsideList.data());
    }
    if (particles.triggerInsideList.empty())
        state.SkipWithError("no particle inside a trigger");
    state.SetItemsProcessed(state.iterations() * int64_t(particles.GetParticleCount()));
}
BENCHMARK(BM_TriggerModuleUpdate);

// The anchor: the same segments, one query record and one segment test call per particle.
void BM_TestParticleSegmentsPerParticle(benchmark::State& state)
{
    TriggerField trigger;
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    const ParticleField& field = trigger.field;
    dynamic_array<ParticleTriggerQuery> query(MemLabelIdentifier::Physics2D);
    query.resize_initialized(1, ParticleTriggerQuery{});
    for (auto _ : state)
    {
        int32_t inside = 0;
        for (int32_t i = 0; i < field.particleCount; ++i)
        {
            const ParticleCollisionBatch4& batch = field.batches[size_t(i / 4)];
            const int32_t lane = i % 4;
            ParticleTriggerQuery& record = query[0];
            for (int32_t k = 0; k < 4; ++k)
            {
                record.index[k] = i;
                record.previousX[k] = batch.previousX[lane];
                record.previousY[k] = batch.previousY[lane];
                record.previousZ[k] = 0.0f;
                record.currentX[k] = batch.newX[lane];
                record.currentY[k] = batch.newY[lane];
                record.currentZ[k] = 0.0f;
                record.radius[k] = 0.05f;
                record.result[k] = 0;
            }
            physics->TestParticleSegments(query, trigger.colliders, 6);
            inside += record.result[0] != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(field.particleCount));
}
BENCHMARK(BM_TestParticleSegmentsPerParticle);
} // namespace
