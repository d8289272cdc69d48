// 2D contacts and queries: the report after a step over pairs that all stay in contact, serial
// and parallel (3 workers), against a plain loop touching each record once; a ray across a grid
// of box colliders against the stock dynamic tree's ray cast over the same boxes with an empty
// callback; a point overlap against the stock tree's box query with an empty callback.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Physics2D/Physics2DBenchSupport.h"
#include "Modules/Physics2D/Box2D/StockCollision.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/PhysicsQuery2D.h"
#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using physics2dbench::DefaultScene;
using physics2dbench::NowNanoseconds;
using physics2dbench::UseWorkers;

namespace
{
// Unit box colliders on game objects of their own (with a body of the type, or on the ground
// for -1); destroyed with the scope.
struct Boxes
{
    std::vector<GameObject*> all;

    Boxes()
    {
        physics2dtest::SetUpPhysics2DModule();
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().m_Gravity = Vector2f(0.0f, 0.0f);
        GetPhysicsManager2D()->SetGravity(Vector2f(0.0f, 0.0f));
    }
    BoxCollider2D& Add(const Vector3f& position, int32_t type)
    {
        GameObject& gameObject = physics2dtest::NewObject("Bench", position);
        if (type >= 0)
        {
            Rigidbody2D& body = physics2dtest::AddRigidbody(gameObject, type);
            body.SetSleepMode(Rigidbody2D::kNeverSleep);
        }
        all.push_back(&gameObject);
        return *static_cast<BoxCollider2D*>(AddComponent(gameObject, TypeOf<BoxCollider2D>()));
    }
    ~Boxes()
    {
        for (GameObject* gameObject : all)
            DestroyObjectHighLevel(gameObject);
        GetTransformChangeDispatch().HasChanges(~uint64_t(0));
        GetPhysics2DSettings().Reset();
    }
};

// Pairs of a kinematic and a dynamic box that keep touching: every report tells each pair's Stay.
struct TouchingPairs : Boxes
{
    explicit TouchingPairs(int64_t pairs)
    {
        for (int64_t i = 0; i < pairs; ++i)
        {
            const Vector3f at(3.0f * float(i % 50), 3.0f * float(i / 50), 0.0f);
            Add(at, Rigidbody2D::kKinematic);
            Add(at + Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
        }
        GetPhysicsManager2D()->Simulate(DefaultScene(), 0.02f);
    }
};

std::string ReportCase(benchmark::State& state)
{
    return "ReportContacts/pairs:" + std::to_string(state.range(0)) + "/workers:" + std::to_string(state.range(1));
}

void BM_ReportContacts(benchmark::State& state)
{
    UseWorkers(int32_t(state.range(1)));
    TouchingPairs pairs(state.range(0));
    GetPhysics2DSettings().m_JobOptions.useMultithreading = state.range(1) > 0;
    PhysicsContacts2D& contacts = *DefaultScene().GetContacts();
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = NowNanoseconds();
        contacts.ReportContacts(nullptr, true);
        nanoseconds += NowNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, ReportCase(state), "kestu", nanoseconds, state.range(0));
}
BENCHMARK(BM_ReportContacts)->ArgNames({"pairs", "workers"})->Args({100, 0})->Args({100, 3})->Args({2000, 0})->Args({2000, 3})->UseRealTime();

// The anchor: each record read once.
void BM_ReportContactsLoop(benchmark::State& state)
{
    TouchingPairs pairs(state.range(0));
    const PhysicsContacts2D& contacts = *DefaultScene().GetContacts();
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = NowNanoseconds();
        int32_t sum = 0;
        for (int32_t i = 0; i < contacts.GetRecordCount(); ++i)
            sum += contacts.GetRecord(i).state;
        benchmark::DoNotOptimize(sum);
        nanoseconds += NowNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, ReportCase(state), "direct", nanoseconds, state.range(0));
}
BENCHMARK(BM_ReportContactsLoop)->ArgNames({"pairs", "workers"})->Args({100, 0})->Args({100, 3})->Args({2000, 0})->Args({2000, 3})->UseRealTime();

// Ground boxes in a square grid, 3 units apart; the ray crosses the grid's middle row.
struct Grid : Boxes
{
    explicit Grid(int64_t colliders)
    {
        side = 1;
        while (side * side < colliders)
            ++side;
        for (int64_t i = 0; i < colliders; ++i)
            Add(Vector3f(3.0f * float(i % side), 3.0f * float(i / side), 0.0f), -1);
        b2Transform identity;
        identity.SetIdentity();
        for (GameObject* gameObject : all)
        {
            b2AABB box;
            gameObject->QueryComponent<Collider2D>()->GetFixtures()[0]->GetShape()->ComputeAABB(&box, identity, 0);
            tree.CreateProxy(box, nullptr);
        }
    }
    float Row() const { return 3.0f * float(side / 2); }
    float Width() const { return 3.0f * float(side); }

    int64_t side;
    b2DynamicTree tree;
};

struct EmptyRayCallback
{
    float RayCastCallback(const b2RayCastInput& input, int32) { return input.maxFraction; }
};

struct EmptyQueryCallback
{
    bool QueryCallback(int32) { return true; }
};

void BM_Raycast(benchmark::State& state)
{
    Grid grid(state.range(0));
    const ContactFilter filter = {};
    RaycastHit2D hit;
    for (auto _ : state)
        benchmark::DoNotOptimize(PhysicsQuery2D::Raycast(DefaultScene().GetHandle(), Vector2f(-2.0f, grid.Row()), Vector2f(1.0f, 0.0f), filter, &hit, 1, grid.Width()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Raycast)->ArgName("colliders")->Arg(100)->Arg(10000);

void BM_RaycastStockTree(benchmark::State& state)
{
    Grid grid(state.range(0));
    EmptyRayCallback callback;
    b2RayCastInput input;
    input.p1 = b2Vec2(-2.0f, grid.Row());
    input.p2 = b2Vec2(-2.0f + grid.Width(), grid.Row());
    input.maxFraction = 1.0f;
    for (auto _ : state)
        grid.tree.RayCast(&callback, input);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastStockTree)->ArgName("colliders")->Arg(100)->Arg(10000);

void BM_OverlapPoint(benchmark::State& state)
{
    Grid grid(state.range(0));
    const ContactFilter filter = {};
    for (auto _ : state)
        benchmark::DoNotOptimize(PhysicsQuery2D::OverlapPoint(DefaultScene().GetHandle(), Vector2f(0.1f, grid.Row() + 0.1f), filter));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlapPoint)->ArgName("colliders")->Arg(100)->Arg(10000);

void BM_OverlapPointStockTree(benchmark::State& state)
{
    Grid grid(state.range(0));
    EmptyQueryCallback callback;
    b2AABB point;
    point.lowerBound = point.upperBound = b2Vec2(0.1f, grid.Row() + 0.1f);
    for (auto _ : state)
        grid.tree.Query(&callback, point);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlapPointStockTree)->ArgName("colliders")->Arg(100)->Arg(10000);
} // namespace
