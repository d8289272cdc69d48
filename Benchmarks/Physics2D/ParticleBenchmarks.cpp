// The 2D particle collision search over a grid of static box colliders, against the same search
// with each lane's swept box tested against the candidates one lane at a time instead of four
// lanes at once (same candidates, same exact tests).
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
} // namespace
