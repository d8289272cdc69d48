#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;

struct TrailParticle
{
    Vector3f position;
    float age; // seconds: agePercent with a start lifetime of 1 (inverse 1)
    ColorRGBA32 color;
    std::vector<ParticleTrailPoint> points; // oldest first
    uint32_t group = 0;
};

struct Vertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    float u, v;
};

// A camera at (0, 0, -10) looking along +z: view z = -z - 10; its own inverse.
const Matrix4x4f kView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);

struct TrailScene
{
    ParticleSystemModules* modules = ParticleSystemModules::Create(kLabel);
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kLabel);
    TrailJobRecord record;

    TrailScene()
    {
        modules->trail.enabled = true;
        modules->trail.sizeAffectsWidth = false;
        record.particles = particles;
        record.modules = modules;
        record.simulationToView = kView;
        record.cameraToWorld = kView;
    }
    ~TrailScene()
    {
        particles->Release();
        ParticleSystemModules::Destroy(modules, kLabel);
    }

    void Give(const std::vector<TrailParticle>& list)
    {
        particles->SetParticleCount(list.size());
        particles->AddTrailHistory();
        particles->AddRibbonGroup();
        particles->SetTrailHistoryLayout(particles->GetCapacity(), 8);
        const int64_t entries = particles->trailEntriesPerParticle;
        for (size_t i = 0; i < list.size(); ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
                particles->position[axis][i] = list[i].position[axis];
            particles->size[0][i] = 1.0f;
            particles->agePercent[i] = list[i].age;
            particles->invStartLifetime[i] = 1.0f;
            particles->color[i] = uint32_t(list[i].color.r) | uint32_t(list[i].color.g) << 8 | uint32_t(list[i].color.b) << 16 | uint32_t(list[i].color.a) << 24;
            particles->randomSeed[i] = 0;
            particles->ribbonGroup[i] = list[i].group;
            particles->trailStart[i] = 0;
            particles->trailCount[i] = int64_t(list[i].points.size());
            particles->trailWriteIndex[i] = int64_t(list[i].points.size()) - 1;
            for (size_t k = 0; k < list[i].points.size(); ++k)
                particles->trailPoints[i * size_t(entries) + k] = list[i].points[k];
        }
        record.count = list.size();
    }

    // The reserved vertices written, and two guard vertices after them.
    std::vector<Vertex> Write(uint32_t& reserved)
    {
        const bool lit = modules->trail.generateLightingData;
        const uint32_t stride = lit ? kTrailVertexStrideLit : kTrailVertexStride;
        reserved = uint32_t(CountTrailVertices(*particles, *modules, particles->GetParticleCount()));
        bytes.assign(size_t(reserved + 2) * stride, 0xCD);
        GenerateTrailGeometry(record, bytes.data(), reserved);
        std::vector<Vertex> out(reserved);
        for (uint32_t k = 0; k < reserved; ++k)
        {
            const uint8_t* at = bytes.data() + size_t(k) * stride;
            Vertex& v = out[k];
            std::memcpy(&v.position, at, 12);
            if (lit)
            {
                std::memcpy(&v.normal, at + 12, 12);
                std::memcpy(&v.tangent, at + 24, 16);
                at += 28;
            }
            std::memcpy(&v.color, at + 12, 4);
            std::memcpy(&v.u, at + 16, 4);
            std::memcpy(&v.v, at + 20, 4);
        }
        for (size_t b = size_t(reserved) * stride; b < bytes.size(); ++b)
            EXPECT_EQ(0xCD, bytes[b]) << "written past the range";
        return out;
    }

    std::vector<uint8_t> bytes;
};

ParticleTrailPoint Point(float x, float time)
{
    return ParticleTrailPoint{Vector3f(x, 0.0f, 0.0f), time};
}

const ColorRGBA32 kWhite(255, 255, 255, 255);
} // namespace

TEST(ParticleTrailGeometry, VertexCountsOfTrailsAndRibbons)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        size_t particles;
        int ribbonCount;
        bool attach, split;
        uint64_t vertices;
    };
    const Case cases[] = {
        {"points 0, 1 and 3: 0 + 6 + 10", kTrailModePerParticle, 3, 1, false, false, 16},
        {"3 ribbons over 10", kTrailModeRibbon, 10, 3, false, false, 26},
        {"attached to the transform", kTrailModeRibbon, 10, 3, true, false, 32},
        {"attached and split", kTrailModeRibbon, 10, 3, true, true, 64},
        {"more ribbons than particles", kTrailModeRibbon, 2, 5, false, false, 8},
        {"no particles", kTrailModeRibbon, 0, 3, false, false, 0},
    };
    for (const Case& c : cases)
    {
        TrailScene scene;
        TrailModule& trail = scene.modules->trail;
        trail.mode = c.mode;
        trail.ribbonCount = c.ribbonCount;
        trail.attachRibbonsToTransform = c.attach;
        trail.splitSubEmitterRibbons = c.split;
        std::vector<TrailParticle> list(c.particles, TrailParticle{Vector3f(0, 0, 0), 1.0f, kWhite, {}});
        if (c.mode == kTrailModePerParticle)
        {
            list[1].points = {Point(-1, 1)};
            list[2].points = {Point(-3, 1), Point(-2, 2), Point(-1, 3)};
        }
        scene.Give(list);
        EXPECT_EQ(c.vertices, CountTrailVertices(*scene.particles, *scene.modules, c.particles)) << c.what;
    }
}

TEST(ParticleTrailGeometry, PerParticleStripsFollowThePointsNewestFirst)
{
    struct Case
    {
        const char* what;
        int32_t textureMode;
        std::vector<ParticleTrailPoint> points; // oldest first
        float now; // trail lifetime 1: at 2 the oldest point of time 1 has not begun to expire
        std::vector<float> x; // point positions, particle first
        std::vector<float> u;
    };
    const Case cases[] = {
        {"mode 3: u counts the points", 3, {Point(-6, 1), Point(-4, 2), Point(-3, 3), Point(-1, 4)}, 2, {0, -1, -3, -4, -6}, {0, 1, 2, 3, 4}},
        {"mode 2: u = j / p", 2, {Point(-6, 1), Point(-4, 2), Point(-3, 3), Point(-1, 4)}, 2, {0, -1, -3, -4, -6}, {0, 0.25f, 0.5f, 0.75f, 1}},
        {"mode 1: the distance from the particle", 1, {Point(-6, 1), Point(-4, 2), Point(-3, 3), Point(-1, 4)}, 2, {0, -1, -3, -4, -6}, {0, 1, 3, 4, 6}},
        {"mode 0: that distance over the length", 0, {Point(-6, 1), Point(-4, 2), Point(-3, 3), Point(-1, 4)}, 2, {0, -1, -3, -4, -6},
            {0, 1 / 6.0f, 0.5f, 4 / 6.0f, 1}},
        {"one point: two positions", 2, {Point(-1, 1)}, 1, {0, -1}, {0, 1}},
        // Lifetime 1 at time 10: (10 - 1 - 8.5) / (9.5 - 8.5) = 0.5 of the way to the next point.
        {"the oldest point slides halfway", 2, {Point(-3, 8.5f), Point(-1, 9.5f)}, 10, {0, -1, -2}, {0, 0.5f, 1}},
        {"two points of one time stay", 2, {Point(-3, 8.5f), Point(-1, 8.5f)}, 10, {0, -1, -3}, {0, 0.5f, 1}},
    };
    for (const Case& c : cases)
    {
        TrailScene scene;
        scene.modules->trail.textureMode = c.textureMode;
        scene.modules->trail.trailTime = c.now;
        // A particle without points writes nothing: only the second one's strip is there.
        scene.Give({TrailParticle{Vector3f(5, 0, 0), 0.0f, kWhite, {}}, TrailParticle{Vector3f(0, 0, 0), 0.0f, kWhite, c.points}});
        uint32_t reserved = 0;
        const std::vector<Vertex> out = scene.Write(reserved);
        const size_t m = c.x.size();
        ASSERT_EQ(2 * m + 2, reserved) << c.what;
        // Vertex k belongs to point j: the first point's vertex is doubled, then two a point,
        // and the last point's second vertex doubled.
        size_t k = 0;
        for (size_t j = 0; j < m; ++j)
        {
            const size_t n = (j == 0 || j + 1 == m) ? 3 : 2;
            for (size_t e = 0; e < n; ++e, ++k)
            {
                EXPECT_NEAR(c.x[j], out[k].position.x, 1e-5) << c.what << " point " << j;
                EXPECT_NEAR(0.5, std::fabs(out[k].position.y), 1e-5) << c.what << " width 1";
                EXPECT_NEAR(0.0, out[k].position.z, 1e-5) << c.what;
                EXPECT_NEAR(c.u[j], out[k].u, 1e-5) << c.what << " point " << j;
                EXPECT_EQ(kWhite.r, out[k].color.r) << c.what;
            }
        }
        // Each pair: v 1 on one side, v 0 on the other.
        EXPECT_EQ(1.0f, out[0].v);
        EXPECT_EQ(1.0f, out[1].v);
        EXPECT_EQ(0.0f, out[2].v);
        EXPECT_EQ(-out[0].position.y, out[2].position.y);
        EXPECT_EQ(0.0f, out[reserved - 1].v);
    }
}

TEST(ParticleTrailGeometry, RibbonsJoinTheParticlesOldestFirst)
{
    struct Case
    {
        const char* what;
        int ribbonCount;
        bool attach, split;
        std::vector<float> ages; // storage order; each particle sits at x = age
        std::vector<uint32_t> groups;
        std::vector<std::vector<float>> strips; // x of each strip's points; empty: a lone particle
        uint32_t reserved;
    };
    const Case cases[] = {
        {"two ribbons: 5, 3, 1 and 4, 2", 2, false, false, {3, 1, 5, 2, 4}, {}, {{5, 3, 1}, {4, 2}}, 14},
        {"attached: the simulation origin ends each", 2, true, false, {3, 1, 5, 2, 4}, {}, {{5, 3, 1, 0}, {4, 2, 0}}, 18},
        {"a lone particle: four vertices at the camera", 2, false, false, {3, 2, 1}, {}, {{3, 1}, {}}, 10},
        {"split at groups, the rest zero", 1, false, true, {3, 1, 5, 2, 4}, {0, 0, 1, 0, 1}, {{5, 4}, {3, 2, 1}}, 24},
    };
    for (const Case& c : cases)
    {
        TrailScene scene;
        TrailModule& trail = scene.modules->trail;
        trail.mode = kTrailModeRibbon;
        trail.ribbonCount = c.ribbonCount;
        trail.attachRibbonsToTransform = c.attach;
        trail.splitSubEmitterRibbons = c.split;
        trail.inheritParticleColor = true;
        std::vector<TrailParticle> list;
        for (size_t i = 0; i < c.ages.size(); ++i)
        {
            TrailParticle p{Vector3f(c.ages[i], 0, 0), c.ages[i], ColorRGBA32(uint8_t(10 * c.ages[i]), 0, 0, 255), {}};
            p.group = c.groups.empty() ? 0 : c.groups[i];
            list.push_back(p);
        }
        scene.Give(list);
        uint32_t reserved = 0;
        const std::vector<Vertex> out = scene.Write(reserved);
        ASSERT_EQ(c.reserved, reserved) << c.what;
        size_t k = 0;
        for (const std::vector<float>& strip : c.strips)
        {
            if (strip.empty())
            {
                for (int e = 0; e < 4; ++e, ++k)
                {
                    EXPECT_NEAR(-10.0, out[k].position.z, 1e-5) << c.what << " at the camera";
                    EXPECT_EQ(0.0f, out[k].position.x) << c.what;
                    EXPECT_EQ(255, out[k].color.r) << c.what << " white";
                    EXPECT_EQ(0.0f, out[k].u) << c.what;
                    EXPECT_EQ(0.0f, out[k].v) << c.what;
                }
                continue;
            }
            const size_t m = strip.size();
            for (size_t j = 0; j < m; ++j)
            {
                const size_t n = (j == 0 || j + 1 == m) ? 3 : 2;
                // The attached point takes the youngest particle's colour: the one before it.
                const float age = strip[j] != 0.0f ? strip[j] : strip[j - 1];
                for (size_t e = 0; e < n; ++e, ++k)
                {
                    EXPECT_NEAR(strip[j], out[k].position.x, 1e-5) << c.what << " point " << j;
                    EXPECT_NEAR(0.0, out[k].position.z, 1e-5) << c.what << " ribbons are not moved";
                    EXPECT_EQ(uint8_t(10 * age), out[k].color.r) << c.what << " point " << j;
                }
            }
        }
        for (size_t b = k * kTrailVertexStride; b < size_t(reserved) * kTrailVertexStride; ++b)
            ASSERT_EQ(0, scene.bytes[b]) << c.what << " byte " << b;
    }
}

TEST(ParticleTrailGeometry, RandomValuesShadowBiasAndLightingData)
{
    TrailScene scene;
    scene.Give({TrailParticle{Vector3f(0, 0, 0), 0.0f, kWhite, {Point(-2, 1)}}});
    TrailParticleProperties properties;
    ComputeTrailParticleProperties(properties, *scene.particles, 0, scene.record, 1.0f, nullptr);
    EXPECT_NEAR(0.6408690810203552, properties.random1, 1e-7);
    EXPECT_NEAR(0.1219729334115982, properties.random2, 1e-7);

    // Towards the viewer by bias x width: view z -10 + 0.5 is world z -0.5.
    scene.record.trailShadowBias = 0.5f;
    uint32_t reserved = 0;
    for (const Vertex& v : scene.Write(reserved))
        EXPECT_NEAR(-0.5, v.position.z, 1e-5);

    // Lit: normal the camera's depth axis, tangent (right x d.y - up x d.x, 1) for the side d of
    // the first vertex (p + d / 2).
    scene.record.trailShadowBias = 0.0f;
    scene.modules->trail.generateLightingData = true;
    const std::vector<Vertex> lit = scene.Write(reserved);
    ASSERT_EQ(6u, reserved);
    const Vector2f d(lit[0].position.x * 2.0f, lit[0].position.y * 2.0f);
    EXPECT_NEAR(1.0, std::fabs(d.y), 1e-5);
    for (const Vertex& v : lit)
    {
        EXPECT_NEAR(0.0, v.normal.x, 1e-6);
        EXPECT_NEAR(-1.0, v.normal.z, 1e-6);
        EXPECT_NEAR(d.y, v.tangent.x, 1e-5);
        EXPECT_NEAR(-d.x, v.tangent.y, 1e-5);
        EXPECT_EQ(1.0f, v.tangent.w);
        EXPECT_EQ(255, v.color.a);
    }
}
