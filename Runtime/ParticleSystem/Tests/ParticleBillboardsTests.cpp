#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSort.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexWriting.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"

namespace
{
struct D3
{
    double x, y, z;
};

D3 Add(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 Mul(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// A camera at (0, 0, -10) looking along +z, its view z negated (points in front have negative depth).
ParticleRenderParams CameraAlongZ()
{
    ParticleRenderParams params;
    params.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
    params.cameraToWorld = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
    params.depthRow = Vector4f(0, 0, -1, -10);
    params.sizeLimitsOrthographic = Vector2f(0.0f, -1.0f);
    return params;
}

struct Particle
{
    Vector3f position;
    float sizeX;
    float sizeY; // < 0: no separate y size
    float rotationZ;
    float age;
    ColorRGBA32 color;
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    uint32_t seed = 0;
};

ParticleSystemParticles* MakeParticles(const std::vector<Particle>& list)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
    particles->SetParticleCount(list.size());
    bool separateY = false;
    for (const Particle& p : list)
        separateY |= p.sizeY >= 0.0f;
    if (separateY)
        particles->Add3DSize();
    for (size_t i = 0; i < list.size(); ++i)
    {
        particles->position[0][i] = list[i].position.x;
        particles->position[1][i] = list[i].position.y;
        particles->position[2][i] = list[i].position.z;
        particles->size[0][i] = list[i].sizeX;
        if (separateY)
            particles->size[1][i] = list[i].sizeY >= 0.0f ? list[i].sizeY : list[i].sizeX;
        particles->rotation[2][i] = list[i].rotationZ;
        particles->agePercent[i] = list[i].age;
        particles->randomSeed[i] = list[i].seed;
        for (int axis = 0; axis < 3; ++axis)
        {
            particles->velocity[axis][i] = list[i].velocity[axis];
            particles->animatedVelocity[axis][i] = 0.0f;
        }
    }
    return particles;
}

std::vector<ParticleQuadVertex> Write(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const std::vector<Particle>& list,
    const ParticleQuadSources& sources = ParticleQuadSources())
{
    ParticleSystemParticles* particles = MakeParticles(list);
    const size_t padded = (list.size() + 3) & ~size_t(3);
    std::vector<ColorRGBA32> colors(padded);
    for (size_t i = 0; i < list.size(); ++i)
        colors[i] = list[i].color;
    std::vector<ParticleQuadVertex> out(padded * 4);
    GenerateParticleGeometry(out.data(), params, settings, *particles, list.size(), colors.data(), sources);
    particles->Release();
    return out;
}

void ExpectNear(const Vector3f& actual, D3 expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
} // namespace

TEST(ParticleBillboards, CornersFollowAlignmentRotationAndSizeLimits)
{
    struct Case
    {
        const char* name;
        int32_t alignment;
        float rotationZ;
        float sizeX, sizeY;
        Vector2f limits; // orthographic (lo, hi)
        float age;
        // The quad's x and y directions in world space, half extents expected.
        D3 axisA, axisB;
        double hx, hy;
    };
    const double c = std::cos(0.5), s = std::sin(0.5);
    const Case cases[] = {
        {"view, plain", kParticleAlignView, 0.0f, 2.0f, -1.0f, Vector2f(0, -1), 0.0f, {1, 0, 0}, {0, 1, 0}, 1.0, 1.0},
        // Q = Rz(-rz): a quarter turn takes the quad's x axis to -y (clockwise on screen).
        {"view, quarter turn", kParticleAlignView, float(M_PI / 2), 2.0f, -1.0f, Vector2f(0, -1), 0.0f, {0, -1, 0}, {1, 0, 0}, 1.0, 1.0},
        {"view, half a radian", kParticleAlignView, 0.5f, 2.0f, -1.0f, Vector2f(0, -1), 0.0f, {c, -s, 0}, {s, c, 0}, 1.0, 1.0},
        {"world ignores the camera", kParticleAlignWorld, 0.0f, 2.0f, -1.0f, Vector2f(0, -1), 0.0f, {1, 0, 0}, {0, 1, 0}, 1.0, 1.0},
        {"max 1 keeps the ratio", kParticleAlignView, 0.0f, 2.0f, 1.0f, Vector2f(0, 1), 0.0f, {1, 0, 0}, {0, 1, 0}, 0.5, 0.25},
        {"min 3, no max", kParticleAlignView, 0.0f, 2.0f, 1.0f, Vector2f(3, -1), 0.0f, {1, 0, 0}, {0, 1, 0}, 1.5, 0.75},
        {"negative min collapses", kParticleAlignView, 0.0f, 2.0f, -1.0f, Vector2f(-0.5f, -1), 0.0f, {1, 0, 0}, {0, 1, 0}, 0.0, 0.0},
        {"age 100 collapses", kParticleAlignView, 0.0f, 2.0f, -1.0f, Vector2f(0, -1), 100.0f, {1, 0, 0}, {0, 1, 0}, 0.0, 0.0},
        {"NaN age collapses", kParticleAlignView, 0.0f, 2.0f, -1.0f, Vector2f(0, -1), std::numeric_limits<float>::quiet_NaN(), {1, 0, 0}, {0, 1, 0}, 0.0, 0.0},
    };
    for (const Case& test : cases)
    {
        ParticleRenderParams params = CameraAlongZ();
        params.sizeLimitsOrthographic = test.limits;
        ParticleRendererSettings settings;
        settings.renderAlignment = test.alignment;
        if (test.alignment == kParticleAlignWorld)
        {
            // A camera turned half a turn about y: View would mirror x.
            params.cameraToWorld = Matrix4x4f(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1);
        }
        const std::vector<ParticleQuadVertex> out = Write(params, settings, {{Vector3f(1, 2, 3), test.sizeX, test.sizeY, test.rotationZ, test.age, ColorRGBA32(1, 2, 3, 4)}});
        const D3 centre{1, 2, 3};
        const double u[4] = {-test.hx, test.hx, test.hx, -test.hx};
        const double v[4] = {test.hy, test.hy, -test.hy, -test.hy};
        for (int k = 0; k < 4; ++k)
            ExpectNear(out[size_t(k)].position, Add(centre, Add(Mul(test.axisA, u[k]), Mul(test.axisB, v[k]))), 2e-6, test.name);
    }
}

TEST(ParticleBillboards, ViewQuadHasCornerUVsColourAndBentNormals)
{
    // Particle at (1, 2, 3) of size 2 seen by the camera along +z: corners (0, 3, 3), (2, 3, 3),
    // (2, 1, 3), (0, 1, 3); the normals from the corner directions a0, a1: n = a0 x a1,
    // Nk = (1 - b) n +- b a.
    const double r = 1.0 / std::sqrt(2.0);
    const D3 a0{-r, r, 0}, a1{r, r, 0};
    const D3 n{a0.y * a1.z - a0.z * a1.y, a0.z * a1.x - a0.x * a1.z, a0.x * a1.y - a0.y * a1.x};
    for (const float normalDirection : {1.0f, 0.0f})
    {
        ParticleRenderParams params = CameraAlongZ();
        params.normalBend = ComputeNormalBend(normalDirection, kParticleRenderBillboard);
        const double b = normalDirection == 1.0f ? 0.0 : 0.70710677;
        EXPECT_NEAR(params.normalBend, b, 1e-7);
        ParticleRendererSettings settings;
        const std::vector<ParticleQuadVertex> out = Write(params, settings, {{Vector3f(1, 2, 3), 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(10, 20, 30, 40)}});
        const D3 corners[4] = {{0, 3, 3}, {2, 3, 3}, {2, 1, 3}, {0, 1, 3}};
        const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const D3 normals[4] = {Add(Mul(n, 1 - b), Mul(a0, b)), Add(Mul(n, 1 - b), Mul(a1, b)), Add(Mul(n, 1 - b), Mul(a0, -b)), Add(Mul(n, 1 - b), Mul(a1, -b))};
        for (int k = 0; k < 4; ++k)
        {
            const ParticleQuadVertex& vertex = out[size_t(k)];
            ExpectNear(vertex.position, corners[k], 1e-6, "corner");
            ExpectNear(vertex.normal, normals[k], 1e-6, "normal");
            EXPECT_EQ(uvs[k][0], vertex.uv.x);
            EXPECT_EQ(uvs[k][1], vertex.uv.y);
            EXPECT_EQ(0, std::memcmp(&vertex.color, "\x0a\x14\x1e\x28", 4));
        }
        if (normalDirection == 1.0f)
            ExpectNear(out[0].normal, {0, 0, -1}, 1e-6, "towards the camera");
        else
            ExpectNear(out[0].normal, {-0.5, 0.5, -0.29289}, 1e-5, "bent");
    }
}

TEST(ParticleBillboards, FiveParticlesFillEightQuadsAndNothingBeyond)
{
    std::vector<Particle> list;
    for (int i = 0; i < 5; ++i)
        list.push_back({Vector3f(float(i), 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(255, 255, 255, 255)});
    ParticleSystemParticles* particles = MakeParticles(list);
    // 32 vertices, then a guard the writer must leave alone.
    std::vector<uint8_t> buffer(32 * sizeof(ParticleQuadVertex) + 64, 0xAB);
    std::vector<ColorRGBA32> colors(8, ColorRGBA32(255, 255, 255, 255));
    GenerateParticleGeometry(reinterpret_cast<ParticleQuadVertex*>(buffer.data()), CameraAlongZ(), ParticleRendererSettings(), *particles, 5, colors.data());
    particles->Release();
    for (size_t i = 32 * sizeof(ParticleQuadVertex); i < buffer.size(); ++i)
        ASSERT_EQ(0xAB, buffer[i]) << "byte " << i;
    const ParticleQuadVertex* vertices = reinterpret_cast<const ParticleQuadVertex*>(buffer.data());
    // The padding lanes repeat the last particle.
    EXPECT_NEAR(4.0f - 0.5f, vertices[31].position.x, 1e-6);
}

TEST(ParticleBillboards, FourLaneGroupsMatchThePlainMathsAndStopAtTheRange)
{
    // Each case's writer output against the corner, clamp, rotation and normal formulas worked in
    // double, particle by particle, for counts that leave padding lanes in the last group.
    struct Case
    {
        const char* name;
        size_t count;
        int32_t alignment;
        Vector3f pivot;
        bool size3D;
        uint32_t flags;
        Vector2f perspective, orthographic;
        float normalBend;
    };
    const Case cases[] = {
        {"view, plain, 5", 5, kParticleAlignView, Vector3f(0, 0, 0), false, 0, Vector2f(0, 0), Vector2f(0, -1), 0.0f},
        {"world, pivot, 6", 6, kParticleAlignWorld, Vector3f(0.5f, -0.25f, 0.3f), false, 0, Vector2f(0, 0), Vector2f(0.8f, 2.5f), 0.70710677f},
        {"local axes, 3D size, 7", 7, kParticleAlignLocal, Vector3f(0, 0, 0), true, 0, Vector2f(-0.02f, -0.1f), Vector2f(0, 0), 0.3f},
        {"local unscaled shadow, 3", 3, kParticleAlignLocal, Vector3f(0.1f, 0.2f, 0), false, kParticleRenderLocalUnscaled | kParticleRenderShadowCaster,
            Vector2f(0, 0), Vector2f(0.5f, -1), 1.0f},
        {"view, one particle", 1, kParticleAlignView, Vector3f(0, 0, 0), false, 0, Vector2f(0, 0), Vector2f(0, 1.5f), 0.70710677f},
    };
    // A camera turned 0.4 rad about y at (1, 2, -8); a simulation space turned, scaled and moved.
    const float cy = std::cos(0.4f), sy = std::sin(0.4f);
    const Matrix4x4f camera(cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 1, 2, -8, 1);
    const Matrix4x4f simulation(0, 1.5f, 0, 0, -1.5f, 0, 0, 0, 0, 0, 1.5f, 0, 3, -1, 2, 1);
    for (const Case& test : cases)
    {
        ParticleRenderParams params;
        params.cameraToWorld = camera;
        params.simulationToWorld = simulation;
        params.systemRotation = Quaternionf(0.2f, -0.3f, 0.1f, 0.927362f);
        params.systemScale = Vector3f(2.0f, 1.0f, 0.5f);
        params.depthRow = Vector4f(0.1f, -0.2f, -1.0f, -9.0f);
        params.sizeLimitsPerspective = test.perspective;
        params.sizeLimitsOrthographic = test.orthographic;
        params.normalBend = test.normalBend;
        params.renderFlags = test.flags;
        ParticleRendererSettings settings;
        settings.renderAlignment = test.alignment;
        settings.pivot = test.pivot;
        settings.shadowBias = 0.5f;
        std::vector<Particle> list;
        for (size_t i = 0; i < test.count; ++i)
        {
            const float f = float(i);
            list.push_back({Vector3f(f * 0.7f - 2.0f, 1.0f - f * 0.3f, f * 0.5f), 0.6f + f * 0.35f, test.size3D ? 1.4f - f * 0.15f : -1.0f,
                f * 1.9f - 6.0f, i == 3 && test.pivot.x == 0.0f ? 100.0f : f * 11.0f, ColorRGBA32(uint8_t(10 + i), uint8_t(20 * i), 7, 255)});
        }
        ParticleSystemParticles* particles = MakeParticles(list);
        const size_t padded = (test.count + 3) & ~size_t(3);
        std::vector<ColorRGBA32> colors(padded);
        for (size_t i = 0; i < test.count; ++i)
            colors[i] = list[i].color;
        std::vector<uint8_t> buffer(padded * 4 * sizeof(ParticleQuadVertex) + 64, 0xAB);
        GenerateParticleGeometry(reinterpret_cast<ParticleQuadVertex*>(buffer.data()), params, settings, *particles, test.count, colors.data());
        particles->Release();
        for (size_t i = padded * 4 * sizeof(ParticleQuadVertex); i < buffer.size(); ++i)
            ASSERT_EQ(0xAB, buffer[i]) << test.name << ": byte " << i << " past the range";
        const ParticleQuadVertex* vertices = reinterpret_cast<const ParticleQuadVertex*>(buffer.data());

        auto column = [](const Matrix4x4f& m, int c) { return D3{m.Get(0, c), m.Get(1, c), m.Get(2, c)}; };
        const bool unscaled = (test.flags & kParticleRenderLocalUnscaled) != 0;
        const bool local = test.alignment == kParticleAlignLocal;
        const D3 scale = local && unscaled ? D3{1, 1, 1} : D3{2, 1, 0.5};
        D3 axes[3];
        if (test.alignment == kParticleAlignWorld)
            axes[0] = {1, 0, 0}, axes[1] = {0, 1, 0}, axes[2] = {0, 0, 1};
        else if (local && unscaled)
            axes[0] = column(simulation, 0), axes[1] = column(simulation, 1), axes[2] = column(simulation, 2);
        else if (local)
        {
            const double x = 0.2, y = -0.3, z = 0.1, w = 0.927362;
            axes[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
            axes[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
            axes[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        }
        else
            axes[0] = column(camera, 0), axes[1] = column(camera, 1), axes[2] = column(camera, 2);
        for (D3& axis : axes)
            axis = {axis.x * scale.x, axis.y * scale.y, axis.z * scale.z};
        auto dot = [](D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        auto unit = [&](D3 v, D3 fallback) { const double l = dot(v, v); return l > 1e-30 ? Mul(v, 1.0 / std::sqrt(l)) : fallback; };
        for (size_t lane = 0; lane < padded; ++lane)
        {
            // Padding lanes repeat the last particle.
            const Particle& p = list[std::min(lane, test.count - 1)];
            const double sx = p.sizeX, szy = p.sizeY >= 0.0f ? p.sizeY : p.sizeX;
            const D3 position{p.position.x, p.position.y, p.position.z};
            D3 c = Add(Add(Add(Mul(column(simulation, 0), position.x), Mul(column(simulation, 1), position.y)), Mul(column(simulation, 2), position.z)),
                column(simulation, 3));
            if ((test.flags & kParticleRenderShadowCaster) != 0)
                c = Add(c, Mul(column(camera, 2), 0.5 * sx));
            const double depth = 0.1 * position.x - 0.2 * position.y - position.z - 9.0;
            const double lo = depth * test.perspective.x + test.orthographic.x, hi = depth * test.perspective.y + test.orthographic.y;
            const double largest = std::max({sx, szy, 1e-6});
            double h = lo >= 0 ? std::max(largest, lo) * 0.5 : 0.0;
            if (hi >= 0)
                h = std::min(h, hi * 0.5);
            const bool alive = p.age < 100.0f;
            const double hx = alive ? sx * h / largest : 0.0, hy = alive ? szy * h / largest : 0.0;
            const double px = test.pivot.x * sx, py = test.pivot.y * szy, pz = test.pivot.z * sx;
            const double cr = std::cos(double(p.rotationZ)), sr = std::sin(double(p.rotationZ));
            const D3 a = Add(Mul(axes[0], cr), Mul(axes[1], -sr)), b = Add(Mul(axes[0], sr), Mul(axes[1], cr));
            const double u[4] = {px - hx, px + hx, px + hx, px - hx}, v[4] = {py + hy, py + hy, py - hy, py - hy};
            D3 corners[4];
            for (int k = 0; k < 4; ++k)
                corners[k] = Add(Add(Add(c, Mul(a, u[k])), Mul(b, v[k])), Mul(axes[2], pz));
            const D3 a0 = unit(Add(corners[0], Mul(c, -1)), {1, 0, 0}), a1 = unit(Add(corners[1], Mul(c, -1)), {0, 1, 0});
            const double bend = test.normalBend;
            const D3 n = Mul({a0.y * a1.z - a0.z * a1.y, a0.z * a1.x - a0.x * a1.z, a0.x * a1.y - a0.y * a1.x}, 1 - bend);
            const D3 normals[4] = {Add(n, Mul(a0, bend)), Add(n, Mul(a1, bend)), Add(n, Mul(a0, -bend)), Add(n, Mul(a1, -bend))};
            const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k)
            {
                const ParticleQuadVertex& vertex = vertices[lane * 4 + size_t(k)];
                const std::string what = std::string(test.name) + ", lane " + std::to_string(lane) + ", corner " + std::to_string(k);
                ExpectNear(vertex.position, corners[k], 2e-5, what.c_str());
                ExpectNear(vertex.normal, normals[k], 2e-5, what.c_str());
                EXPECT_EQ(uvs[k][0], vertex.uv.x) << what;
                EXPECT_EQ(uvs[k][1], vertex.uv.y) << what;
                EXPECT_TRUE(vertex.color == p.color) << what;
            }
        }
    }
}

TEST(ParticleBillboards, TurnPolynomialMatchesSineAndCosine)
{
    double worst = 0.0;
    for (int i = -100000; i <= 100000; ++i)
    {
        const float angle = float(i) * 0.001f;
        float s, c;
        TurnSinCos(angle, s, c);
        worst = std::max(worst, std::fabs(double(s) - std::sin(double(angle))));
        worst = std::max(worst, std::fabs(double(c) - std::cos(double(angle))));
    }
    EXPECT_LT(worst, 2e-6);
}

TEST(ParticleRenderPreparation, SharedQuadIndicesAndDrawRanges)
{
    std::vector<uint16_t> indices(6 * 3);
    WriteParticleQuadIndices(indices.data(), 3);
    for (uint16_t k = 0; k < 3; ++k)
    {
        const uint16_t expected[6] = {uint16_t(4 * k), uint16_t(4 * k + 1), uint16_t(4 * k + 2), uint16_t(4 * k), uint16_t(4 * k + 2), uint16_t(4 * k + 3)};
        EXPECT_EQ(0, std::memcmp(expected, &indices[6 * k], sizeof(expected))) << "quad " << k;
    }

    struct Case
    {
        const char* name;
        int32_t particles;
        uint32_t offset;
        uint32_t stride;
        int32_t renderMode;
        bool buffers;
        std::vector<uint32_t> quads; // per range
        uint32_t firstVertex;
    };
    const Case cases[] = {
        {"one range", 5, 1160, 40, kParticleRenderBillboard, true, {5}, 29},
        {"40,000 particles split at 16,384 quads", 40000, 0, 36, kParticleRenderBillboard, true, {16384, 16384, 7232}, 0},
        {"a stride of 0 divides by 1", 3, 7, 0, kParticleRenderBillboard, true, {3}, 7},
        {"render mode None draws nothing", 3, 0, 36, kParticleRenderNone, true, {}, 0},
        {"a stored mode past the known ones draws nothing", 3, 0, 36, 9, true, {}, 0},
        {"no particles", 0, 0, 36, kParticleRenderBillboard, true, {}, 0},
        {"no buffer", 3, 0, 36, kParticleRenderBillboard, false, {}, 0},
    };
    for (const Case& test : cases)
    {
        ParticleRendererFrameData frame;
        frame.particleCount = test.particles;
        frame.vertexByteOffset = test.offset;
        frame.vertexStride = test.stride;
        frame.indexByteOffset = 12;
        GfxBuffer* fake = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000));
        frame.vertexChunk.buffer = test.buffers ? fake : nullptr;
        frame.indexChunk.buffer = fake;
        dynamic_array<DrawBuffersRange> ranges(MemLabelIdentifier::TempAlloc);
        BuildParticleDrawRanges(frame, test.renderMode, ranges);
        ASSERT_EQ(test.quads.size(), ranges.size()) << test.name;
        uint32_t quad = 0;
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ(test.quads[i] * 6, ranges[i].indexCount) << test.name;
            EXPECT_EQ(12u, ranges[i].firstIndexByte) << test.name;
            EXPECT_EQ(test.firstVertex + quad * 4, ranges[i].baseVertex) << test.name;
            quad += test.quads[i];
        }
    }
}

TEST(ParticleQuadModes, StretchedFlatAndUprightCorners)
{
    // One particle at the origin before the camera along +z; corners 0-3 worked out from the
    // construction of each mode. Stretched lengths carry the reciprocal square root estimate.
    struct Case
    {
        const char* name;
        uint16_t mode;
        float sizeX, sizeY, rotationZ;
        Vector3f velocity;
        float velocityScale, lengthScale, cameraVelocityScale;
        Vector3f cameraVelocity;
        Vector3f pivot;
        Vector2f limits;
        D3 corners[4];
        double tolerance;
    };
    const double q = 0.35355339;
    const Vector3f none(0, 0, 0);
    const Case cases[] = {
        {"stretched: length 2 back, half width sx/2", kParticleRenderStretched, 1, 1, 0, {1, 0, 0}, 0, 2, 0, none, none, Vector2f(0, -1),
            {{0, -0.5, 0}, {-2, -0.5, 0}, {-2, 0.5, 0}, {0, 0.5, 0}}, 6e-3},
        {"stretched: velocity scale 0.5 at speed 4 adds 2", kParticleRenderStretched, 1, 1, 0, {4, 0, 0}, 0.5f, 2, 0, none, none, Vector2f(0, -1),
            {{0, -0.5, 0}, {-4, -0.5, 0}, {-4, 0.5, 0}, {0, 0.5, 0}}, 6e-3},
        {"stretched: pivot y 0.5 moves the head 1 forward", kParticleRenderStretched, 1, 1, 0, {1, 0, 0}, 0, 2, 0, none, {0, 0.5f, 0}, Vector2f(0, -1),
            {{1, -0.5, 0}, {-1, -0.5, 0}, {-1, 0.5, 0}, {1, 0.5, 0}}, 6e-3},
        {"stretched: pivot x 0.5 moves it 0.5 sideways", kParticleRenderStretched, 1, 1, 0, {1, 0, 0}, 0, 2, 0, none, {0.5f, 0, 0}, Vector2f(0, -1),
            {{0, -1, 0}, {-2, -1, 0}, {-2, 0, 0}, {0, 0, 0}}, 6e-3},
        {"stretched: still particle, still camera", kParticleRenderStretched, 1, 1, 0, none, 0, 2, 0, none, none, Vector2f(0, -1),
            {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 1e-6},
        {"stretched: a moving camera stretches along its motion", kParticleRenderStretched, 1, 1, 0, none, 0, 2, 1, {1, 0, 0}, none, Vector2f(0, -1),
            {{0, 0.5, 0}, {2, 0.5, 0}, {2, -0.5, 0}, {0, -0.5, 0}}, 6e-3},
        {"stretched: the upper limit narrows, the length stays", kParticleRenderStretched, 1, 1, 0.7f, {1, 0, 0}, 0, 2, 0, none, none, Vector2f(0, 0.4f),
            {{0, -0.2, 0}, {-2, -0.2, 0}, {-2, 0.2, 0}, {0, 0.2, 0}}, 6e-3},
        {"flat: 0.7071 of the size along -x and +z", kParticleRenderFlatBillboard, 1, 1, 0, none, 0, 2, 0, none, none, Vector2f(0, -1),
            {{-q, 0, q}, {q, 0, q}, {q, 0, -q}, {-q, 0, -q}}, 1e-6},
        {"flat: a quarter turn of sizes (2, 1) is a rhombus", kParticleRenderFlatBillboard, 2, 1, float(M_PI / 4), none, 0, 2, 0, none, none,
            Vector2f(0, -1), {{0, 0, 0.5}, {1, 0, 0}, {0, 0, -0.5}, {-1, 0, 0}}, 1e-6},
        {"upright: 0.7071 of the size along -x and +y", kParticleRenderUprightBillboard, 1, 1, 0, none, 0, 2, 0, none, none, Vector2f(0, -1),
            {{-q, q, 0}, {q, q, 0}, {q, -q, 0}, {-q, -q, 0}}, 1e-6},
        {"upright: pivot x 0.5 shifts along the view's x", kParticleRenderUprightBillboard, 1, 1, 0, none, 0, 2, 0, none, {0.5f, 0, 0}, Vector2f(0, -1),
            {{0.5 - q, q, 0}, {0.5 + q, q, 0}, {0.5 + q, -q, 0}, {0.5 - q, -q, 0}}, 1e-6},
    };
    for (const Case& test : cases)
    {
        ParticleRenderParams params = CameraAlongZ();
        params.sizeLimitsOrthographic = test.limits;
        params.cameraVelocity = test.cameraVelocity;
        ParticleRendererSettings settings;
        settings.renderMode = test.mode;
        settings.velocityScale = test.velocityScale;
        settings.lengthScale = test.lengthScale;
        settings.cameraVelocityScale = test.cameraVelocityScale;
        settings.pivot = test.pivot;
        Particle particle{Vector3f(0, 0, 0), test.sizeX, test.sizeY == test.sizeX ? -1.0f : test.sizeY, test.rotationZ, 0.0f, ColorRGBA32(1, 2, 3, 4)};
        particle.velocity = test.velocity;
        const std::vector<ParticleQuadVertex> out = Write(params, settings, {particle});
        for (int k = 0; k < 4; ++k)
            ExpectNear(out[size_t(k)].position, test.corners[k], test.tolerance, test.name);
    }
}

TEST(ParticleQuadModes, ShadowBiasAndIdenticalPlaneWriters)
{
    // The shadow-caster flag moves the centre by bias x size x along the camera's third column.
    ParticleRenderParams params = CameraAlongZ();
    params.renderFlags |= kParticleRenderShadowCaster;
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderFlatBillboard;
    settings.shadowBias = 0.5f;
    std::vector<ParticleQuadVertex> out = Write(params, settings, {{Vector3f(0, 0, 0), 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
    ExpectNear(out[0].position, {-0.70710678, 0, 0.70710678 - 1}, 1e-6, "biased");
    params.renderFlags &= ~kParticleRenderShadowCaster;
    out = Write(params, settings, {{Vector3f(0, 0, 0), 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
    ExpectNear(out[0].position, {-0.70710678, 0, 0.70710678}, 1e-6, "no bias without the flag");

    // Given the same axes the plain flat and upright writers write the same bytes.
    std::vector<Particle> list;
    for (int i = 0; i < 6; ++i)
        list.push_back({Vector3f(float(i) * 0.3f, -0.2f * float(i), 0.1f), 0.5f + 0.1f * float(i), 0.3f, 0.4f * float(i), 10.0f, ColorRGBA32(9, 8, 7, 6)});
    ParticleSystemParticles* particles = MakeParticles(list);
    std::vector<ColorRGBA32> colors(8, ColorRGBA32(9, 8, 7, 6));
    params.axisA = Vector3f(0.6f, 0.0f, 0.8f);
    params.axisB = Vector3f(0.0f, 1.0f, 0.0f);
    std::vector<ParticleQuadVertex> flat(32), upright(32);
    GenerateHorizontalQuads<ParticlePivotForm::Plain>(flat.data(), params, settings, *particles, list.size(), colors.data());
    GenerateVerticalQuads<ParticlePivotForm::Plain>(upright.data(), params, settings, *particles, list.size(), colors.data());
    particles->Release();
    EXPECT_EQ(0, std::memcmp(flat.data(), upright.data(), flat.size() * sizeof(ParticleQuadVertex)));
}

namespace
{
// The quad's half-extent directions from its corners: x from corner 0 to 1, y from corner 3 to 0.
void QuadAxes(const std::vector<ParticleQuadVertex>& out, size_t first, Vector3f& A, Vector3f& B)
{
    A = (out[first + 1].position - out[first + 0].position) * 0.5f;
    B = (out[first + 0].position - out[first + 3].position) * 0.5f;
}

void ExpectDirection(const Vector3f& actual, D3 expected, double tolerance, const char* what)
{
    ExpectNear(actual, expected, tolerance, what);
}

// A camera at `position` turned by `rotation`, its view z negated, as the renderer records it.
ParticleRenderParams CameraAt(const Vector3f& position, const Quaternionf& rotation)
{
    ParticleRenderParams params;
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(position, rotation);
    for (int r = 0; r < 3; ++r)
        cameraToWorld.Get(r, 2) = -cameraToWorld.Get(r, 2);
    params.cameraToWorld = cameraToWorld;
    params.cameraRotation = rotation;
    const Vector3f depth(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    params.depthRow = Vector4f(depth.x, depth.y, depth.z, -Dot(depth, position));
    params.sizeLimitsOrthographic = Vector2f(0.0f, -1.0f);
    return params;
}

Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
} // namespace

TEST(ParticleBillboardsAligned, FacingAndVelocityBases)
{
    // Size 2: half extents 1, so the quad's x and y half-edges are the basis vectors themselves.
    struct Case
    {
        const char* name;
        int32_t alignment;
        Vector3f cameraPosition;
        Quaternionf cameraRotation;
        Vector3f position, velocity;
        uint32_t flags;
        D3 A, B, centre;
    };
    const Quaternionf front(0, 0, 0, 1);
    // Looking down -y with its up axis along +z.
    const Quaternionf down = AxisAngle(Vector3f(1, 0, 0), float(M_PI / 2));
    const Case cases[] = {
        {"facing: towards the camera's position", kParticleAlignFacing, Vector3f(0, 0, -10), front, Vector3f(3, 0, -6), Vector3f(0, 0, 0), 0,
            {0.8, 0, -0.6}, {0, 1, 0}, {3, 0, -6}},
        {"facing: a particle at the camera uses D = (0, 0, 1)", kParticleAlignFacing, Vector3f(0, 0, -10), front, Vector3f(0, 0, -10), Vector3f(0, 0, 0),
            0, {1, 0, 0}, {0, 1, 0}, {0, 0, -10}},
        {"facing: camera up along D gives R = (1, 0, 0)", kParticleAlignFacing, Vector3f(0, 5, 0), down, Vector3f(0, 5, 4), Vector3f(0, 0, 0), 0,
            {1, 0, 0}, {0, 1, 0}, {0, 5, 4}},
        {"velocity: still faces the system's z", kParticleAlignVelocity, Vector3f(0, 0, -10), front, Vector3f(1, 2, 3), Vector3f(0, 0, 0), 0,
            {1, 0, 0}, {0, 1, 0}, {1, 2, 3}},
        {"velocity: along z lies in the x/y plane", kParticleAlignVelocity, Vector3f(0, 0, -10), front, Vector3f(1, 2, 3), Vector3f(0, 0, 5), 0,
            {1, 0, 0}, {0, 1, 0}, {1, 2, 3}},
        {"velocity: along x lies in the y/z plane", kParticleAlignVelocity, Vector3f(0, 0, -10), front, Vector3f(1, 2, 3), Vector3f(2, 0, 0), 0,
            {0, 1, 0}, {0, 0, 1}, {1, 2, 3}},
        // Under the shadow-caster flag Facing draws as View: the camera's axes, the centre moved by
        // bias 0.5 x size 2 along the third camera column (0, 0, -1).
        {"facing in a shadow render draws as view", kParticleAlignFacing, Vector3f(0, 0, -10), front, Vector3f(3, 0, -6), Vector3f(0, 0, 0),
            kParticleRenderShadowCaster, {1, 0, 0}, {0, 1, 0}, {3, 0, -7}},
    };
    for (const Case& test : cases)
    {
        ParticleRenderParams params = CameraAt(test.cameraPosition, test.cameraRotation);
        params.renderFlags |= test.flags;
        ParticleRendererSettings settings;
        settings.renderAlignment = test.alignment;
        settings.shadowBias = 0.5f;
        Particle particle{test.position, 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)};
        particle.velocity = test.velocity;
        const std::vector<ParticleQuadVertex> out = Write(params, settings, {particle});
        Vector3f A, B;
        QuadAxes(out, 0, A, B);
        ExpectDirection(A, test.A, 1e-5, test.name);
        ExpectDirection(B, test.B, 1e-5, test.name);
        ExpectNear((out[0].position + out[2].position) * 0.5f, test.centre, 1e-5, test.name);
    }
}

TEST(ParticleBillboardsAligned, Rotate3DMatchesTheRotationProduct)
{
    // Corner directions against glm's Ry(-ry) Rx(-rx) Rz(-rz) applied to the basis, over random
    // angles, for the fixed (View), Facing and Velocity orientations.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) * 12.0f - 6.0f;
    };
    const int32_t alignments[] = {kParticleAlignView, kParticleAlignFacing, kParticleAlignVelocity};
    for (const int32_t alignment : alignments)
        for (int trial = 0; trial < 40; ++trial)
        {
            const Quaternionf turn = AxisAngle(Vector3f(0, 1, 0), 0.4f);
            ParticleRenderParams params = CameraAt(Vector3f(1, 2, -8), turn);
            ParticleRendererSettings settings;
            settings.renderAlignment = alignment;
            const float rx = next(), ry = next(), rz = next();
            const Vector3f position(next() * 0.3f, next() * 0.3f, 2.0f);
            const Vector3f velocity(next(), next(), next());
            ParticleSystemParticles* particles = MakeParticles({{position, 2.0f, -1.0f, rz, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
            particles->Add3DRotation();
            particles->rotation[0][0] = rx;
            particles->rotation[1][0] = ry;
            particles->rotation[2][0] = rz;
            for (int axis = 0; axis < 3; ++axis)
                particles->velocity[axis][0] = velocity[axis];
            std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
            std::vector<ParticleQuadVertex> out(16);
            GenerateParticleGeometry(out.data(), params, settings, *particles, 1, colors.data());
            particles->Release();

            // The basis each orientation starts from, in double.
            glm::dvec3 X, Y, Z;
            auto column = [&](int c) { return glm::dvec3(params.cameraToWorld.Get(0, c), params.cameraToWorld.Get(1, c), params.cameraToWorld.Get(2, c)); };
            if (alignment == kParticleAlignView)
                X = column(0), Y = column(1), Z = column(2);
            else if (alignment == kParticleAlignFacing)
            {
                const glm::dvec3 D = glm::normalize(glm::dvec3(position.x, position.y, position.z) - column(3));
                const glm::dvec3 R = glm::normalize(glm::cross(column(1), D));
                X = R, Y = glm::cross(D, R), Z = D;
            }
            else
            {
                const glm::dvec3 V = glm::normalize(glm::dvec3(velocity.x, velocity.y, velocity.z));
                const glm::dvec3 R = glm::normalize(glm::dvec3(-V.y, V.x, 0));
                X = R, Y = glm::cross(V, R), Z = V;
            }
            const glm::dmat4 Q = glm::rotate(glm::dmat4(1.0), double(-ry), glm::dvec3(0, 1, 0)) * glm::rotate(glm::dmat4(1.0), double(-rx), glm::dvec3(1, 0, 0)) *
                glm::rotate(glm::dmat4(1.0), double(-rz), glm::dvec3(0, 0, 1));
            const glm::dmat3 basis(X, Y, Z);
            const glm::dvec3 A = basis * glm::dvec3(Q * glm::dvec4(1, 0, 0, 0));
            const glm::dvec3 B = basis * glm::dvec3(Q * glm::dvec4(0, 1, 0, 0));
            Vector3f a, b;
            QuadAxes(out, 0, a, b);
            ExpectDirection(a, {A.x, A.y, A.z}, 1e-5, "A");
            ExpectDirection(b, {B.x, B.y, B.z}, 1e-5, "B");
        }
}

TEST(ParticleBillboardsAligned, RollCompensationKeepsWorldUp)
{
    // The computed roll of a camera looking along +z and rolled about its view axis.
    const float rolls[] = {0.5235988f, -0.87f, 2.9f, -2.1f, 0.05f, 0.0f};
    for (const float roll : rolls)
    {
        const ParticleRenderParams params = CameraAt(Vector3f(0, 0, -10), AxisAngle(Vector3f(0, 0, 1), roll));
        const Vector3f viewAxis(params.cameraToWorld.Get(0, 2), params.cameraToWorld.Get(1, 2), params.cameraToWorld.Get(2, 2));
        EXPECT_NEAR(double(roll), double(ComputeCameraRoll(params.cameraRotation, viewAxis)), 2e-6) << roll;
    }
    // Pitched and rolled: the roll about the pitched view axis, worked out in double.
    {
        const Quaternionf pitch = AxisAngle(Vector3f(1, 0, 0), 0.6f);
        const Quaternionf q = pitch * AxisAngle(Vector3f(0, 0, 1), 0.3f);
        const ParticleRenderParams params = CameraAt(Vector3f(0, 0, 0), q);
        const Vector3f viewAxis(params.cameraToWorld.Get(0, 2), params.cameraToWorld.Get(1, 2), params.cameraToWorld.Get(2, 2));
        EXPECT_NEAR(0.3, double(ComputeCameraRoll(q, viewAxis)), 2e-6);
    }
    // Looking straight down there is no roll.
    const Quaternionf down = AxisAngle(Vector3f(1, 0, 0), float(M_PI / 2));
    EXPECT_EQ(0.0f, ComputeCameraRoll(down, Vector3f(0, 1, 0)));

    // Roll off: View quads of a camera rolled 30 degrees keep their up edge along world up; World,
    // Local and Velocity quads, and View with roll on, keep the roll of their own axes.
    const float r = 0.5235988f;
    const ParticleRenderParams params = CameraAt(Vector3f(0, 0, -10), AxisAngle(Vector3f(0, 0, 1), r));
    struct Case
    {
        int32_t alignment;
        bool allowRoll;
        D3 B;
    };
    const Case cases[] = {
        {kParticleAlignView, false, {0, 1, 0}},
        {kParticleAlignFacing, false, {0, 1, 0}},
        {kParticleAlignView, true, {-std::sin(r), std::cos(r), 0}},
        {kParticleAlignWorld, false, {0, 1, 0}},
        {kParticleAlignLocal, false, {0, 1, 0}},
        {kParticleAlignVelocity, false, {0, 1, 0}},
    };
    for (const Case& test : cases)
    {
        ParticleRendererSettings settings;
        settings.renderAlignment = test.alignment;
        settings.allowRoll = test.allowRoll;
        Particle particle{Vector3f(0, 0, 0), 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)};
        particle.velocity = Vector3f(0, 0, 1);
        const std::vector<ParticleQuadVertex> out = Write(params, settings, {particle});
        Vector3f A, B;
        QuadAxes(out, 0, A, B);
        ExpectDirection(B, test.B, 2e-5, "up edge");
    }
}

namespace
{
// R(s): the first output of the xorshift128 generator seeded with s, in 64-bit integers.
double ReferenceRandom(uint64_t s)
{
    const uint64_t m = 0xFFFFFFFFull;
    const uint64_t x = s & m, y = (x * 1812433253 + 1) & m, z = (y * 1812433253 + 1) & m, w = (z * 1812433253 + 1) & m;
    const uint64_t t = (x ^ (x << 11)) & m;
    const uint64_t r = (w ^ (w >> 19) ^ t ^ (t >> 8)) & m;
    return double(float(r & 0x7FFFFF) * 1.1920930376163766e-07f);
}
} // namespace

TEST(ParticleFlipAndSheet, RandomFlipPermutesTheCornerUVs)
{
    ASSERT_NEAR(0.4467, ReferenceRandom(0 + 0x294FB5C7ull), 1e-4);
    ASSERT_NEAR(0.2918, ReferenceRandom(12345 + 0x294FB5C7ull), 1e-4);
    struct Case
    {
        Vector3f flip;
        uint32_t seed;
        int map[4];
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, {0, 1, 2, 3}},
        {{1, 0, 0}, 0, {1, 0, 3, 2}},
        {{0, 1, 0}, 0, {3, 2, 1, 0}},
        {{1, 1, 0}, 0, {2, 3, 0, 1}},
        // Flip x 0.4 against the draws 0.4467 (seed 0) and 0.2918 (seed 12345).
        {{0.4f, 0, 0}, 0, {0, 1, 2, 3}},
        {{0.4f, 0, 0}, 12345, {1, 0, 3, 2}},
    };
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<ParticleQuadVertex> plain = Write(CameraAlongZ(), ParticleRendererSettings(), {{Vector3f(1, 2, 3), 2.0f, -1.0f, 0.3f, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
    for (const uint16_t mode : {kParticleRenderBillboard, kParticleRenderStretched, kParticleRenderFlatBillboard})
        for (const Case& test : cases)
        {
            ParticleRenderParams params = CameraAlongZ();
            if (test.flip.x != 0.0f || test.flip.y != 0.0f)
                params.renderFlags |= kParticleRenderFlipActive;
            ParticleRendererSettings settings;
            settings.renderMode = mode;
            settings.flip = test.flip;
            Particle particle{Vector3f(1, 2, 3), 2.0f, -1.0f, 0.3f, 0.0f, ColorRGBA32(1, 2, 3, 4)};
            particle.seed = test.seed;
            particle.velocity = Vector3f(1, 0, 0);
            const std::vector<ParticleQuadVertex> out = Write(params, settings, {particle});
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(uvs[test.map[k]][0], out[size_t(k)].uv.x) << mode << " vertex " << k;
                EXPECT_EQ(uvs[test.map[k]][1], out[size_t(k)].uv.y) << mode << " vertex " << k;
                if (mode == kParticleRenderBillboard)
                    EXPECT_EQ(0, std::memcmp(&plain[size_t(k)].position, &out[size_t(k)].position, sizeof(Vector3f))) << "corner positions stay";
            }
        }
}

TEST(ParticleFlipAndSheet, GridTilesAndSpriteFrames)
{
    // Grid 4 x 2, frame value 0.7: F = 5.6, row 1, column 1: u 0.25-0.5, v 0-0.5.
    {
        ParticleRenderParams params = CameraAlongZ();
        params.renderFlags = 4u | (2u << kParticleRenderTilesYShift) | (1u << kParticleRenderUVChannelShift) | kParticleRenderSheetActive;
        params.frameCount = 8.0f;
        const float frames[4] = {0.7f, 0.0f, 0.99f, 0.0f};
        ParticleQuadSources sources;
        sources.frames = frames;
        const std::vector<ParticleQuadVertex> out = Write(params, ParticleRendererSettings(),
            {{Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}, {Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)},
                {Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}}, sources);
        const float expected[3][4] = {{0.25f, 0.5f, 0.0f, 0.5f}, {0.0f, 0.25f, 0.5f, 1.0f}, {0.75f, 1.0f, 0.0f, 0.5f}}; // uL, uR, vB, vT
        for (int p = 0; p < 3; ++p)
        {
            const ParticleQuadVertex* v = &out[size_t(p) * 4];
            EXPECT_NEAR(expected[p][0], v[0].uv.x, 1e-6) << p;
            EXPECT_NEAR(expected[p][3], v[0].uv.y, 1e-6) << p;
            EXPECT_NEAR(expected[p][1], v[2].uv.x, 1e-6) << p;
            EXPECT_NEAR(expected[p][2], v[2].uv.y, 1e-6) << p;
        }
        // Without the first channel in the mask the default coordinates stay.
        params.renderFlags &= ~(1u << kParticleRenderUVChannelShift);
        const std::vector<ParticleQuadVertex> plain = Write(params, ParticleRendererSettings(), {{Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}}, sources);
        EXPECT_EQ(0.0f, plain[0].uv.x);
        EXPECT_EQ(1.0f, plain[0].uv.y);
    }
    // Sprites: relative width 2, height 1 and pivot offset (0.5, 0) make the quad twice as wide and
    // move it right by the new half width; frame values of 1 and NaN stay inside the table.
    {
        const UVModuleSpriteFrame table[3] = {{Vector2f(0.1f, 0.2f), Vector2f(0.3f, 0.6f), Vector2f(0.5f, 0.0f), Vector2f(2.0f, 1.0f)},
            {Vector2f(0.5f, 0.5f), Vector2f(0.6f, 0.7f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)},
            {Vector2f(0.7f, 0.1f), Vector2f(0.9f, 0.4f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)}};
        ParticleRenderParams params = CameraAlongZ();
        params.renderFlags = 1u | (1u << kParticleRenderTilesYShift) | (1u << kParticleRenderUVChannelShift) | kParticleRenderSheetActive;
        params.frameCount = 3.0f;
        const float frames[4] = {0.1f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
        ParticleQuadSources sources;
        sources.frames = frames;
        sources.spriteMode = true;
        sources.sprites = table;
        sources.spriteCount = 3;
        const Particle particle{Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)};
        const std::vector<ParticleQuadVertex> out = Write(params, ParticleRendererSettings(), {particle, particle, particle}, sources);
        ExpectNear(out[0].position, {0, 0.5, 0}, 1e-6, "sprite top-left");
        ExpectNear(out[2].position, {2, -0.5, 0}, 1e-6, "sprite bottom-right");
        EXPECT_NEAR(0.1f, out[0].uv.x, 1e-7);
        EXPECT_NEAR(0.6f, out[0].uv.y, 1e-7);
        EXPECT_NEAR(0.3f, out[2].uv.x, 1e-7);
        EXPECT_NEAR(0.2f, out[2].uv.y, 1e-7);
        EXPECT_NEAR(0.7f, out[4].uv.x, 1e-7) << "frame value 1 takes the last sprite";
        EXPECT_NEAR(0.1f, out[8].uv.x, 1e-7) << "NaN takes the first";
    }
    // The tile fields hold 10 and 9 bits: larger counts are clamped, the frame count with them.
    UVModule sheet(MemLabelIdentifier::Particles);
    sheet.enabled = true;
    sheet.tilesX = 5000;
    sheet.tilesY = 600;
    sheet.uvChannelMask = 1;
    float frameCount = 0.0f;
    const uint32_t flags = SheetRenderFlags(sheet, frameCount);
    EXPECT_EQ(1023u, flags & kParticleRenderTilesXMask);
    EXPECT_EQ(511u, (flags >> kParticleRenderTilesYShift) & 0x1FFu);
    EXPECT_EQ(float(1023 * 511), frameCount);
    EXPECT_NE(0u, flags & kParticleRenderSheetActive);
    sheet.uvChannelMask = 0;
    EXPECT_EQ(0u, SheetRenderFlags(sheet, frameCount) & kParticleRenderSheetActive) << "no channel, no animation";
}

namespace
{
uint32_t Bits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

std::vector<ParticleSortEntry> Sorted(const ParticleRenderParams& params, const std::vector<Vector3f>& positions, const std::vector<float>& ages,
    uint16_t mode)
{
    std::vector<Particle> list;
    for (size_t i = 0; i < positions.size(); ++i)
        list.push_back({positions[i], 1.0f, -1.0f, 0.0f, i < ages.size() ? ages[i] : 0.0f, ColorRGBA32(1, 2, 3, 4)});
    ParticleSystemParticles* particles = MakeParticles(list);
    for (size_t i = 0; i < list.size(); ++i)
        particles->invStartLifetime[i] = 0.5f;
    std::vector<ParticleSortEntry> order((list.size() + 3) & ~size_t(3));
    SortParticles(params, *particles, list.size(), mode, order.data());
    particles->Release();
    return order;
}
} // namespace

TEST(ParticleSort, KeysAndOrderOfEachMode)
{
    // Perspective camera at (0, 0, -10) along +z: far first, the one at the camera (key -0.0) last.
    ParticleRenderParams params = CameraAlongZ();
    params.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, -10), Vector3f(0, 0, 5), Vector3f(3, 0, 0), Vector3f(0, 0, -9),
        Vector3f(0, 1, 20)};
    std::vector<ParticleSortEntry> order = Sorted(params, positions, {}, kParticleSortDistance);
    ASSERT_EQ(8u, order.size());
    const uint32_t expected[6] = {5, 2, 3, 0, 4, 1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], order[i].index) << i;
    EXPECT_EQ(0x80000000u, Bits(order[5].key));
    EXPECT_EQ(1u, order[6].index);
    EXPECT_EQ(1u, order[7].index);
    EXPECT_EQ(-901.0f, order[0].key);

    // Orthographic: the near plane plus the view z, never above -1e-6.
    params.renderFlags |= kParticleRenderOrthographic;
    params.nearPlane = 0.3f;
    order = Sorted(params, {Vector3f(0, 0, 0), Vector3f(0, 0, -10), Vector3f(5, 0, 4)}, {}, kParticleSortDistance);
    EXPECT_EQ(2u, order[0].index);
    EXPECT_FLOAT_EQ(0.3f - 14.0f, order[0].key);
    EXPECT_EQ(1u, order[2].index);
    EXPECT_EQ(-1e-6f, order[2].key);

    // Ages: the remaining lifetime (2 s lifetimes) orders them; a dead particle's key is 0.
    const std::vector<Vector3f> three(3, Vector3f(0, 0, 0));
    order = Sorted(params, three, {30.0f, 120.0f, 80.0f}, kParticleSortOldestOnTop);
    EXPECT_EQ(0u, order[0].index);
    EXPECT_FLOAT_EQ(140.0f, order[0].key);
    EXPECT_EQ(2u, order[1].index);
    EXPECT_EQ(1u, order[2].index);
    EXPECT_EQ(0.0f, order[2].key);
    order = Sorted(params, three, {30.0f, 120.0f, 80.0f}, kParticleSortYoungestOnTop);
    EXPECT_EQ(1u, order[0].index);
    EXPECT_EQ(2u, order[1].index);
    EXPECT_EQ(0u, order[2].index);
}

TEST(ParticleSort, IntroSortAgreesWithTheStandardSort)
{
    uint32_t state = 7;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    struct Input
    {
        const char* name;
        size_t count;
        int kind; // 0 random, 1 sorted, 2 reversed, 3 all equal, 4 random bits with NaNs and signs
    };
    const Input inputs[] = {{"empty", 0, 0}, {"one", 1, 0}, {"31", 31, 0}, {"32", 32, 0}, {"64", 64, 0}, {"65", 65, 0}, {"10000", 10000, 0},
        {"sorted", 10000, 1}, {"reversed", 10000, 2}, {"all equal (exhausts the depth budget)", 10000, 3}, {"any bits", 5000, 4}};
    for (const Input& input : inputs)
        for (const bool descending : {true, false})
        {
            std::vector<ParticleSortEntry> entries(input.count);
            for (size_t i = 0; i < input.count; ++i)
            {
                float key = float(next() % 1000) - 500.0f;
                if (input.kind == 1)
                    key = float(i);
                else if (input.kind == 2)
                    key = float(input.count - i);
                else if (input.kind == 3)
                    key = 2.5f;
                else if (input.kind == 4)
                {
                    const uint32_t bits = next();
                    std::memcpy(&key, &bits, sizeof(key));
                }
                entries[i] = {uint32_t(i), key};
            }
            std::vector<ParticleSortEntry> expected = entries;
            std::sort(expected.begin(), expected.end(), [descending](const ParticleSortEntry& a, const ParticleSortEntry& b) {
                return descending ? Bits(a.key) > Bits(b.key) : Bits(a.key) < Bits(b.key);
            });
            if (descending)
                IntroSortByKeyDescending(entries.data(), entries.size());
            else
                IntroSortByKeyAscending(entries.data(), entries.size());
            std::vector<bool> seen(input.count, false);
            for (size_t i = 0; i < input.count; ++i)
            {
                ASSERT_EQ(Bits(expected[i].key), Bits(entries[i].key)) << input.name << " at " << i;
                ASSERT_LT(entries[i].index, input.count);
                ASSERT_FALSE(seen[entries[i].index]) << input.name << ": index twice";
                seen[entries[i].index] = true;
            }
        }
}

namespace
{
float Word(const uint8_t* bytes, size_t word)
{
    float value;
    std::memcpy(&value, bytes + word * 4, 4);
    return value;
}
} // namespace

TEST(ParticleStreams, StagedValuesOfEachKind)
{
    // Two particles: seeds 0 and 12345, age 50 of a 2 s life, size 1.5, rotation z 0.25, no 3D
    // rotation, sizes, angular velocities, custom data or noise; frame value 0.7 of 8 frames.
    ParticleSystemParticles* particles = MakeParticles(
        {{Vector3f(0, 0, 0), 1.5f, -1.0f, 0.25f, 50.0f, ColorRGBA32(1, 2, 3, 4)}, {Vector3f(0, 0, 0), 1.5f, -1.0f, 0.25f, 50.0f, ColorRGBA32(1, 2, 3, 4)}});
    particles->randomSeed[1] = 12345;
    particles->invStartLifetime[0] = particles->invStartLifetime[1] = 0.5f;
    ParticleRenderParams params = CameraAlongZ();
    params.frameCount = 8.0f;
    const float frames[4] = {0.7f, 0.7f, 0, 0};
    struct Kind
    {
        uint8_t kind;
        std::vector<double> first, second; // particle 0, particle 1
        double tolerance;
    };
    const double varying0 = ReferenceRandom(0 + 5000000ull + 0x3FB09A55ull), varying1 = ReferenceRandom(12345 + 5000000ull + 0x3FB09A55ull);
    const Kind kinds[] = {
        {ParticleSystemVertexStream::StableRandom1, {0.2516508400440216}, {0.286298543214798}, 1e-7},
        {26, {ReferenceRandom(0x3FB09A55ull), ReferenceRandom(0x3FB09A56ull), ReferenceRandom(0x3FB09A57ull), ReferenceRandom(0x3FB09A58ull)},
            {0.286298543214798, ReferenceRandom(12345 + 0x3FB09A56ull), ReferenceRandom(12345 + 0x3FB09A57ull), ReferenceRandom(12345 + 0x3FB09A58ull)}, 1e-7},
        {ParticleSystemVertexStream::VaryingRandom1, {varying0}, {varying1}, 1e-7},
        {ParticleSystemVertexStream::NormalizedAge, {0.5}, {0.5}, 0},
        {ParticleSystemVertexStream::SizeXY, {1.5, 1.5}, {1.5, 1.5}, 0},
        {ParticleSystemVertexStream::Rotation3D, {0, 0, 0.25}, {0, 0, 0.25}, 0},
        {ParticleSystemVertexStream::AngularVelocity3D, {0, 0, 0}, {0, 0, 0}, 0},
        {ParticleSystemVertexStream::InverseStartLifetime, {0.5}, {0.5}, 0},
        {ParticleSystemVertexStream::CustomData1XYZW, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {ParticleSystemVertexStream::NoiseSum3, {0, 0, 0}, {0, 0, 0}, 0},
        {ParticleSystemVertexStream::NoiseImpulse1, {0}, {0}, 0},
        {ParticleSystemVertexStream::AnimationBlend, {0.6}, {0.6}, 1e-6},
        {ParticleSystemVertexStream::AnimationFrame, {5.6}, {5.6}, 1e-6},
        {ParticleSystemVertexStream::UV3, {0, 0}, {0, 0}, 0},
    };
    for (const Kind& k : kinds)
    {
        // The kind after a marker, an unknown kind and UV: its record offset is 8.
        const uint8_t list[] = {ParticleSystemVertexStream::Position, 50, ParticleSystemVertexStream::UV, k.kind, ParticleSystemVertexStream::kStreamListEnd};
        const uint32_t record = 8 + 4 * uint32_t(k.first.size());
        std::vector<uint8_t> staging(record * 4, 0xCD);
        uint8_t* table[kParticleStreamKinds];
        LogCollector log(LogCollector::kQuietConsole);
        StageCustomStreams(list, staging.data(), record, false, params, *particles, 2, frames, table, false);
        EXPECT_EQ(1, log.Count("Unexpected Particle System vertex stream (50)"));
        ASSERT_NE(nullptr, table[ParticleSystemVertexStream::Position]);
        EXPECT_EQ(staging.data(), table[ParticleSystemVertexStream::UV]);
        ASSERT_EQ(staging.data() + 8, table[k.kind]) << int(k.kind);
        EXPECT_EQ(nullptr, table[ParticleSystemVertexStream::Color]);
        for (size_t c = 0; c < k.first.size(); ++c)
        {
            EXPECT_NEAR(k.first[c], Word(staging.data(), 2 + c), k.tolerance) << int(k.kind) << " component " << c;
            EXPECT_NEAR(k.second[c], Word(staging.data() + record, 2 + c), k.tolerance) << int(k.kind) << " component " << c;
        }
    }
    // VaryingRandom1 changes with trunc(age x 100000) and only then.
    {
        const uint8_t list[] = {ParticleSystemVertexStream::VaryingRandom1, ParticleSystemVertexStream::kStreamListEnd};
        uint8_t staging[16];
        uint8_t* table[kParticleStreamKinds];
        StageCustomStreams(list, staging, 4, false, params, *particles, 1, frames, table, false);
        const float before = Word(staging, 0);
        particles->agePercent[0] = 50.000004f;
        StageCustomStreams(list, staging, 4, false, params, *particles, 1, frames, table, false);
        EXPECT_EQ(before, Word(staging, 0)) << "the same 1e-5 step";
        particles->agePercent[0] = 50.0001f;
        StageCustomStreams(list, staging, 4, false, params, *particles, 1, frames, table, false);
        EXPECT_NE(before, Word(staging, 0));
    }
    particles->Release();
    // 2,003 particles (blocks of 816 records of 20 bytes staged in groups of four, three alone at the
    // end): each record holds its own particle's randoms and rotation.
    {
        constexpr size_t kCount = 2003;
        std::vector<Particle> list;
        for (size_t i = 0; i < kCount; ++i)
        {
            list.push_back({Vector3f(0, 0, 0), 1.0f, -1.0f, float(i), 0.0f, ColorRGBA32(1, 2, 3, 4)});
            list.back().seed = uint32_t(i * 1000 + 7);
        }
        ParticleSystemParticles* many = MakeParticles(list);
        const uint8_t streams[] = {26, ParticleSystemVertexStream::Rotation, ParticleSystemVertexStream::kStreamListEnd};
        std::vector<uint8_t> staging(20 * (kCount + 1), 0xCD);
        uint8_t* table[kParticleStreamKinds];
        StageCustomStreams(streams, staging.data(), 20, false, params, *many, kCount, frames, table, false);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(ReferenceRandom(i * 1000 + 7 + 0x3FB09A55ull + c), Word(staging.data() + i * 20, c), 1e-7) << i << " component " << c;
            ASSERT_EQ(float(i), Word(staging.data() + i * 20, 4)) << i;
        }
        for (size_t b = kCount * 20; b < staging.size(); ++b)
            ASSERT_EQ(0xCD, staging[b]) << "past the last particle";
        many->Release();
    }
}

TEST(ParticleStreams, CustomVerticesCarryTheListedStreams)
{
    // [Position, Normal, Color, UV, StableRandom1]: a 12-byte record, 40-byte vertices, the UV of the
    // corner then the particle's random. 164 particles stage 1,968 bytes (with 15 of alignment slack
    // within 1,999) on the stack; 168 stage 2,016 bytes from the temporary allocator.
    for (const size_t count : {size_t(3), size_t(164), size_t(168)})
    {
        std::vector<Particle> list;
        for (size_t i = 0; i < count; ++i)
        {
            list.push_back({Vector3f(float(i), 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(9, 8, 7, 6)});
            list.back().seed = i == 1 ? 12345u : uint32_t(i * 7);
            list.back().velocity = Vector3f(0, 3, 4);
        }
        ParticleSystemParticles* particles = MakeParticles(list);
        const size_t padded = (count + 3) & ~size_t(3);
        std::vector<ColorRGBA32> colors(padded, ColorRGBA32(9, 8, 7, 6));
        std::vector<ParticleQuadVertex> quads(padded * 4);
        ParticleRenderParams params = CameraAlongZ();
        ParticleRendererSettings settings;
        GenerateParticleGeometry(quads.data(), params, settings, *particles, count, colors.data());
        const uint8_t streams[] = {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Normal, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::UV, ParticleSystemVertexStream::StableRandom1,
            ParticleSystemVertexStream::kStreamListEnd};
        std::memcpy(settings.activeStreams, streams, sizeof(streams));
        settings.useCustomVertexStreams = true;
        settings.texCoordBytes = 12;
        settings.vertexStride = 40;
        std::vector<uint8_t> out(padded * 4 * 40 + 16, 0xEE);
        const uint64_t allocations = MemoryManager::GetThreadAllocationRequestCount();
        WriteCustomQuadVertices(out.data(), quads.data(), count, params, settings, *particles, ParticleQuadSources(), false);
        EXPECT_EQ(count == 168 ? 1u : 0u, MemoryManager::GetThreadAllocationRequestCount() - allocations) << count;
        for (size_t i = padded * 4 * 40; i < out.size(); ++i)
            ASSERT_EQ(0xEE, out[i]) << "past the range";
        for (size_t v = 0; v < 8; ++v)
        {
            const uint8_t* vertex = out.data() + v * 40;
            const ParticleQuadVertex& q = quads[v];
            EXPECT_EQ(0, std::memcmp(vertex, &q.position, 12));
            EXPECT_EQ(0, std::memcmp(vertex + 12, &q.normal, 12));
            EXPECT_EQ(0, std::memcmp(vertex + 24, &q.color, 4));
            EXPECT_EQ(q.uv.x, Word(vertex, 7));
            EXPECT_EQ(q.uv.y, Word(vertex, 8));
            EXPECT_NEAR(v / 4 == 1 ? 0.286298543214798 : ReferenceRandom(0x3FB09A55ull), Word(vertex, 9), 1e-7) << v;
        }
        particles->Release();
    }
    // [Position, Tangent, Center, VertexIndex, Speed, UV2]: the tangent along corner 0 -> 1 with sign
    // -1, the centre, the corner number and the speed |(0, 3, 4)| = 5; UV2 the default corners.
    ParticleSystemParticles* particles = MakeParticles({{Vector3f(1, 2, 3), 2.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
    particles->velocity[1][0] = 3.0f;
    particles->velocity[2][0] = 4.0f;
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
    std::vector<ParticleQuadVertex> quads(16);
    ParticleRenderParams params = CameraAlongZ();
    ParticleRendererSettings settings;
    GenerateParticleGeometry(quads.data(), params, settings, *particles, 1, colors.data());
    const uint8_t streams[] = {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Tangent, ParticleSystemVertexStream::Center, ParticleSystemVertexStream::VertexIndex, ParticleSystemVertexStream::Speed,
        ParticleSystemVertexStream::UV2, ParticleSystemVertexStream::kStreamListEnd};
    std::memcpy(settings.activeStreams, streams, sizeof(streams));
    settings.useCustomVertexStreams = true;
    settings.texCoordBytes = 12 + 4 + 4 + 8;
    const size_t stride = 12 + 16 + settings.texCoordBytes;
    std::vector<uint8_t> out(16 * stride);
    WriteCustomQuadVertices(out.data(), quads.data(), 1, params, settings, *particles, ParticleQuadSources(), false);
    particles->Release();
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int j = 0; j < 4; ++j)
    {
        const uint8_t* vertex = out.data() + size_t(j) * stride;
        const float expected[] = {1, 0, 0, -1, 1, 2, 3, float(j), 5, uvs[j][0], uvs[j][1]};
        for (size_t w = 0; w < 11; ++w)
            EXPECT_NEAR(expected[w], Word(vertex, 3 + w), 1e-6) << "vertex " << j << " word " << w;
    }
}

TEST(ParticleFlipAndSheet, SecondUVHoldsTheNextFrame)
{
    // [Position, UV2] with the sheet animating both channels: UV2 of vertex j is corner j of the
    // next frame's rectangle (corner 0 (uL, vT), 1 (uR, vT), 2 (uR, vB), 3 (uL, vB)).
    struct Case
    {
        const char* name;
        bool sprites;
        float frame, frameCount;
        float uL, uR, vB, vT;
    };
    const Case cases[] = {
        {"grid 4 x 2 at 0.7: frame 6", false, 0.7f, 8.0f, 0.5f, 0.75f, 0.0f, 0.5f},
        {"grid past the last tile: a row below the sheet", false, 0.9f, 8.0f, 0.0f, 0.25f, -0.5f, 0.0f},
        {"three sprites at 2.5: back to the first", true, 2.5f / 3.0f, 3.0f, 0.1f, 0.3f, 0.2f, 0.6f},
    };
    const UVModuleSpriteFrame table[3] = {{Vector2f(0.1f, 0.2f), Vector2f(0.3f, 0.6f), Vector2f(0, 0), Vector2f(1, 1)},
        {Vector2f(0.5f, 0.5f), Vector2f(0.6f, 0.7f), Vector2f(0, 0), Vector2f(1, 1)}, {Vector2f(0.7f, 0.1f), Vector2f(0.9f, 0.4f), Vector2f(0, 0), Vector2f(1, 1)}};
    for (const Case& test : cases)
    {
        ParticleSystemParticles* particles = MakeParticles({{Vector3f(0, 0, 0), 1.0f, -1.0f, 0.0f, 0.0f, ColorRGBA32(1, 2, 3, 4)}});
        ParticleRenderParams params = CameraAlongZ();
        params.renderFlags = (test.sprites ? 1u : 4u) | ((test.sprites ? 1u : 2u) << kParticleRenderTilesYShift) | (3u << kParticleRenderUVChannelShift) |
                             kParticleRenderSheetActive;
        params.frameCount = test.frameCount;
        const float frames[4] = {test.frame, 0, 0, 0};
        ParticleQuadSources sources;
        sources.frames = frames;
        if (test.sprites)
        {
            sources.spriteMode = true;
            sources.sprites = table;
            sources.spriteCount = 3;
        }
        std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
        std::vector<ParticleQuadVertex> quads(16);
        ParticleRendererSettings settings;
        GenerateParticleGeometry(quads.data(), params, settings, *particles, 1, colors.data(), sources);
        const uint8_t streams[] = {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::UV2, ParticleSystemVertexStream::kStreamListEnd};
        std::memcpy(settings.activeStreams, streams, sizeof(streams));
        settings.useCustomVertexStreams = true;
        settings.texCoordBytes = 8;
        std::vector<uint8_t> out(16 * 20);
        WriteCustomQuadVertices(out.data(), quads.data(), 1, params, settings, *particles, sources, false);
        particles->Release();
        const float expected[4][2] = {{test.uL, test.vT}, {test.uR, test.vT}, {test.uR, test.vB}, {test.uL, test.vB}};
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(expected[j][0], Word(out.data() + size_t(j) * 20, 3), 1e-6) << test.name << " vertex " << j;
            EXPECT_NEAR(expected[j][1], Word(out.data() + size_t(j) * 20, 4), 1e-6) << test.name << " vertex " << j;
        }
    }
}
