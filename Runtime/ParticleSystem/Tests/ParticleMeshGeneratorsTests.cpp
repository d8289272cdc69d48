#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshGenerators.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace meshgeneratortest
{
const TestModules kMeshGeneratorModules = {.modules = {"ParticleSystem", "Transform", "Graphics", "Misc", "Mesh", "Shaders"},
    .gameObjects = true,
    .messageHandlers = &particletest::InitializeParticleClasses,
    .activeScene = true,
    .registerModules = true};

constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kSentinelBytes = 64;

// An output of exactly bytes, followed by sentinel bytes that a write past it would change.
struct GuardedOutput
{
    explicit GuardedOutput(size_t bytes) : size(bytes), data(bytes + kSentinelBytes, kSentinel) {}
    bool Intact() const
    {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != kSentinel)
                return false;
        return true;
    }
    uint8_t* Get() { return data.data(); }
    template<class T>
    T At(size_t index) const
    {
        T value;
        std::memcpy(&value, data.data() + index * sizeof(T), sizeof(T));
        return value;
    }
    size_t size;
    std::vector<uint8_t> data;
};

// Particles at rest at (i, 0, 0) with size 1, white, the given seeds.
void FillParticles(ParticleSystemParticles& particles, const std::vector<uint32_t>& seeds)
{
    const size_t count = seeds.size();
    particles.SetCapacity(count);
    particles.SetParticleCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            particles.position[k][i] = k == 0 ? float(i) : 0.0f;
            particles.velocity[k][i] = 0.0f;
            particles.animatedVelocity[k][i] = 0.0f;
        }
        particles.rotation[2][i] = 0.0f;
        particles.size[0][i] = 1.0f;
        particles.color[i] = 0xFFFFFFFFu;
        particles.agePercent[i] = 10.0f;
        particles.invStartLifetime[i] = 1.0f;
        particles.randomSeed[i] = seeds[i];
    }
}

// A seed whose particle draws mesh m of count.
uint32_t SeedFor(int32_t m, int32_t count, uint32_t from = 0)
{
    ParticleMeshPart part;
    part.meshCount = count;
    for (uint32_t seed = from;; ++seed)
        if (ChooseParticleMesh(part, seed) == m)
            return seed;
}

void SetStreams(ParticleRendererSettings& settings, std::initializer_list<uint8_t> streams)
{
    size_t n = 0;
    for (uint8_t kind : streams)
        settings.activeStreams[n++] = kind;
    settings.activeStreams[n] = ParticleSystemVertexStream::kStreamListEnd;
}

// Graphics capabilities changed for one test.
class MeshGeneratorCaps
{
public:
    MeshGeneratorCaps() : m_Saved(GetGraphicsCaps()) {}
    ~MeshGeneratorCaps() { GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};
} // namespace meshgeneratortest

class ParticleMeshGenerators : public particletest::ParticleComponentTest
{
protected:
    void SetUp() override { SetUpTestModules(meshgeneratortest::kMeshGeneratorModules); }
    void TearDown() override
    {
        for (size_t i = m_Meshes.size(); i-- > 0;)
            if (Object* object = InstanceIDMapFind(m_Meshes[i]))
                DestroySingleObject(object);
        m_Meshes.clear();
        ParticleComponentTest::TearDown();
    }

    ParticleSystemRenderer& MakeRenderer()
    {
        ParticleSystem& system = MakeSystem("Meshes");
        GameObject& gameObject = system.GetGameObject();
        if (gameObject.QueryComponent<ParticleSystemRenderer>() == nullptr)
            AddComponent(gameObject, TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
        ParticleSystemRenderer& renderer = *gameObject.QueryComponent<ParticleSystemRenderer>();
        renderer.SetRenderMode(kParticleRenderMesh);
        return renderer;
    }

    // A list mesh of count vertices at (i, 2i, 0) whose triangles run 0, 1, 2, 3 ... (the last
    // partial triangle dropped).
    Mesh& MakeMesh(uint32_t count)
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Meshes.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> vertices(count);
        std::vector<uint32_t> indices(count - count % 3);
        for (uint32_t i = 0; i < count; ++i)
            vertices[i] = Vector3f(float(i), 2.0f * float(i), 0.0f);
        for (uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), count));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0, 0));
        return *mesh;
    }

    // The settings the renderer's layout gives: position and colour.
    static ParticleRendererSettings PlainSettings(int32_t alignment = 1)
    {
        ParticleRendererSettings settings;
        settings.renderMode = kParticleRenderMesh;
        settings.renderAlignment = alignment;
        meshgeneratortest::SetStreams(settings, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color});
        settings.vertexStride = 16;
        return settings;
    }

    std::vector<int32_t> m_Meshes;
};

TEST_F(ParticleMeshGenerators, CopiesStopAtTheIndexLimitAndNeverPassTheReservedTotals)
{
    using namespace meshgeneratortest;
    MeshGeneratorCaps caps;
    struct Case
    {
        const char* name;
        bool wideDevice;
        std::vector<uint32_t> meshVertices; // mesh 0, mesh 1
        std::vector<int32_t> particleMeshes;
        std::vector<uint32_t> order; // draw order, empty: index order
        uint32_t drawn;
        uint32_t vertices;
        int32_t indexFormat;
    };
    std::vector<int32_t> smallAfterBig(29, 0);
    smallAfterBig[1] = 1;
    const Case cases[] = {
        {"no particles", false, {40000}, {}, {}, 0, 0, 0},
        {"16-bit device, 40,000 vertices: the second particle stops the walk", false, {40000}, {0, 0}, {}, 1, 40000, 0},
        {"16-bit device, 65,535 vertices: nothing is drawn", false, {65535}, {0}, {}, 0, 0, 0},
        // 60,000 + 28 x 200 = 65,600 vertices.
        {"32-bit device: the walk's total raises the 16-bit first mesh's output to 32-bit", true, {200, 60000}, smallAfterBig, {}, 29, 65600, 1},
        // The sizing stops at the second big copy and never counts the small one that the draw
        // order puts first, so the order fits one small copy and no big one.
        {"16-bit device, sorted: the reserved totals stop the walk", false, {300, 40000}, {1, 1, 0}, {2, 0, 1}, 1, 300, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().has32BitIndexBuffers = c.wideDevice;
        ParticleSystemRenderer& renderer = MakeRenderer();
        for (size_t m = 0; m < c.meshVertices.size(); ++m)
            ASSERT_TRUE(renderer.SetMesh(int32_t(m), &MakeMesh(c.meshVertices[m])));
        const int32_t meshCount = int32_t(c.meshVertices.size());
        std::vector<uint32_t> seeds;
        for (int32_t m : c.particleMeshes)
            seeds.push_back(meshCount == 1 ? uint32_t(seeds.size()) : SeedFor(m, meshCount, seeds.empty() ? 0 : seeds.back() + 1));
        ParticleSystemParticles particles(MemLabelIdentifier::Particles);
        FillParticles(particles, seeds);

        ParticleMeshPart part;
        uint16_t texCoordBytes = 0;
        {
            LogCollector quiet(LogCollector::kQuietConsole);
            EXPECT_TRUE(PrepareMeshParticles(renderer, part, particles, 0, texCoordBytes));
        }
        EXPECT_EQ(c.indexFormat, part.meshIndexFormat);
        const size_t indexSize = part.meshIndexFormat == 1 ? 4 : 2;
        ParticleRendererSettings settings = PlainSettings();
        GuardedOutput vertices(size_t(part.meshVertexCount) * settings.vertexStride);
        GuardedOutput indices(size_t(part.meshIndexCount) * indexSize);
        std::vector<ColorRGBA32> colors(seeds.size() + 4, ColorRGBA32(255, 255, 255, 255));
        std::vector<ParticleSortEntry> order;
        for (uint32_t i : c.order)
            order.push_back(ParticleSortEntry{i, 0.0f});
        ParticleRenderArrays arrays;
        arrays.colors = colors.data();
        arrays.sortIndices = order.empty() ? nullptr : order.data();

        const MeshParticleOutput written = GenerateMeshParticleGeometry(part, ParticleRenderParams(), particles, seeds.size(), arrays, settings,
            MinMaxAABB(), nullptr, vertices.Get(), indices.Get());
        EXPECT_EQ(c.drawn, written.particleCount);
        EXPECT_EQ(c.vertices, written.vertexCount);
        EXPECT_TRUE(vertices.Intact());
        EXPECT_TRUE(indices.Intact());
        if (c.drawn == 0)
            EXPECT_TRUE(std::all_of(vertices.data.begin(), vertices.data.end(), [](uint8_t b) { return b == kSentinel; }));
        // The copies' indices run over every written vertex once (each mesh's triangles are
        // 0, 1, 2 ...), in the output's width; the rest of the reserved range draws nothing.
        std::vector<uint32_t> seen(written.vertexCount, 0);
        for (size_t k = 0; k < part.meshIndexCount; ++k)
        {
            const uint32_t index = indexSize == 4 ? indices.At<uint32_t>(k) : indices.At<uint16_t>(k);
            if (k >= written.indexCount)
            {
                EXPECT_EQ(0u, index) << "index " << k;
                continue;
            }
            ASSERT_LT(index, written.vertexCount);
            ++seen[index];
        }
        uint32_t listed = 0;
        for (uint32_t v = 0; v < written.vertexCount; ++v)
            listed += seen[v] == 1 ? 1 : 0;
        EXPECT_EQ(written.indexCount, listed);
        if (c.wideDevice)
            EXPECT_EQ(65597u, indices.At<uint32_t>(written.indexCount - 1));
        ReleaseParticleMeshPart(part);
    }
}

TEST_F(ParticleMeshGenerators, CopiesFollowTheDrawOrderWithTheirOwnRecords)
{
    using namespace meshgeneratortest;
    MeshGeneratorCaps caps;
    // One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0); particles at (i, 0, 0) with ages 10, 20, 30,
    // particle 1 moving (3, 4, 0) at half speed, drawn in the order 2, 0, 1.
    ParticleSystemRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeMesh(3);
    const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh.SetVertices(corners, 3));
    const float uv[6] = {0.25f, 0.5f, 1, 0, 0, 1};
    ASSERT_TRUE(mesh.SetUv(0, uv, 2, 3));
    ASSERT_TRUE(renderer.SetMesh(0, &mesh));
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, {7, 8, 9});
    particles.AddSpeedModifier();
    for (size_t i = 0; i < 3; ++i)
        particles.agePercent[i] = 10.0f * float(i + 1);
    particles.velocity[0][1] = 3.0f;
    particles.velocity[1][1] = 4.0f;
    particles.speedModifier[1] = 0.5f;

    ParticleMeshPart part;
    uint16_t texCoordBytes = 0;
    ASSERT_TRUE(PrepareMeshParticles(renderer, part, particles, 0, texCoordBytes));
    ParticleRendererSettings settings = PlainSettings();
    settings.useCustomVertexStreams = true;
    SetStreams(settings, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::VertexIndex, ParticleSystemVertexStream::NormalizedAge,
        ParticleSystemVertexStream::Center, ParticleSystemVertexStream::Speed, ParticleSystemVertexStream::Velocity, ParticleSystemVertexStream::UV});
    settings.texCoordBytes = 4 * (1 + 1 + 3 + 1 + 3 + 2);
    settings.vertexStride = uint16_t(16 + settings.texCoordBytes);
    const uint32_t stride = settings.vertexStride;
    GuardedOutput vertices(size_t(part.meshVertexCount) * stride);
    GuardedOutput indices(size_t(part.meshIndexCount) * 2);
    std::vector<ColorRGBA32> colors = {ColorRGBA32(10, 0, 0, 255), ColorRGBA32(20, 0, 0, 255), ColorRGBA32(30, 0, 0, 255), ColorRGBA32()};
    std::vector<ParticleSortEntry> order = {{2, 0.0f}, {0, 0.0f}, {1, 0.0f}, {1, 0.0f}};
    ParticleRenderArrays arrays;
    arrays.colors = colors.data();
    arrays.sortIndices = order.data();
    const MeshParticleOutput written =
        GenerateMeshParticleGeometry(part, ParticleRenderParams(), particles, 3, arrays, settings, MinMaxAABB(), nullptr, vertices.Get(), indices.Get());
    ASSERT_EQ(9u, written.vertexCount);
    EXPECT_TRUE(vertices.Intact());
    EXPECT_TRUE(indices.Intact());
    for (uint32_t n = 0; n < 3; ++n)
    {
        const uint32_t i = order[n].index;
        SCOPED_TRACE(testing::Message() << "copy " << n << " of particle " << i);
        EXPECT_EQ(3 * n, indices.At<uint16_t>(3 * n));
        const float speed = i == 1 ? 2.5f : 0.0f;
        const float velocity[3] = {i == 1 ? 1.5f : 0.0f, i == 1 ? 2.0f : 0.0f, 0.0f};
        for (uint32_t v = 0; v < 3; ++v)
        {
            const size_t base = (size_t(n) * 3 + v) * stride / 4;
            const float* at = reinterpret_cast<const float*>(vertices.data.data()) + base;
            EXPECT_FLOAT_EQ(float(i) + corners[v].x, at[0]);
            EXPECT_FLOAT_EQ(corners[v].y, at[1]);
            EXPECT_EQ(colors[i].r, vertices.data[base * 4 + 12]);
            // The record after the fixed fields: vertex index, age, centre, speed, velocity, UV.
            EXPECT_FLOAT_EQ(float(v), at[4]);
            EXPECT_FLOAT_EQ(0.1f * float(i + 1), at[5]);
            EXPECT_FLOAT_EQ(float(i), at[6]);
            EXPECT_FLOAT_EQ(0.0f, at[7]);
            EXPECT_FLOAT_EQ(speed, at[9]);
            EXPECT_FLOAT_EQ(velocity[0], at[10]);
            EXPECT_FLOAT_EQ(velocity[1], at[11]);
            EXPECT_FLOAT_EQ(velocity[2], at[12]);
            EXPECT_FLOAT_EQ(uv[2 * v], at[13]);
            EXPECT_FLOAT_EQ(uv[2 * v + 1], at[14]);
        }
    }
    ReleaseParticleMeshPart(part);
}

TEST_F(ParticleMeshGenerators, InstanceRecordsGroupByMeshInDrawOrder)
{
    using namespace meshgeneratortest;
    // Five particles of sizes 1 to 5 at (i, 0, 0) drawing meshes 1, 0, 1, 0, 1, drawn in the
    // order 4, 3, 2, 1, 0; a sheet frame value per particle over a frame count of 4.
    std::vector<uint32_t> seeds;
    for (int32_t m : {1, 0, 1, 0, 1})
        seeds.push_back(SeedFor(m, 2, seeds.empty() ? 0 : seeds.back() + 1));
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, seeds);
    for (size_t i = 0; i < 5; ++i)
        particles.size[0][i] = float(i + 1);
    particles.velocity[0][3] = 3.0f;
    particles.animatedVelocity[1][3] = 4.0f;
    std::vector<ColorRGBA32> colors;
    std::vector<float> frames;
    for (uint8_t i = 0; i < 8; ++i)
    {
        colors.push_back(ColorRGBA32(i, uint8_t(2 * i), 0, 255));
        frames.push_back(0.125f * float(i));
    }
    std::vector<ParticleSortEntry> order = {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    ParticleRenderParams params;
    params.frameCount = 4.0f;

    ParticleMeshPart part;
    part.meshCount = 2;
    part.instanced = 1;
    part.meshes[0].instanceCount = 2;
    part.meshes[1].instanceCount = 3;
    const uint32_t expectedOrder[5] = {3, 1, 4, 2, 0};
    struct Case
    {
        const char* name;
        bool custom;
        std::initializer_list<uint8_t> streams;
        uint32_t stride;
        bool frames;
    };
    const Case cases[] = {
        {"custom streams off, frames", false, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::AnimationFrame}, 56, true},
        {"custom streams off, no sheet", false, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::AnimationFrame}, 56, false},
        {"custom streams without colour", true, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Speed, ParticleSystemVertexStream::NormalizedAge}, 56, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleRendererSettings settings = PlainSettings(1);
        settings.useCustomVertexStreams = c.custom;
        SetStreams(settings, c.streams);
        settings.texCoordBytes = c.custom ? 8 : 0;
        part.instanceStride = int32_t(c.stride);
        ParticleRenderArrays arrays;
        arrays.colors = colors.data();
        arrays.frames = c.frames ? frames.data() : nullptr;
        arrays.sortIndices = order.data();
        GuardedOutput records(5 * c.stride);
        const MeshParticleOutput written =
            GenerateMeshParticleGeometry(part, params, particles, 5, arrays, settings, MinMaxAABB(), nullptr, records.Get(), nullptr);
        EXPECT_EQ(5u, written.instanceCount);
        EXPECT_TRUE(records.Intact());
        for (uint32_t slot = 0; slot < 5; ++slot)
        {
            const uint32_t i = expectedOrder[slot];
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            const size_t word = slot * c.stride / 4;
            // World alignment, no rotation: the axes scaled by the size, the translation the position.
            const float size = float(i + 1);
            const float matrix[12] = {size, 0, 0, 0, size, 0, 0, 0, size, float(i), 0, 0};
            for (int k = 0; k < 12; ++k)
                EXPECT_FLOAT_EQ(matrix[k], records.At<float>(word + k)) << "word " << k;
            if (!c.custom)
            {
                uint32_t color;
                std::memcpy(&color, &colors[i], 4);
                EXPECT_EQ(color, records.At<uint32_t>(word + 12));
                EXPECT_FLOAT_EQ(c.frames ? 0.5f * float(i) : 0.0f, records.At<float>(word + 13));
            }
            else
            {
                EXPECT_FLOAT_EQ(i == 3 ? 5.0f : 0.0f, records.At<float>(word + 12));
                EXPECT_FLOAT_EQ(0.1f, records.At<float>(word + 13));
            }
        }
    }
}

TEST_F(ParticleMeshGenerators, AlignmentsGiveTheirBasesScalesAndRoll)
{
    using namespace meshgeneratortest;
    // One particle of size 1 at (1, 2, 3) in a camera rolled by 0.5 radians about its view axis.
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, {5});
    particles.position[0][0] = 1.0f;
    particles.position[1][0] = 2.0f;
    particles.position[2][0] = 3.0f;
    particles.velocity[0][0] = 5.0f;
    ColorRGBA32 colors[4];
    ParticleRenderArrays arrays;
    arrays.colors = colors;
    const float roll = 0.5f;
    const Vector3f cameraRight(std::cos(roll), std::sin(roll), 0.0f), cameraUp(-std::sin(roll), std::cos(roll), 0.0f);
    ParticleRenderParams camera;
    camera.cameraRotation = Quaternionf(0.0f, 0.0f, std::sin(roll / 2), std::cos(roll / 2));
    camera.cameraToWorld.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        camera.cameraToWorld.Get(r, 0) = cameraRight[r];
        camera.cameraToWorld.Get(r, 1) = cameraUp[r];
    }
    camera.cameraToWorld.Get(2, 3) = 10.0f;

    ParticleRenderParams local;
    local.systemRotation = Quaternionf(0.0f, 0.0f, std::sin(0.7853982f), std::cos(0.7853982f)); // a quarter turn about z
    local.systemScale = Vector3f(2.0f, 1.0f, 1.0f);
    ParticleRenderParams localUnscaled = local;
    localUnscaled.renderFlags = kParticleRenderLocalUnscaled;
    localUnscaled.simulationToWorld.SetIdentity();
    localUnscaled.simulationToWorld.Get(0, 0) = 3.0f;
    localUnscaled.simulationToWorld.Get(1, 1) = 4.0f;
    localUnscaled.simulationToWorld.Get(2, 2) = 5.0f;
    ParticleRenderParams shadow = camera;
    shadow.renderFlags = kParticleRenderShadowCaster;

    struct Case
    {
        const char* name;
        int32_t alignment;
        bool allowRoll;
        const ParticleRenderParams* params;
        Vector3f axes[3];
        Vector3f translation;
        Vector3f pivot;
    };
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const Case cases[] = {
        {"World", 1, true, &camera, {x, y, z}, {1, 2, 3}, {0, 0, 0}},
        {"View, roll allowed: the camera's axes", 0, true, &camera, {cameraRight, cameraUp, -z}, {1, 2, 3}, {0, 0, 0}},
        {"View, roll off: the camera roll undone", 0, false, &camera, {x, y, -z}, {1, 2, 3}, {0, 0, 0}},
        {"unknown alignment is View", 7, true, &camera, {cameraRight, cameraUp, -z}, {1, 2, 3}, {0, 0, 0}},
        {"Facing in a shadow-caster render is View", 3, true, &shadow, {cameraRight, cameraUp, -z}, {1, 2, 3}, {0, 0, 0}},
        {"Velocity along +x", 4, true, &camera, {-z, y, x}, {1, 2, 3}, {0, 0, 0}},
        {"Local: the system's rotation, its scale on the rotated axes", 2, true, &local, {{0, 2, 0}, {-1, 0, 0}, z}, {1, 2, 3}, {0, 0, 0}},
        {"Local unscaled: the simulation axes, no second scale", 2, true, &localUnscaled, {{3, 0, 0}, {0, 4, 0}, {0, 0, 5}}, {3, 8, 15}, {0, 0, 0}},
        // Pivot (0.5, 0, 0.5) in bounds of size (2, 1, 4): an offset of (1, 0, -2).
        {"World with a pivot", 1, true, &camera, {x, y, z}, {2, 2, 1}, {0.5f, 0.0f, 0.5f}},
    };
    ParticleMeshPart part;
    part.meshCount = 1;
    part.instanced = 1;
    part.instanceStride = 56;
    part.meshes[0].instanceCount = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleRendererSettings settings = PlainSettings(c.alignment);
        settings.allowRoll = c.allowRoll;
        settings.pivot = c.pivot;
        SetStreams(settings, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::AnimationFrame});
        float record[14] = {};
        const MeshParticleOutput written = GenerateMeshParticleGeometry(part, *c.params, particles, 1, arrays, settings,
            MinMaxAABB(Vector3f(-1, 0, -2), Vector3f(1, 1, 2)), nullptr, record, nullptr);
        ASSERT_EQ(1u, written.instanceCount);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(c.axes[k][r], record[3 * k + r], 1e-5f) << "axis " << k << " component " << r;
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(c.translation[r], record[9 + r], 1e-5f) << "translation " << r;
    }
    // Facing outside a shadow-caster render looks at the camera, unlike View.
    ParticleRendererSettings facing = PlainSettings(3);
    SetStreams(facing, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::AnimationFrame});
    float record[14] = {};
    GenerateMeshParticleGeometry(part, camera, particles, 1, arrays, facing, MinMaxAABB(), nullptr, record, nullptr);
    const Vector3f toParticle = Normalize(Vector3f(1, 2, 3) - Vector3f(0, 0, 10));
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(toParticle[r], record[6 + r], 1e-5f) << "forward " << r;
}

TEST_F(ParticleMeshGenerators, SheetFramesReachTheCopiesTextureCoordinates)
{
    using namespace meshgeneratortest;
    // A triangle with UVs (0, 0), (1, 0), (0, 1); two sets in the layout (set 1 repeats set 0),
    // both animated.
    ParticleSystemRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeMesh(3);
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    ASSERT_TRUE(mesh.SetUv(0, uv, 2, 3));
    ASSERT_TRUE(renderer.SetMesh(0, &mesh));
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, {1});
    ParticleMeshPart part;
    uint16_t texCoordBytes = 0;
    ASSERT_TRUE(PrepareMeshParticles(renderer, part, particles, 0, texCoordBytes));
    ParticleSystemModules* modules = ParticleSystemModules::Create(MemLabelIdentifier::Particles);
    ASSERT_NE(nullptr, modules);
    // Three sprites with rectangles of their own.
    for (int s = 0; s < 3; ++s)
    {
        UVModuleSpriteFrame frame;
        frame.uvMin = Vector2f(0.1f * float(s), 0.5f);
        frame.uvMax = Vector2f(0.1f * float(s) + 0.05f, 0.75f);
        frame.pivotOffset = Vector2f(9, 9);
        frame.sizeScale = Vector2f(9, 9);
        modules->uv.spriteFrames.push_back(frame);
    }
    ParticleRendererSettings settings = PlainSettings();
    SetStreams(settings, {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::UV, ParticleSystemVertexStream::UV2});
    settings.vertexStride = 40;
    struct Case
    {
        const char* name;
        int32_t mode;
        uint32_t tilesX, tilesY;
        float frameCount, frame;
        float set0[2][2], set1[2][2]; // (u min, u max) and (v min, v max) of each set's tile over the triangle
        float blend, frameValue;
    };
    const Case cases[] = {
        {"sprites, frame 1.5: sprite 1, then 2", 1, 1, 1, 3, 0.5f, {{0.1f, 0.15f}, {0.5f, 0.75f}}, {{0.2f, 0.25f}, {0.5f, 0.75f}}, 0.5f, 1.5f},
        {"sprites, the last: the next stays on it", 1, 1, 1, 3, 0.9f, {{0.2f, 0.25f}, {0.5f, 0.75f}}, {{0.2f, 0.25f}, {0.5f, 0.75f}}, 0.7f, 2.7f},
        {"grid 2 x 2, frame 2: the bottom left tile, then the bottom right", 0, 2, 2, 4, 0.5f, {{0, 0.5f}, {0, 0.5f}}, {{0.5f, 1}, {0, 0.5f}}, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        modules->uv.mode = c.mode;
        ParticleRenderParams params;
        params.frameCount = c.frameCount;
        params.renderFlags = c.tilesX | (c.tilesY << kParticleRenderTilesYShift) | (3u << kParticleRenderUVChannelShift) | kParticleRenderSheetActive;
        float frames[4] = {c.frame, 0, 0, 0};
        ColorRGBA32 colors[4];
        ParticleRenderArrays arrays;
        arrays.colors = colors;
        arrays.frames = frames;
        float out[3][10];
        uint16_t indices[3];
        ASSERT_EQ(3u, part.meshVertexCount);
        const MeshParticleOutput written =
            GenerateMeshParticleGeometry(part, params, particles, 1, arrays, settings, MinMaxAABB(), modules, out, indices);
        ASSERT_EQ(3u, written.vertexCount);
        // Vertex 0 at the tile's lower left, 1 at its lower right, 2 at its upper left.
        const float mu[3] = {0, 1, 0}, mv[3] = {0, 0, 1};
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_NEAR(c.set0[0][0] + (c.set0[0][1] - c.set0[0][0]) * mu[v], out[v][4], 1e-6f) << "vertex " << v;
            EXPECT_NEAR(c.set0[1][0] + (c.set0[1][1] - c.set0[1][0]) * mv[v], out[v][5], 1e-6f) << "vertex " << v;
            EXPECT_NEAR(c.set1[0][0] + (c.set1[0][1] - c.set1[0][0]) * mu[v], out[v][6], 1e-6f) << "vertex " << v;
            EXPECT_NEAR(c.set1[1][0] + (c.set1[1][1] - c.set1[1][0]) * mv[v], out[v][7], 1e-6f) << "vertex " << v;
            EXPECT_NEAR(c.blend, out[v][8], 1e-5f);
            EXPECT_NEAR(c.frameValue, out[v][9], 1e-5f);
        }
    }
    ParticleSystemModules::Destroy(modules, MemLabelIdentifier::Particles);
    ReleaseParticleMeshPart(part);
}
