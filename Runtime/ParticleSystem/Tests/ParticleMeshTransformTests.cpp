#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <Eigen/Dense>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshVertices.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace meshtransformtest
{
// The three mirror draws of a seed, written out from the generator's definition.
void ReferenceDraws(uint32_t seed, float draws[3])
{
    uint32_t x = seed - 296801343u;
    uint32_t y = x * 1812433253u + 1, z = y * 1812433253u + 1, w = z * 1812433253u + 1;
    for (int k = 0; k < 3; ++k)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        draws[k] = float(w & 0x7FFFFFu) * 1.192093e-7f;
    }
}

struct OneParticle
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f velocity = Vector3f(0, 0, 0);
    Vector3f rotation = Vector3f(0, 0, 0);
    Vector3f size = Vector3f(1, 1, 1);
    bool rotation3D = false;
    bool size3D = false;
    bool axis = false;
    Vector3f axisOfRotation = Vector3f(0, 1, 0);
    float age = 10.0f;
    uint32_t seed = 0;
};

ParticleSystemParticles* Make(const OneParticle& p)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
    particles->SetParticleCount(1);
    if (p.rotation3D)
        particles->Add3DRotation();
    if (p.size3D)
        particles->Add3DSize();
    if (p.axis)
        particles->AddAxisOfRotation();
    for (int k = 0; k < 3; ++k)
    {
        particles->position[k][0] = p.position[k];
        particles->velocity[k][0] = p.velocity[k];
        particles->animatedVelocity[k][0] = 0.0f;
        if (p.axis)
            particles->axisOfRotation[k][0] = p.axisOfRotation[k];
        if (p.rotation3D || k == 2)
            particles->rotation[k][0] = p.rotation[k];
        if (p.size3D || k == 0)
            particles->size[k][0] = p.size[k];
    }
    particles->agePercent[0] = p.age;
    particles->randomSeed[0] = p.seed;
    return particles;
}

MeshParticleTransform Build(const OneParticle& p, MeshParticleTransformInputs inputs, float roll = 0.0f)
{
    ParticleSystemParticles* particles = Make(p);
    for (int k = 0; k < 3; ++k)
        inputs.sizes[k] = particles->size[k].data();
    MeshParticleTransform out;
    BuildMeshParticleTransform(out, inputs, *particles, 0, roll);
    particles->Release();
    return out;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " component " << k;
}
} // namespace meshtransformtest

using namespace meshtransformtest;

TEST(ParticleMeshTransform, MirrorSignsFollowTheFlipAndTheSeed)
{
    float draws[3];
    ReferenceDraws(0, draws);
    EXPECT_NEAR(draws[0], 0.8501f, 1e-4f);
    EXPECT_NEAR(draws[1], 0.1087f, 1e-4f);
    EXPECT_NEAR(draws[2], 0.7691f, 1e-4f);
    struct Case
    {
        uint32_t seed;
        Vector3f flip;
        Vector3f signs;
    };
    const Case cases[] = {
        {0, Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
        {0, Vector3f(0.8f, 0.8f, 0.8f), Vector3f(1, -1, -1)},
        {0, Vector3f(1, 1, 1), Vector3f(-1, -1, -1)},
        {0, Vector3f(0.1087f, 0, 0.77f), Vector3f(1, 1, -1)},
    };
    for (const Case& c : cases)
        ExpectNear(MeshParticleMirrorSigns(c.seed, c.flip), c.signs, 0.0f, "signs");
    // Flip 1 mirrors unless the draw is exactly 1; flip 0.5 about half, the same for the same seed.
    int mirrored = 0;
    for (uint32_t seed = 1; seed < 2001; ++seed)
    {
        ReferenceDraws(seed * 2654435761u, draws);
        const Vector3f all = MeshParticleMirrorSigns(seed * 2654435761u, Vector3f(1, 1, 1));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(all[k], draws[k] < 1.0f ? -1.0f : 1.0f);
        const Vector3f half = MeshParticleMirrorSigns(seed * 2654435761u, Vector3f(0.5f, 0, 0));
        mirrored += half.x < 0 ? 1 : 0;
        EXPECT_EQ(half.x, MeshParticleMirrorSigns(seed * 2654435761u, Vector3f(0.5f, 0, 0)).x);
    }
    EXPECT_GT(mirrored, 900);
    EXPECT_LT(mirrored, 1100);
}

TEST(ParticleMeshTransform, BasesCollapseAndFallbacks)
{
    MeshParticleTransformInputs inputs;
    inputs.simulationToWorld.Get(0, 3) = 10.0f; // translated along x
    OneParticle p;
    p.position = Vector3f(1, 2, 3);
    const Vector3f w(11, 2, 3);
    const Vector3f ex(1, 0, 0), ey(0, 1, 0), ez(0, 0, 1);
    struct Case
    {
        const char* name;
        OneParticle particle;
        MeshParticleBasisForm form;
        Vector3f pivot;
        Matrix4x4f camera;
        Vector3f axes[3];
        Vector3f translation;
        Vector3f rotation[3];
    };
    OneParticle dead = p;
    dead.age = 100.0f;
    OneParticle rising = p;
    rising.velocity = Vector3f(0, 4, 0);
    OneParticle zeroAxis = p;
    zeroAxis.axis = true;
    zeroAxis.axisOfRotation = Vector3f(0, 0, 0);
    zeroAxis.rotation = Vector3f(0, 0, 1.5707964f);
    OneParticle sized = p;
    sized.size3D = true;
    sized.size = Vector3f(2, 3, 4);
    Matrix4x4f atParticle = Matrix4x4f::identity;
    atParticle.Get(0, 3) = 11.0f;
    atParticle.Get(1, 3) = 2.0f;
    atParticle.Get(2, 3) = 3.0f;
    Matrix4x4f behind = Matrix4x4f::identity;
    behind.Get(0, 3) = 11.0f;
    behind.Get(1, 3) = 2.0f;
    behind.Get(2, 3) = -7.0f;
    const Case cases[] = {
        {"identity", p, kMeshParticleBasisHandedIn, Vector3f(0, 0, 0), Matrix4x4f::identity, {ex, ey, ez}, w, {ex, ey, ez}},
        {"dead with pivot", dead, kMeshParticleBasisHandedIn, Vector3f(0.5f, 1, 0), Matrix4x4f::identity, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, w, {ex, ey, ez}},
        {"sizes and pivot", sized, kMeshParticleBasisHandedIn, Vector3f(0.5f, 1, 0), Matrix4x4f::identity, {ex * 2, ey * 3, ez * 4}, Vector3f(12, 5, 3), {ex, ey, ez}},
        {"velocity at rest", p, kMeshParticleBasisVelocity, Vector3f(0, 0, 0), Matrix4x4f::identity, {ex, ey, ez}, w, {ex, ey, ez}},
        {"velocity up", rising, kMeshParticleBasisVelocity, Vector3f(0, 0, 0), Matrix4x4f::identity, {ex, Vector3f(0, 0, -1), ey}, w, {ex, Vector3f(0, 0, -1), ey}},
        {"facing at the camera", p, kMeshParticleBasisFacing, Vector3f(0, 0, 0), atParticle, {ex, ey, ez}, w, {ex, ey, ez}},
        {"facing from behind", p, kMeshParticleBasisFacing, Vector3f(0, 0, 0), behind, {ex, ey, ez}, w, {ex, ey, ez}},
        {"zero axis turns about y", zeroAxis, kMeshParticleBasisHandedIn, Vector3f(0, 0, 0), Matrix4x4f::identity, {Vector3f(0, 0, -1), ey, ex}, w,
            {Vector3f(0, 0, -1), ey, ex}},
    };
    for (const Case& c : cases)
    {
        MeshParticleTransformInputs in = inputs;
        in.form = c.form;
        in.pivotOffset = c.pivot;
        in.cameraToWorld = c.camera;
        const MeshParticleTransform out = Build(c.particle, in);
        for (int k = 0; k < 3; ++k)
        {
            ExpectNear(out.axes[k], c.axes[k], 1e-6f, c.name);
            ExpectNear(out.rotation[k], c.rotation[k], 1e-6f, c.name);
        }
        ExpectNear(out.translation, c.translation, 1e-5f, c.name);
    }
    // The negate flag changes nothing without 3D rotation.
    MeshParticleTransformInputs negated = inputs;
    negated.negate = true;
    OneParticle turned = p;
    turned.rotation = Vector3f(0, 0, 0.7f);
    const MeshParticleTransform a = Build(turned, inputs, 0.2f), b = Build(turned, negated, 0.2f);
    for (int k = 0; k < 3; ++k)
        ExpectNear(a.axes[k], b.axes[k], 0.0f, "negate in 2D");
}

TEST(ParticleMeshTransform, RotationMatchesTheQuaternionProductAndScaleActsBeforeTheBasis)
{
    uint32_t state = 12345u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) * 12.0f - 6.0f;
    };
    // A turned, scaled basis handed in, with scale S and mirroring by flip 1 on y.
    const glm::mat3 basis = glm::mat3_cast(glm::angleAxis(0.6f, glm::normalize(glm::vec3(1, 2, 3)))) * 2.0f;
    for (int n = 0; n < 200; ++n)
    {
        OneParticle p;
        p.rotation3D = true;
        p.rotation = Vector3f(next(), next(), next());
        p.size3D = true;
        p.size = Vector3f(1.5f, 0.5f, 2.0f);
        MeshParticleTransformInputs in;
        for (int k = 0; k < 3; ++k)
            in.basis[k] = Vector3f(basis[k].x, basis[k].y, basis[k].z);
        in.scale = Vector3f(1, 2, 3);
        in.flip = Vector3f(0, 1, 0);
        in.negate = (n & 1) != 0;
        const float roll = n % 3 == 0 ? 0.4f : 0.0f;
        const MeshParticleTransform out = Build(p, in, roll);

        const float sign = in.negate ? -1.0f : 1.0f;
        const glm::quat qx = glm::angleAxis(sign * p.rotation.x, glm::vec3(1, 0, 0));
        const glm::quat qy = glm::angleAxis(sign * p.rotation.y, glm::vec3(0, 1, 0));
        const glm::quat qz = glm::angleAxis(sign * (p.rotation.z - roll), glm::vec3(0, 0, 1));
        const glm::mat3 r = glm::mat3_cast(qy * qx * qz);
        const glm::vec3 scale(1, 2, 3);
        const float sizes[3] = {1.5f, -0.5f, 2.0f};
        for (int k = 0; k < 3; ++k)
        {
            const glm::vec3 axis = basis * (scale * r[k]) * sizes[k];
            const glm::vec3 rotation = basis * r[k];
            ExpectNear(out.axes[k], Vector3f(axis.x, axis.y, axis.z), 1e-5f * 6.0f, "axis");
            ExpectNear(out.rotation[k], Vector3f(rotation.x, rotation.y, rotation.z), 1e-5f * 2.0f, "rotation");
        }
    }
}

TEST(ParticleMeshTransform, HalfAnglePolynomialMatchesTheSine)
{
    double worst = 0.0;
    for (int n = -20000; n <= 20000; ++n)
    {
        const float angle = float(n) * 0.001f;
        float s, c;
        MeshParticleHalfAngleSinCos(angle, s, c);
        worst = std::max(worst, std::fabs(double(s) - std::sin(double(angle) * 0.5)));
        worst = std::max(worst, std::fabs(double(c) - std::cos(double(angle) * 0.5)));
    }
    // The polynomial itself is within 2e-8; float evaluation adds about three ulps.
    EXPECT_LT(worst, 5e-7);
}

TEST(ParticleMeshVertices, IndexCopiesAddTheBaseVertexInEachFormat)
{
    const uint16_t small[] = {0, 1, 2, 65535, 3, 4, 7};
    const uint32_t large[] = {0, 1, 2, 70000, 65536, 5};
    uint16_t out16[8];
    uint32_t out32[8];
    for (uint16_t& v : out16)
        v = 0xABCD;
    // 7 indices: two whole triangles; the seventh is left alone.
    EXPECT_EQ(CopyIndicesWithBaseVertex(out16, small, 7, 400u), out16 + 6);
    const uint16_t expected16[] = {400, 401, 402, uint16_t(65535 + 400), 403, 404, 0xABCD};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out16[i], expected16[i]) << i;
    EXPECT_EQ(CopyIndicesWithBaseVertex(out32, small, 6, 400u), out32 + 6);
    EXPECT_EQ(out32[3], 65935u);
    EXPECT_EQ(CopyIndicesWithBaseVertex(out16, large, 6, 1u), out16 + 6);
    const uint16_t low16[] = {1, 2, 3, uint16_t(70001 & 0xFFFF), 1, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out16[i], low16[i]) << i;
    EXPECT_EQ(CopyIndicesWithBaseVertex(out32, large, 6, 100000u), out32 + 6);
    EXPECT_EQ(out32[3], 170000u);
    EXPECT_EQ(out32[4], 165536u);
    EXPECT_EQ(CopyIndicesWithBaseVertex(out32, large, 0, 5u), out32);
}

namespace meshtransformtest
{
// One interleaved vertex of the test meshes.
struct MeshVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    uint8_t color[4];
    float uv[2];
};

struct Written
{
    std::vector<float> positions, normals, tangents, uvs;
    std::vector<uint32_t> colors;
};

Written ReadBack(const std::vector<uint8_t>& bytes, const MeshParticleVertexLayout& layout, uint32_t count)
{
    Written w;
    const uint8_t* p = bytes.data();
    auto take = [&](std::vector<float>& into, int n) {
        for (int k = 0; k < n; ++k, p += 4)
        {
            float f;
            std::memcpy(&f, p, 4);
            into.push_back(f);
        }
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        take(w.positions, 3);
        if (layout.normal)
            take(w.normals, 3);
        if (layout.tangent)
            take(w.tangents, 4);
        if (layout.color)
        {
            uint32_t c;
            std::memcpy(&c, p, 4);
            w.colors.push_back(c);
            p += 4;
        }
        for (uint32_t k = 0; k < layout.uvCount; ++k)
            take(w.uvs, k == 1 ? 4 : 2);
    }
    return w;
}
} // namespace meshtransformtest

TEST(ParticleMeshVertices, ChannelsSubstitutesAndNormalMatrices)
{
    const MeshVertex vertices[3] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0, -1}, {0, 128, 255, 255}, {0.25f, 0.5f}},
        {{0.5f, 0, 0}, {0.6f, 0, 0.8f}, {0, 1, 0, 1}, {255, 255, 255, 0}, {1, 0}},
        {{0, 0.5f, 0}, {0.48f, 0.6f, 0.64f}, {0.6f, 0.8f, 0, 1}, {1, 2, 3, 4}, {0, 1}},
    };
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    const uint32_t stride = sizeof(MeshVertex);
    MeshParticleChannels full;
    full.vertexCount = 3;
    full.position = base + offsetof(MeshVertex, position);
    full.positionStride = stride;
    full.normal = base + offsetof(MeshVertex, normal);
    full.normalStride = stride;
    full.tangent = base + offsetof(MeshVertex, tangent);
    full.tangentStride = stride;
    full.color = base + offsetof(MeshVertex, color);
    full.colorStride = stride;
    full.uv[0] = base + offsetof(MeshVertex, uv);
    full.uvStride[0] = stride;
    MeshParticleChannels bare = full;
    bare.normal = bare.tangent = bare.color = nullptr;

    MeshParticleVertexLayout layout;
    layout.normal = layout.tangent = layout.color = true;
    layout.uvCount = 2;
    EXPECT_EQ(MeshParticleVertexSize(layout), 12u + 12 + 16 + 4 + 8 + 16);

    struct Case
    {
        const char* name;
        const MeshParticleChannels* mesh;
        glm::mat3 axes;
    };
    const glm::mat3 identity(1.0f);
    const glm::mat3 turnedScaled = glm::mat3_cast(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, -2, 0.5f)))) * glm::mat3(glm::vec3(2, 0, 0), glm::vec3(0, 0.5f, 0), glm::vec3(0, 0, 3));
    const glm::mat3 flatY(glm::vec3(2, 0, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
    const Case cases[] = {
        {"identity", &full, identity},
        {"bare mesh", &bare, identity},
        {"non-uniform scale", &full, turnedScaled},
        {"zero size on y", &full, flatY},
        {"zero matrix", &full, glm::mat3(0.0f)},
    };
    const uint32_t particleColor = 0x80FF4020u; // r 0x20, g 0x40, b 0xFF, a 0x80
    for (const Case& c : cases)
    {
        MeshParticleTransform transform;
        for (int k = 0; k < 3; ++k)
            transform.axes[k] = Vector3f(c.axes[k].x, c.axes[k].y, c.axes[k].z);
        transform.translation = Vector3f(5, 6, 7);
        std::vector<uint8_t> bytes(MeshParticleVertexSize(layout) * 3 + 16, 0xEE);
        uint8_t* end = WriteMeshParticleVertices(bytes.data(), *c.mesh, layout, transform, particleColor);
        ASSERT_EQ(size_t(end - bytes.data()), size_t(MeshParticleVertexSize(layout)) * 3) << c.name;
        for (size_t b = size_t(end - bytes.data()); b < bytes.size(); ++b)
            ASSERT_EQ(bytes[b], 0xEE) << c.name;
        const Written w = ReadBack(bytes, layout, 3);
        // The inverse transpose, or the pseudo-inverse's transpose when singular (Eigen).
        Eigen::Matrix3d m;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                m(row, col) = c.axes[col][row];
        const Eigen::Matrix3d normalMatrix = m.completeOrthogonalDecomposition().pseudoInverse().transpose();
        for (int i = 0; i < 3; ++i)
        {
            const MeshVertex& v = vertices[i];
            const glm::vec3 p = c.axes * glm::vec3(v.position[0], v.position[1], v.position[2]) + glm::vec3(5, 6, 7);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(w.positions[size_t(i * 3 + k)], p[k], 1e-6f) << c.name;
            const bool hasNormals = c.mesh->normal != nullptr;
            for (int which = 0; which < 2; ++which)
            {
                const float* d = which == 0 ? v.normal : v.tangent;
                Eigen::Vector3d expected = hasNormals ? Eigen::Vector3d(normalMatrix * Eigen::Vector3d(d[0], d[1], d[2])) : Eigen::Vector3d::Zero();
                if (expected.squaredNorm() > 1e-20)
                    expected.normalize();
                const float* got = which == 0 ? &w.normals[size_t(i * 3)] : &w.tangents[size_t(i * 4)];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], expected[k], 2e-5) << c.name << " vertex " << i << (which == 0 ? " normal" : " tangent");
            }
            EXPECT_EQ(w.tangents[size_t(i * 4 + 3)], hasNormals ? v.tangent[3] : 0.0f) << c.name;
            const uint8_t mesh[4] = {hasNormals ? v.color[0] : uint8_t(255), hasNormals ? v.color[1] : uint8_t(255), hasNormals ? v.color[2] : uint8_t(255),
                hasNormals ? v.color[3] : uint8_t(255)};
            const uint8_t part[4] = {0x20, 0x40, 0xFF, 0x80};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(uint8_t(w.colors[size_t(i)] >> (8 * k)), uint8_t(((mesh[k] + 1) * part[k]) >> 8)) << c.name << " colour " << k;
            // Set 1 repeats set 0 and carries (0, 0).
            const float* uv = &w.uvs[size_t(i * 6)];
            EXPECT_EQ(uv[0], v.uv[0]);
            EXPECT_EQ(uv[1], v.uv[1]);
            EXPECT_EQ(uv[2], v.uv[0]);
            EXPECT_EQ(uv[3], v.uv[1]);
            EXPECT_EQ(uv[4], 0.0f);
            EXPECT_EQ(uv[5], 0.0f);
        }
    }
    // A mesh without vertices writes nothing.
    MeshParticleChannels empty = full;
    empty.vertexCount = 0;
    uint8_t none[4] = {1, 2, 3, 4};
    EXPECT_EQ(WriteMeshParticleVertices(none, empty, layout, MeshParticleTransform(), particleColor), none);
    EXPECT_EQ(none[0], 1);
}

TEST(ParticleMeshVertices, SheetTilesOfTheFrameAndTheNextOne)
{
    const float positions[3] = {0, 0, 0};
    const float uv[2] = {0.5f, 0.25f};
    MeshParticleChannels mesh;
    mesh.vertexCount = 1;
    mesh.position = reinterpret_cast<const uint8_t*>(positions);
    mesh.uv[0] = reinterpret_cast<const uint8_t*>(uv);
    MeshParticleVertexLayout layout;
    layout.uvCount = 2;
    MeshParticleTransform transform;
    for (int k = 0; k < 3; ++k)
        transform.axes[k] = Vector3f(k == 0, k == 1, k == 2);
    transform.translation = Vector3f(0, 0, 0);
    const float rects[3][4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.25f, 1}};
    struct Case
    {
        const char* name;
        MeshParticleSheet sheet;
        float expected[6]; // set 0 (u, v), set 1 (u, v, blend, frame)
    };
    MeshParticleSheet grid;
    grid.frameCount = 4;
    grid.frame = 0.5f;
    grid.tilesX = grid.tilesY = 2;
    grid.animatedSets = 3;
    MeshParticleSheet gridSet0 = grid;
    gridSet0.animatedSets = 1;
    MeshParticleSheet gridLast = grid;
    gridLast.frame = 0.8f; // frame 3.2: the next tile addresses the row below the sheet
    MeshParticleSheet sprites;
    sprites.frameCount = 3;
    sprites.frame = 0.9f; // frame 2.7: the last sprite, and its next stays on it
    sprites.animatedSets = 3;
    sprites.spriteRects = rects;
    MeshParticleSheet negative = grid;
    negative.frame = -0.5f;
    const Case cases[] = {
        // Tile 2 is column 0 of the bottom row, tile 3 column 1.
        {"grid", grid, {0.25f, 0.125f, 0.75f, 0.125f, 0.0f, 2.0f}},
        {"grid, set 1 still", gridSet0, {0.25f, 0.125f, 0.5f, 0.25f, 0.0f, 0.0f}},
        {"grid past the last tile", gridLast, {0.75f, 0.125f, 0.25f, -0.375f, 0.2f, 3.2f}},
        {"sprites on the last", sprites, {0.125f, 0.625f, 0.125f, 0.625f, 0.7f, 2.7f}},
        {"negative frame", negative, {0.25f, 0.625f, 0.75f, 0.625f, -2.0f, -2.0f}},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[12 + 8 + 16];
        ASSERT_EQ(WriteMeshParticleVertices(bytes, mesh, layout, transform, 0xFFFFFFFFu, &c.sheet), bytes + sizeof(bytes)) << c.name;
        float got[6];
        std::memcpy(got, bytes + 12, sizeof(got));
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6f) << c.name << " float " << k;
    }
}

TEST(ParticleMeshVertices, OnlyMeshesInTheReadFormatsAreUsable)
{
    const uint32_t position = 1u << kShaderChannelVertex, normal = 1u << kShaderChannelNormal, color = 1u << kShaderChannelColor;
    const uint32_t uv0 = 1u << kShaderChannelTexCoord0;
    struct Case
    {
        const char* name;
        uint32_t mask;
        int32_t changed; // a channel given another format, or -1
        uint32_t format;
        uint32_t dimension;
        bool usable;
    };
    const Case cases[] = {
        {"position, normal, colour, uv", position | normal | color | uv0, -1, 0, 0, true},
        {"position only", position, -1, 0, 0, true},
        {"no position", normal | uv0, -1, 0, 0, false},
        {"half-float position", position | uv0, kShaderChannelVertex, kVertexFormatFloat16, 3, false},
        {"two-float position", position, kShaderChannelVertex, kVertexFormatFloat, 2, false},
        {"half-float uv", position | uv0, kShaderChannelTexCoord0, kVertexFormatFloat16, 2, false},
        {"byte colour", position | color, kShaderChannelColor, kVertexFormatUNorm8, 4, true},
    };
    for (const Case& c : cases)
    {
        VertexChannelFormats formats = GetDefaultVertexChannelFormats();
        if (c.changed >= 0)
            formats.Set(c.changed, c.format, c.dimension);
        VertexData vertices;
        vertices.Resize(5, c.mask, 0, GetDefaultVertexChannelOrder(), formats);
        MeshParticleChannels channels;
        EXPECT_EQ(GetMeshParticleChannels(vertices, channels), c.usable) << c.name;
        EXPECT_EQ(channels.vertexCount, c.usable ? 5u : 0u) << c.name;
        if (!c.usable)
            continue;
        uint32_t stride = 0;
        EXPECT_EQ(channels.position, vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride)) << c.name;
        EXPECT_EQ(channels.positionStride, stride) << c.name;
        EXPECT_EQ(channels.normal != nullptr, (c.mask & normal) != 0) << c.name;
        EXPECT_EQ(channels.color != nullptr, (c.mask & color) != 0) << c.name;
        EXPECT_EQ(channels.uv[0] != nullptr, (c.mask & uv0) != 0) << c.name;
    }
}
