#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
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
    }
    return particles;
}

std::vector<ParticleQuadVertex> Write(const ParticleRenderParams& params, const ParticleRendererSettings& settings, const std::vector<Particle>& list)
{
    ParticleSystemParticles* particles = MakeParticles(list);
    const size_t padded = (list.size() + 3) & ~size_t(3);
    std::vector<ColorRGBA32> colors(padded);
    for (size_t i = 0; i < list.size(); ++i)
        colors[i] = list[i].color;
    std::vector<ParticleQuadVertex> out(padded * 4);
    GenerateParticleGeometry(out.data(), params, settings, *particles, list.size(), colors.data());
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
