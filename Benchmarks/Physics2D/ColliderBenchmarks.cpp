// 2D colliders: a box collider's rebuild against a direct kb2 fixture destroy and create; the
// polygon decomposition against the tessellator call alone (what the acceptance tests, the path
// transform and the shape allocation add); the outline union against the clipper's bare union
// (what the range guards and the cleaning add). The ratios print after the table (Physics2DBenchmarks.cpp).
#include <benchmark/benchmark.h>
#include <cmath>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
PhysicsScene2D& Scene()
{
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    return *manager.GetPhysicsScene(manager.DefaultPhysicsSceneHandle());
}

void BM_RecreateBox(benchmark::State& state)
{
    physics2dtest::SetUpPhysics2DModule();
    GameObject& gameObject = physics2dtest::NewObject("Box", Vector3f(0.0f, 0.0f, 0.0f));
    physics2dtest::AddRigidbody(gameObject, Rigidbody2D::kDynamic);
    BoxCollider2D& box = *static_cast<BoxCollider2D*>(AddComponent(gameObject, TypeOf<BoxCollider2D>()));
    for (auto _ : state)
        box.Recreate(nullptr);
    DestroyObjectHighLevel(&gameObject);
}

void BM_RecreateBoxDirect(benchmark::State& state)
{
    physics2dtest::SetUpPhysics2DModule();
    GameObject& gameObject = physics2dtest::NewObject("Box", Vector3f(0.0f, 0.0f, 0.0f));
    kb2::b2Body& body = *physics2dtest::AddRigidbody(gameObject, Rigidbody2D::kDynamic).GetBody();
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    kb2::b2FixtureDef def;
    def.shape = &shape;
    def.density = 1.0f;
    kb2::b2Fixture* fixture = body.CreateFixture(def);
    for (auto _ : state)
    {
        body.DestroyFixture(fixture);
        fixture = body.CreateFixture(def);
    }
    DestroyObjectHighLevel(&gameObject);
}

// A star of n points: concave, so it needs several pieces.
Polygon2D Star(int n)
{
    Polygon2D star;
    Polygon2D::TPath path(MemLabelIdentifier::TempAlloc);
    for (int i = 0; i < n; ++i)
    {
        const float angle = float(i) * 6.2831853f / float(n);
        const float radius = (i % 2) == 0 ? 10.0f : 7.0f;
        path.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    star.SetPath(0, path.data(), path.size());
    return star;
}

void BM_DecomposePolygon(benchmark::State& state)
{
    physics2dtest::SetUpPhysics2DModule();
    const Polygon2D star = Star(int(state.range(0)));
    ColliderShapes2D shapes(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        physics2d::DecomposePolygon(Scene(), shapes, star, Matrix4x4f::identity, Vector2f(0.0f, 0.0f), physics2d::kWeldDistance);
        FreeColliderShapes(Scene(), shapes);
    }
}

void BM_TessellateOnly(benchmark::State& state)
{
    const Polygon2D star = Star(int(state.range(0)));
    const Polygon2D::TPath& path = star.GetPath(0);
    for (auto _ : state)
    {
        PolygonTessellator* tessellator = CreatePolygonTessellator();
        AddContour(tessellator, 2, path.data(), sizeof(Vector2f), int32_t(path.size()));
        benchmark::DoNotOptimize(Tessellate(tessellator, WindingRule::Odd, ElementKind::Polygons, 8, 2, nullptr));
        DestroyPolygonTessellator(tessellator);
    }
}

// n squares of 2 x 2 in a row, each overlapping the next by half.
ClipperLib::Paths Squares(int n)
{
    Polygon2D squares;
    squares.SetPathCount(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        const float x = float(i);
        const Vector2f square[4] = {Vector2f(x, 0), Vector2f(x + 2, 0), Vector2f(x + 2, 2), Vector2f(x, 2)};
        squares.SetPath(size_t(i), square, 4);
    }
    ClipperLib::Paths paths;
    physics2d::PathsToIntegerPaths(squares, paths, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    return paths;
}

void BM_ClipperUnion(benchmark::State& state)
{
    const ClipperLib::Paths paths = Squares(int(state.range(0)));
    ClipperLib::Paths out;
    for (auto _ : state)
    {
        out.clear();
        benchmark::DoNotOptimize(physics2d::UnionIntegerPaths(paths, out));
    }
}

void BM_ClipperUnionBare(benchmark::State& state)
{
    const ClipperLib::Paths paths = Squares(int(state.range(0)));
    ClipperLib::Paths out;
    for (auto _ : state)
    {
        out.clear();
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        benchmark::DoNotOptimize(clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
    }
}
} // namespace

BENCHMARK(BM_RecreateBox);
BENCHMARK(BM_RecreateBoxDirect);
BENCHMARK(BM_DecomposePolygon)->ArgName("points")->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_TessellateOnly)->ArgName("points")->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_ClipperUnion)->ArgName("paths")->Arg(4)->Arg(64);
BENCHMARK(BM_ClipperUnionBare)->ArgName("paths")->Arg(4)->Arg(64);
