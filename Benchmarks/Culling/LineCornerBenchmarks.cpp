// BM_EmitLineCorner / BM_EmitLineCorner_Std: 1,000 round corner joins of 8 vertex pairs in the
// compact layout, the engine's polynomial sine and arctangent against the same loop written with
// std::sin, std::cos and std::atan2 (the anchor).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/LineCapsAndCorners.h"

namespace
{
constexpr int kCorners = 1000;
constexpr int kCornerVertices = 8;

struct CornerInput
{
    Vector3f point;
    Vector2f incoming, outgoing;
};

std::vector<CornerInput> Inputs()
{
    std::vector<CornerInput> inputs;
    for (int i = 0; i < kCorners; ++i)
    {
        const float a = 0.37f * float(i), b = a + 0.8f + 0.001f * float(i % 17);
        inputs.push_back({Vector3f(float(i), float(i % 7), 1.0f), Vector2f(std::cos(a), std::sin(a)), Vector2f(std::cos(b), std::sin(b))});
    }
    return inputs;
}

// Every corner of the inputs emitted by emit(cursor, input) per iteration.
template<class Emit>
void EmitCorners(benchmark::State& state, Emit emit)
{
    const std::vector<CornerInput> inputs = Inputs();
    std::vector<uint8_t> vertices(size_t(kCorners) * (kCornerVertices + 1) * 2 * 24);
    for (auto _ : state)
    {
        uint8_t* cursor = vertices.data();
        for (const CornerInput& c : inputs)
            cursor = emit(cursor, c);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * kCorners);
}

void BM_EmitLineCorner(benchmark::State& state)
{
    EmitCorners(state, [](uint8_t* cursor, const CornerInput& c) {
        return EmitLineCornerCompact(cursor, Matrix4x4f::identity, c.point, c.incoming, c.incoming, c.outgoing, 0.5f, ColorRGBA32(255, 255, 255, 255), 0.5f,
            kCornerVertices);
    });
}

// The same join with the library's functions.
uint8_t* StdCorner(uint8_t* cursor, const CornerInput& c, float halfWidth)
{
    constexpr float kPi = 3.14159265358979323846f;
    float turn = std::atan2(c.outgoing.y, c.outgoing.x) - std::atan2(c.incoming.y, c.incoming.x);
    if (turn > kPi)
        turn -= 2.0f * kPi;
    else if (turn < -kPi)
        turn += 2.0f * kPi;
    float side = turn >= 0.0f ? 1.0f : -1.0f;
    if (!(c.point.z > 0.0f))
        side = -side;
    const Vector2f fixed = Vector2f(c.point.x, c.point.y) + c.incoming * (side * halfWidth);
    const float reach = side * 2.0f * halfWidth;
    for (int32_t k = 0; k <= kCornerVertices; ++k)
    {
        const float angle = float(k) * turn / float(kCornerVertices);
        const float cs = std::cos(angle), sn = std::sin(angle);
        const Vector2f sweeping = fixed + Vector2f(c.incoming.x * cs - c.incoming.y * sn, c.incoming.x * sn + c.incoming.y * cs) * reach;
        const Vector2f& first = reach < 0.0f ? sweeping : fixed;
        const Vector2f& second = reach < 0.0f ? fixed : sweeping;
        cursor = WriteLineVertex(cursor, Matrix4x4f::identity, first.x, first.y, c.point.z, ColorRGBA32(255, 255, 255, 255), 0.5f, 1.0f);
        cursor = WriteLineVertex(cursor, Matrix4x4f::identity, second.x, second.y, c.point.z, ColorRGBA32(255, 255, 255, 255), 0.5f, 0.0f);
    }
    return cursor;
}

void BM_EmitLineCorner_Std(benchmark::State& state)
{
    EmitCorners(state, [](uint8_t* cursor, const CornerInput& c) { return StdCorner(cursor, c, 0.5f); });
}
} // namespace

BENCHMARK(BM_EmitLineCorner);
BENCHMARK(BM_EmitLineCorner_Std);
