// The particle renderer's per-render and load-time work against plain code in the same run:
// - UpdateVertexLayout of the default list and of a 12-stream custom list (the key reset each
//   time, so the layout is really built) against XXH32 of the same 46 bytes alone;
// - PrepareMeshParticles over 10,000 particles and two meshes (snapshots included) against a
//   plain loop summing the chosen meshes' vertex counts;
// - reading one renderer from its version-6 layout against a memcpy of the same bytes;
// - the view-aligned billboard writer over 100,000 particles against a plain loop writing the
//   same four 36-byte vertices per particle from axes worked out beforehand;
// - the turn polynomial's sine and cosine, four angles a call, against std::sin and std::cos;
// - InvertMatrix3x3WithSVDFallback over a mix of regular and singular matrices against Eigen's
//   JacobiSVD pseudo-inverse of the same matrices;
// - the stretched writer and the 3D-rotated camera-facing billboard writer over the same 100,000
//   particles against the view billboard writer (the modes' costs against the plain one);
// - the particle sort of 10,000 pairs against std::sort of the same pairs by the same key;
// - StageCustomStreams of a ten-stream list over 100,000 particles against a memcpy of the bytes
//   it stages;
// - PrepareParticleRenderers over 200 billboard renderers of 100 particles each, their geometry
//   job waited for, on 4 workers against the same on 1 (the scaling of the per-renderer jobs);
// - the trails of 200 particles with 64 points each against the 2D line service building the
//   same 200 strips of 65 positions;
// - colour by speed over 100,000 particles against a per-particle float MinMaxGradient evaluation
//   and multiplication;
// - a frame's vertex chunk from ParticleBufferPool::Acquire, with the frame event that frees it,
//   against AcquireTransientBuffer with the frame's release, on a recording client over a
//   recorder standing in for OpenGL ES 3;
// - the mesh particle transform of 10,000 3D-rotated particles against glm's quaternion product
//   and quaternion-to-matrix of the same rotations;
// - the view-aligned mesh generator writing 1,000 particles' copies of a 24-vertex cube (position,
//   normal, colour, UV) against a plain loop applying each particle's glm::mat4 to the cube's
//   vertices and copying its indices;
// - the instance records of 10,000 cube particles against the same particles' geometry-mode copies
//   (what instancing saves on the worker).
#include <benchmark/benchmark.h>
#include <Eigen/Dense>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#pragma GCC optimize("O2")

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <xxhash.h>
#include <cstring>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshGenerators.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Math/FastSVD3x3.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSort.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/LineParameters.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleBufferPool.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexWriting.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr size_t kParticles = 10000;
const uint8_t kCustomStreams[12] = {0, 1, 3, 4, 5, 8, 10, 13, 21, 26, 31, 39};

struct Fixture
{
    ParticleSystemRenderer* layoutRenderer;
    ParticleSystemRenderer* meshRenderer;
    ParticleSystemParticles* particles;
    uint32_t meshVertices[2];
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

Mesh* MakeMesh(uint32_t vertices)
{
    Mesh* mesh = Mesh::CreateRuntimeMesh();
    std::vector<Vector3f> positions(vertices, Vector3f(0, 0, 0));
    std::vector<uint32_t> indices(vertices);
    for (uint32_t i = 0; i < vertices; ++i)
    {
        positions[i] = Vector3f(float(i), float(i & 1), 0);
        indices[i] = i;
    }
    mesh->SetVertices(positions.data(), vertices);
    mesh->SetIndices(indices.data(), vertices, 0, kPrimitiveTriangles, 0, 0);
    return mesh;
}

Fixture& GetFixture()
{
    static Fixture fixture = [] {
        Fixture f;
        f.layoutRenderer = ProduceObject<ParticleSystemRenderer>();
        f.meshRenderer = ProduceObject<ParticleSystemRenderer>();
        f.meshRenderer->SetRenderMode(kParticleRenderMesh);
        f.meshVertices[0] = 24;
        f.meshVertices[1] = 36;
        f.meshRenderer->SetMesh(0, MakeMesh(f.meshVertices[0]));
        f.meshRenderer->SetMesh(1, MakeMesh(f.meshVertices[1]));
        f.particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        f.particles->SetCapacity(kParticles);
        f.particles->SetParticleCount(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
            f.particles->randomSeed[i] = uint32_t(i * 2654435761u);
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(*f.layoutRenderer, written);
        f.bytes.assign(written.begin(), written.end());
        for (size_t at = 0; at < f.bytes.size(); at += 4096)
            f.blocks.push_back(f.bytes.data() + at);
        return f;
    }();
    return fixture;
}

void UpdateLayout(benchmark::State& state, bool custom)
{
    ParticleSystemRenderer& renderer = *GetFixture().layoutRenderer;
    renderer.SetUseCustomVertexStreams(custom);
    const uint8_t defaults[4] = {0, 1, 3, 4};
    for (auto _ : state)
    {
        // Setting the list clears the key: the next call builds the layout again.
        if (custom)
            renderer.SetVertexStreams(kCustomStreams, sizeof(kCustomStreams));
        else
            renderer.SetVertexStreams(defaults, sizeof(defaults));
        renderer.UpdateVertexLayout();
        benchmark::DoNotOptimize(renderer.GetVertexStreamsKey());
    }
}

void BM_Kestu_UpdateVertexLayoutDefault(benchmark::State& state)
{
    UpdateLayout(state, false);
}

void BM_Kestu_UpdateVertexLayoutCustom12(benchmark::State& state)
{
    UpdateLayout(state, true);
}

void BM_Anchor_XXH32Of46Bytes(benchmark::State& state)
{
    uint8_t list[46] = {};
    std::memcpy(list, kCustomStreams, sizeof(kCustomStreams));
    list[sizeof(kCustomStreams)] = 45;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(list);
        benchmark::DoNotOptimize(XXH32(list, sizeof(list), kParticleLayoutKeySeed));
    }
}

void BM_Kestu_PrepareMeshParticles(benchmark::State& state)
{
    Fixture& f = GetFixture();
    uint16_t texCoordBytes = 0;
    for (auto _ : state)
    {
        ParticleMeshPart part;
        benchmark::DoNotOptimize(PrepareMeshParticles(*f.meshRenderer, part, *f.particles, 0, texCoordBytes));
        benchmark::DoNotOptimize(part.meshVertexCount);
        ReleaseParticleMeshPart(part);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Anchor_SumChosenMeshVertices(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const uint32_t* seeds = f.particles->randomSeed.data();
    for (auto _ : state)
    {
        uint64_t vertices = 0;
        for (size_t i = 0; i < kParticles; ++i)
        {
            uint32_t x = seeds[i] - 1135456673u;
            const uint32_t y = x * 1812433253u + 1, z = y * 1812433253u + 1;
            uint32_t w = z * 1812433253u + 1;
            const uint32_t t = x ^ (x << 11);
            w = w ^ (w >> 19) ^ t ^ (t >> 8);
            vertices += f.meshVertices[w % 2];
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Kestu_RendererLayoutRead(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MemoryCacherReadBlocks cacher(f.blocks.data(), f.bytes.size(), 4096);
    for (auto _ : state)
    {
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(cacher, 0, f.bytes.size());
        reader.TransferObject(*f.layoutRenderer);
        benchmark::DoNotOptimize(reader.EndReading());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void BM_Anchor_RendererBytesMemcpy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<uint8_t> copy(f.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

BENCHMARK(BM_Kestu_UpdateVertexLayoutDefault);
BENCHMARK(BM_Kestu_UpdateVertexLayoutCustom12);
BENCHMARK(BM_Anchor_XXH32Of46Bytes);
BENCHMARK(BM_Kestu_PrepareMeshParticles);
BENCHMARK(BM_Anchor_SumChosenMeshVertices);
BENCHMARK(BM_Kestu_RendererLayoutRead);
BENCHMARK(BM_Anchor_RendererBytesMemcpy);

constexpr size_t kBillboards = 100000;

struct BillboardFixture
{
    ParticleSystemParticles* particles = nullptr;
    std::vector<ColorRGBA32> colors;
    std::vector<ParticleQuadVertex> out;
    ParticleRenderParams params;
};

BillboardFixture& GetBillboardFixture()
{
    static BillboardFixture fixture = [] {
        BillboardFixture made;
        made.particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        made.particles->SetParticleCount(kBillboards);
        for (size_t i = 0; i < kBillboards; ++i)
        {
            made.particles->position[0][i] = float(i % 317) * 0.1f;
            made.particles->position[1][i] = float(i % 211) * 0.1f;
            made.particles->position[2][i] = float(i % 13);
            made.particles->size[0][i] = 0.5f + float(i % 7) * 0.1f;
            made.particles->rotation[2][i] = float(i % 19) * 0.3f;
            made.particles->agePercent[i] = float(i % 90);
        }
        made.colors.assign(kBillboards, ColorRGBA32(255, 128, 64, 255));
        made.out.resize(kBillboards * 4);
        made.params.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        made.params.cameraToWorld = made.params.viewMatrix;
        made.params.depthRow = Vector4f(0, 0, -1, -10);
        made.params.sizeLimitsOrthographic = Vector2f(0.0f, 20.0f);
        return made;
    }();
    return fixture;
}

void BM_Kestu_BillboardQuadsView(benchmark::State& state)
{
    BillboardFixture& fixture = GetBillboardFixture();
    const ParticleRendererSettings settings;
    for (auto _ : state)
    {
        GenerateParticleGeometry(fixture.out.data(), fixture.params, settings, *fixture.particles, kBillboards, fixture.colors.data());
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
}

// The same four vertices a particle from axes and half sizes the loop does not work out.
void BM_Anchor_PlainQuadLoop(benchmark::State& state)
{
    BillboardFixture& fixture = GetBillboardFixture();
    const ParticleSystemParticles& p = *fixture.particles;
    const Vector3f right(1, 0, 0), up(0, 1, 0), normal(0, 0, -1);
    const Vector2f uv[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
    const float u[4] = {-1, 1, 1, -1}, v[4] = {1, 1, -1, -1};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBillboards; ++i)
        {
            const Vector3f c(p.position[0][i], p.position[1][i], p.position[2][i]);
            const float h = p.size[0][i] * 0.5f;
            for (int k = 0; k < 4; ++k)
            {
                ParticleQuadVertex& vertex = fixture.out[i * 4 + size_t(k)];
                vertex.position = c + right * (u[k] * h) + up * (v[k] * h);
                vertex.normal = normal;
                vertex.color = fixture.colors[i];
                vertex.uv = uv[k];
            }
        }
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Kestu_StretchedQuads(benchmark::State& state)
{
    BillboardFixture& fixture = GetBillboardFixture();
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderStretched;
    settings.velocityScale = 0.5f;
    for (size_t i = 0; i < kBillboards; ++i)
        fixture.particles->velocity[0][i] = 1.0f + float(i % 5);
    for (auto _ : state)
    {
        GenerateParticleGeometry(fixture.out.data(), fixture.params, settings, *fixture.particles, kBillboards, fixture.colors.data());
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Kestu_FacingBillboards3D(benchmark::State& state)
{
    BillboardFixture& fixture = GetBillboardFixture();
    ParticleRendererSettings settings;
    settings.renderAlignment = kParticleAlignFacing;
    ParticleSystemParticles& particles = *fixture.particles;
    if (!particles.Uses3DRotation())
        particles.Add3DRotation();
    for (size_t i = 0; i < kBillboards; ++i)
    {
        particles.rotation[0][i] = float(i % 23) * 0.2f;
        particles.rotation[1][i] = float(i % 29) * 0.1f;
    }
    for (auto _ : state)
    {
        GenerateParticleGeometry(fixture.out.data(), fixture.params, settings, particles, kBillboards, fixture.colors.data());
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
    particles.Clear3DRotation();
}

constexpr size_t kSortPairs = 10000;

std::vector<ParticleSortEntry> SortInput()
{
    std::vector<ParticleSortEntry> pairs(kSortPairs);
    uint32_t state = 99;
    for (size_t i = 0; i < kSortPairs; ++i)
    {
        state = state * 1664525u + 1013904223u;
        pairs[i] = {uint32_t(i), -float(state >> 8) * 1e-3f};
    }
    return pairs;
}

uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

void BM_Kestu_IntroSortPairs(benchmark::State& state)
{
    const std::vector<ParticleSortEntry> input = SortInput();
    std::vector<ParticleSortEntry> pairs;
    for (auto _ : state)
    {
        pairs = input;
        IntroSortByKeyDescending(pairs.data(), pairs.size());
        benchmark::DoNotOptimize(pairs.data());
    }
}

void BM_Anchor_StdSortPairs(benchmark::State& state)
{
    const std::vector<ParticleSortEntry> input = SortInput();
    std::vector<ParticleSortEntry> pairs;
    for (auto _ : state)
    {
        pairs = input;
        std::sort(pairs.begin(), pairs.end(), [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return KeyBits(a.key) > KeyBits(b.key); });
        benchmark::DoNotOptimize(pairs.data());
    }
}

// Ten streams of 40 bytes a particle: sizes, rotations, age, randoms, custom data, noise.
const uint8_t kStagedStreams[11] = {12, 13, 15, 16, 21, 22, 23, 24, 31, 39, 45};
constexpr uint32_t kStagedRecord = 4 + 8 + 4 + 12 + 4 + 4 + 4 + 8 + 4 + 4;

void BM_Kestu_StageCustomStreams(benchmark::State& state)
{
    BillboardFixture& fixture = GetBillboardFixture();
    std::vector<uint8_t> staging(size_t(kStagedRecord) * kBillboards);
    uint8_t* table[kParticleStreamKinds];
    for (auto _ : state)
    {
        StageCustomStreams(kStagedStreams, staging.data(), kStagedRecord, false, fixture.params, *fixture.particles, kBillboards, nullptr, table, false);
        benchmark::DoNotOptimize(staging.data());
        benchmark::ClobberMemory();
    }
}

void BM_Anchor_MemcpyStagedBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kStagedRecord) * kBillboards, 1), staging(source.size());
    for (auto _ : state)
    {
        std::memcpy(staging.data(), source.data(), staging.size());
        benchmark::DoNotOptimize(staging.data());
        benchmark::ClobberMemory();
    }
}

void BM_Kestu_TurnSinCos(benchmark::State& state)
{
    float sum = 0.0f;
    for (auto _ : state)
    {
        // Four angles a call, as the billboard writer turns them.
        math::float4 total = math::Zero();
        for (int i = 0; i < 4096; i += 4)
        {
            math::float4 s, c;
            const math::float4 angles = math::Sub(math::Mul(math::Set(float(i), float(i + 1), float(i + 2), float(i + 3)), math::Splat(0.01f)), math::Splat(20.0f));
            TurnSinCos4(angles, s, c);
            total = math::Add(total, math::Add(s, c));
        }
        sum += math::Lane<0>(total) + math::Lane<1>(total) + math::Lane<2>(total) + math::Lane<3>(total);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Anchor_StdSinCos(benchmark::State& state)
{
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 4096; ++i)
        {
            const float angle = float(i) * 0.01f - 20.0f;
            sum += std::sin(angle) + std::cos(angle);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// 256 matrices, every fourth of rank 2.
std::vector<Eigen::Matrix3f> InverseInputs()
{
    std::vector<Eigen::Matrix3f> inputs;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    };
    for (int n = 0; n < 256; ++n)
    {
        Eigen::Matrix3f m;
        for (int i = 0; i < 9; ++i)
            m(i % 3, i / 3) = next();
        if (n % 4 == 3)
            m.col(2) = 0.5f * m.col(0) - 2.0f * m.col(1);
        inputs.push_back(m);
    }
    return inputs;
}

void BM_Kestu_InvertMatrix3x3WithSVDFallback(benchmark::State& state)
{
    const std::vector<Eigen::Matrix3f> inputs = InverseInputs();
    std::vector<Vector4f> columns;
    for (const Eigen::Matrix3f& m : inputs)
        for (int c = 0; c < 3; ++c)
            columns.push_back(Vector4f(m(0, c), m(1, c), m(2, c), 0.0f));
    float sum = 0.0f;
    for (auto _ : state)
        for (size_t n = 0; n < inputs.size(); ++n)
        {
            const Vector4f(&matrix)[3] = *reinterpret_cast<const Vector4f(*)[3]>(&columns[3 * n]);
            Vector4f inverse[3];
            InvertMatrix3x3WithSVDFallback(matrix, inverse);
            sum += inverse[0].x + inverse[1].y + inverse[2].z;
            benchmark::DoNotOptimize(sum);
        }
}

void BM_Anchor_EigenJacobiSVDPseudoInverse(benchmark::State& state)
{
    const std::vector<Eigen::Matrix3f> inputs = InverseInputs();
    float sum = 0.0f;
    for (auto _ : state)
        for (const Eigen::Matrix3f& m : inputs)
        {
            Eigen::JacobiSVD<Eigen::Matrix3f> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
            Eigen::Vector3f inverted = svd.singularValues();
            for (int k = 0; k < 3; ++k)
                inverted(k) = std::fabs(inverted(k)) < 1e-6f ? 0.0f : 1.0f / inverted(k);
            const Eigen::Matrix3f inverse = svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
            sum += inverse.trace();
            benchmark::DoNotOptimize(sum);
        }
}

// 200 renderers with a system of 100 particles each, drawn for an orthographic camera.
struct PreparationWorld
{
    PreparationWorld()
    {
        device.SetRecording(false);
        SetGfxDevice(&device);
        const char* const components[] = {"Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr};
        for (int i = 0; i < 200; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Prepared", components);
            gameObject->QueryComponent<ParticleSystem>()->Emit(100);
            renderers.push_back(gameObject->QueryComponent<ParticleSystemRenderer>());
        }
        camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        camera.orthographic = 1;
        camera.viewWidth = 4.0f;
    }
    GfxDeviceRecorder device;
    std::vector<BaseRenderer*> renderers;
    RendererCameraData camera;
};

PreparationWorld& GetPreparationWorld()
{
    static PreparationWorld world;
    return world;
}

void BM_Kestu_PrepareParticleRenderers(benchmark::State& state)
{
    PreparationWorld& world = GetPreparationWorld();
    const int32_t workers = int32_t(state.range(0));
    if (!IsJobQueueCreated() || int32_t(GetJobQueueWorkerCount()) != workers)
    {
        if (IsJobQueueCreated())
            DestroyJobQueue();
        CreateJobQueue("Job", "Job.Worker", workers);
    }
    for (auto _ : state)
    {
        PrepareParticleRenderers(world.renderers.data(), world.renderers.size(), world.camera);
        world.device.EndGeometryJobFrame();
        ReleaseFrameGeometryBuffers(world.device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200 * 100);
}

BENCHMARK(BM_Kestu_PrepareParticleRenderers)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_Kestu_InvertMatrix3x3WithSVDFallback);
BENCHMARK(BM_Anchor_EigenJacobiSVDPseudoInverse);
BENCHMARK(BM_Kestu_BillboardQuadsView);
BENCHMARK(BM_Anchor_PlainQuadLoop);
BENCHMARK(BM_Kestu_TurnSinCos);
BENCHMARK(BM_Kestu_StretchedQuads);
BENCHMARK(BM_Kestu_FacingBillboards3D);
BENCHMARK(BM_Kestu_IntroSortPairs);
BENCHMARK(BM_Anchor_StdSortPairs);
BENCHMARK(BM_Kestu_StageCustomStreams);
BENCHMARK(BM_Anchor_MemcpyStagedBytes);
BENCHMARK(BM_Anchor_StdSinCos);

constexpr size_t kTrailParticles = 200;
constexpr int kTrailPoints = 64;

struct TrailFixture
{
    ParticleSystemModules* modules = nullptr;
    ParticleSystemParticles* particles = nullptr;
    TrailJobRecord record;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<Vector3f> strips; // the same positions, particle first, strip after strip
};

TrailFixture& GetTrailFixture()
{
    static TrailFixture fixture = [] {
        TrailFixture made;
        made.modules = ParticleSystemModules::Create(MemLabelIdentifier::Particles);
        made.modules->trail.enabled = true;
        made.modules->trail.trailTime = 1.0f;
        made.particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        made.particles->SetParticleCount(kTrailParticles);
        made.particles->AddTrailHistory();
        made.particles->SetTrailHistoryLayout(made.particles->GetCapacity(), kTrailPoints);
        const int64_t entries = made.particles->trailEntriesPerParticle;
        for (size_t i = 0; i < kTrailParticles; ++i)
        {
            const float y = float(i) * 0.05f;
            made.particles->position[0][i] = 0.0f;
            made.particles->position[1][i] = y;
            made.particles->size[0][i] = 0.1f;
            made.particles->invStartLifetime[i] = 0.01f;
            made.particles->agePercent[i] = 1.0f;
            made.strips.push_back(Vector3f(0.0f, y, 0.0f));
            made.particles->trailStart[i] = 0;
            made.particles->trailCount[i] = kTrailPoints;
            made.particles->trailWriteIndex[i] = kTrailPoints - 1;
            for (int k = 0; k < kTrailPoints; ++k)
            {
                // Oldest first: from x = -6.4 towards the particle, on a wave.
                const float x = -0.1f * float(kTrailPoints - k);
                const Vector3f p(x, y + 0.2f * std::sin(x * 3.0f), 0.0f);
                made.particles->trailPoints[i * size_t(entries) + size_t(k)] = ParticleTrailPoint{p, 0.5f + 0.001f * float(k)};
            }
            for (int k = kTrailPoints - 1; k >= 0; --k)
                made.strips.push_back(made.particles->trailPoints[i * size_t(entries) + size_t(k)].position);
        }
        made.record.particles = made.particles;
        made.record.modules = made.modules;
        made.record.count = kTrailParticles;
        made.record.simulationToView = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        made.record.cameraToWorld = made.record.simulationToView;
        made.vertexCount = uint32_t(CountTrailVertices(*made.particles, *made.modules, kTrailParticles));
        made.vertices.resize(size_t(made.vertexCount) * kTrailVertexStride);
        return made;
    }();
    return fixture;
}

void BM_Kestu_TrailGeometry(benchmark::State& state)
{
    TrailFixture& f = GetTrailFixture();
    for (auto _ : state)
    {
        GenerateTrailGeometry(f.record, f.vertices.data(), f.vertexCount);
        benchmark::DoNotOptimize(f.vertices.data());
        benchmark::ClobberMemory();
    }
}

void BM_Anchor_LineServiceStrips(benchmark::State& state)
{
    TrailFixture& f = GetTrailFixture();
    LineParameters parameters(MemLabelIdentifier::Particles);
    parameters.widthMultiplier = 0.1f;
    const int32_t n = kTrailPoints + 1;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kTrailParticles; ++i)
            BuildLineGeometry(f.vertices.data() + i * size_t(2 * n + 2) * kTrailVertexStride, parameters, f.record.simulationToView, f.record.cameraToWorld,
                f.strips.data() + i * size_t(n), nullptr, n, 0.0f);
        benchmark::DoNotOptimize(f.vertices.data());
        benchmark::ClobberMemory();
    }
}

constexpr size_t kSpeedParticles = 100000;

struct SpeedFixture
{
    ParticleSystemModules* modules = nullptr;
    ParticleSystemParticles* particles = nullptr;
    std::vector<ColorRGBA32> colors;
};

SpeedFixture& GetSpeedFixture()
{
    static SpeedFixture fixture = [] {
        SpeedFixture made;
        made.modules = ParticleSystemModules::Create(MemLabelIdentifier::Particles);
        ColorBySpeedModule& module = made.modules->colorBySpeed;
        module.enabled = true;
        const GradientColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 0.5f, 0, 1), 0.5f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
        module.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 3);
        made.particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        made.particles->SetParticleCount(kSpeedParticles);
        for (size_t i = 0; i < kSpeedParticles; ++i)
        {
            made.particles->velocity[0][i] = float(i % 97) * 0.01f;
            made.particles->velocity[1][i] = float(i % 13) * 0.02f;
            made.particles->velocity[2][i] = 0.0f;
            made.particles->animatedVelocity[0][i] = made.particles->animatedVelocity[1][i] = made.particles->animatedVelocity[2][i] = 0.0f;
            made.particles->randomSeed[i] = uint32_t(i * 2654435761u);
        }
        made.colors.assign(kSpeedParticles, ColorRGBA32(200, 180, 160, 255));
        return made;
    }();
    return fixture;
}

void BM_Kestu_ColorBySpeed(benchmark::State& state)
{
    SpeedFixture& f = GetSpeedFixture();
    for (auto _ : state)
    {
        f.modules->colorBySpeed.Update(*f.particles, f.colors.data(), kSpeedParticles);
        benchmark::DoNotOptimize(f.colors.data());
        benchmark::ClobberMemory();
    }
}

void BM_Anchor_FloatGradientPerParticle(benchmark::State& state)
{
    SpeedFixture& f = GetSpeedFixture();
    const ColorBySpeedModule& module = f.modules->colorBySpeed;
    const ParticleSpeedRange mapping(module.range);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kSpeedParticles; ++i)
        {
            const float vx = f.particles->velocity[0][i] + f.particles->animatedVelocity[0][i];
            const float vy = f.particles->velocity[1][i] + f.particles->animatedVelocity[1][i];
            const float vz = f.particles->velocity[2][i] + f.particles->animatedVelocity[2][i];
            const float t = mapping.Map(std::sqrt(vx * vx + vy * vy + vz * vz));
            const ColorRGBA32 g = ConvertToColorRGBA32(module.gradient.Evaluate(t, ParticleRandom01(f.particles->randomSeed[i], ColorBySpeedModule::kColorBySpeedStream)));
            f.colors[i] = MultiplyTrailColor(f.colors[i], g);
        }
        benchmark::DoNotOptimize(f.colors.data());
        benchmark::ClobberMemory();
    }
}

struct PoolFixture
{
    GfxDeviceRecorder* recorder = nullptr;
    GfxDeviceClient* client = nullptr;
};

PoolFixture& GetPoolFixture()
{
    static PoolFixture fixture = [] {
        PoolFixture made;
        made.recorder = new GfxDeviceRecorder(kGfxRendererOpenGLES3x);
        made.recorder->SetRecording(false);
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        made.client = new GfxDeviceClient(MemLabelIdentifier::GfxDevice, false, 0, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        made.client->SetRealDevice(made.recorder);
        // Buffers made and mapped.
        for (int i = 0; i < 3; ++i)
        {
            ParticleBufferPool::Acquire(*made.client, ParticleBufferPool::kVertexKind, 20000);
            ParticleBufferPool::OnDeviceFrameEvent(*made.client, 0);
            ParticleBufferPool::OnDeviceFrameEvent(*made.client, 1);
        }
        return made;
    }();
    return fixture;
}

void BM_Kestu_ParticleBufferPoolAcquire(benchmark::State& state)
{
    PoolFixture& f = GetPoolFixture();
    for (auto _ : state)
    {
        GeometryBufferChunk chunk = ParticleBufferPool::Acquire(*f.client, ParticleBufferPool::kVertexKind, 20000);
        benchmark::DoNotOptimize(chunk.writePointer);
        ParticleBufferPool::OnDeviceFrameEvent(*f.client, 0);
        ParticleBufferPool::OnDeviceFrameEvent(*f.client, 1);
    }
}

void BM_Anchor_AcquireTransientBuffer(benchmark::State& state)
{
    PoolFixture& f = GetPoolFixture();
    for (auto _ : state)
    {
        TransientGeometryBuffer buffer = AcquireTransientBuffer(*f.client, kSharedGeometryVertex, 20000);
        benchmark::DoNotOptimize(buffer.buffer);
        ReleaseFrameGeometryBuffers(*f.client);
    }
}

constexpr size_t kMeshTransformParticles = 10000;

ParticleSystemParticles& GetMeshTransformParticles()
{
    static ParticleSystemParticles* particles = [] {
        ParticleSystemParticles* made = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        made->SetParticleCount(kMeshTransformParticles);
        made->Add3DRotation();
        for (size_t i = 0; i < kMeshTransformParticles; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                made->position[k][i] = float(i % 97) * 0.1f + float(k);
                made->rotation[k][i] = float((i * 7 + size_t(k) * 13) % 628) * 0.01f - 3.14f;
                made->velocity[k][i] = 0.0f;
                made->animatedVelocity[k][i] = 0.0f;
            }
            made->size[0][i] = 0.5f + float(i % 5) * 0.1f;
            made->agePercent[i] = 10.0f;
            made->randomSeed[i] = uint32_t(i) * 2654435761u;
        }
        return made;
    }();
    return *particles;
}

void BM_Kestu_BuildMeshParticleTransform(benchmark::State& state)
{
    ParticleSystemParticles& particles = GetMeshTransformParticles();
    MeshParticleTransformInputs inputs;
    inputs.flip = Vector3f(0.5f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k)
        inputs.sizes[k] = particles.size[0].data();
    MeshParticleTransform out;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMeshTransformParticles; ++i)
        {
            BuildMeshParticleTransform(out, inputs, particles, i, 0.0f);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_Anchor_GlmQuaternionToMatrix(benchmark::State& state)
{
    ParticleSystemParticles& particles = GetMeshTransformParticles();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMeshTransformParticles; ++i)
        {
            const glm::quat q = glm::angleAxis(particles.rotation[1][i], glm::vec3(0, 1, 0)) * glm::angleAxis(particles.rotation[0][i], glm::vec3(1, 0, 0)) *
                                glm::angleAxis(particles.rotation[2][i], glm::vec3(0, 0, 1));
            glm::mat4 m = glm::mat4_cast(q) * particles.size[0][i];
            m[3] = glm::vec4(particles.position[0][i], particles.position[1][i], particles.position[2][i], 1.0f);
            benchmark::DoNotOptimize(m);
        }
    }
}

// A cube of 24 vertices (four per face, with the face's normal and UVs) and 36 indices.
struct CubeFixture
{
    Mesh* mesh = nullptr;
    ParticleSystemParticles* particles = nullptr;
    std::vector<ColorRGBA32> colors;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> records;
    std::vector<glm::mat4> matrices;
    std::vector<Vector3f> cubePositions, cubeNormals;
    std::vector<float> cubeUVs;
    std::vector<uint16_t> cubeIndices;
};
constexpr size_t kCubeParticles = 10000;
constexpr uint32_t kCubeStride = 36; // position, normal, colour, UV

CubeFixture& GetCubeFixture()
{
    static CubeFixture fixture = [] {
        CubeFixture f;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f})
            {
                Vector3f n(0, 0, 0), a(0, 0, 0), b(0, 0, 0);
                n[axis] = side;
                a[(axis + 1) % 3] = 0.5f;
                b[(axis + 2) % 3] = 0.5f;
                const uint16_t first = uint16_t(f.cubePositions.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const float* c : corners)
                {
                    f.cubePositions.push_back(n * 0.5f + a * c[0] + b * c[1]);
                    f.cubeNormals.push_back(n);
                    f.cubeUVs.push_back(c[0] * 0.5f + 0.5f);
                    f.cubeUVs.push_back(c[1] * 0.5f + 0.5f);
                }
                for (uint16_t k : {0, 1, 2, 0, 2, 3})
                    f.cubeIndices.push_back(uint16_t(first + k));
            }
        f.mesh = Mesh::CreateRuntimeMesh();
        f.mesh->SetVertices(f.cubePositions.data(), 24);
        f.mesh->SetNormals(f.cubeNormals.data(), 24);
        f.mesh->SetUv(0, f.cubeUVs.data(), 2, 24);
        const std::vector<uint32_t> wide(f.cubeIndices.begin(), f.cubeIndices.end());
        f.mesh->SetIndices(wide.data(), 36, 0, kPrimitiveTriangles, 0, 0);
        f.particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
        f.particles->SetCapacity(kCubeParticles);
        f.particles->SetParticleCount(kCubeParticles);
        for (size_t i = 0; i < kCubeParticles; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                f.particles->position[k][i] = float(i % 101) * 0.1f + float(k);
                f.particles->velocity[k][i] = 0.0f;
                f.particles->animatedVelocity[k][i] = 0.0f;
            }
            f.particles->rotation[2][i] = float(i % 628) * 0.01f;
            f.particles->size[0][i] = 0.5f + float(i % 5) * 0.1f;
            f.particles->agePercent[i] = 10.0f;
            f.particles->randomSeed[i] = uint32_t(i) * 2654435761u;
            f.colors.push_back(ColorRGBA32(uint8_t(i), 128, 255, 255));
            glm::mat4 m = glm::rotate(glm::mat4(1.0f), f.particles->rotation[2][i], glm::vec3(0, 0, 1)) * f.particles->size[0][i];
            m[3] = glm::vec4(f.particles->position[0][i], f.particles->position[1][i], f.particles->position[2][i], 1.0f);
            f.matrices.push_back(m);
        }
        f.colors.resize(kCubeParticles + 4);
        f.vertices.resize(kCubeParticles * 24 * kCubeStride);
        f.indices.resize(kCubeParticles * 36);
        f.records.resize(kCubeParticles * 56);
        return f;
    }();
    return fixture;
}

// The cube part of count particles: geometry mode with 32-bit output, or instanced.
struct CubePart
{
    CubePart(size_t count, bool instanced)
    {
        CubeFixture& f = GetCubeFixture();
        part.meshCount = 1;
        ParticleMeshEntry& entry = part.meshes[0];
        entry.renderingData = KESTU_NEW(MeshRenderingData, MemLabelIdentifier::Particles, f.mesh);
        entry.indexFormat = 0;
        entry.indexCount = 36;
        entry.indices = f.cubeIndices.data();
        entry.instanceCount = int32_t(count);
        part.meshVertexCount = uint32_t(count * 24);
        part.meshIndexCount = uint32_t(count * 36);
        part.meshIndexFormat = 1;
        part.instanced = instanced ? 1 : 0;
        part.instanceStride = 56;
        settings.renderMode = kParticleRenderMesh;
        const uint8_t streams[] = {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Normal, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::UV, ParticleSystemVertexStream::kStreamListEnd};
        if (instanced)
        {
            const uint8_t instanceStreams[] = {ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color, ParticleSystemVertexStream::AnimationFrame, ParticleSystemVertexStream::kStreamListEnd};
            std::memcpy(settings.activeStreams, instanceStreams, sizeof(instanceStreams));
        }
        else
            std::memcpy(settings.activeStreams, streams, sizeof(streams));
        settings.vertexStride = kCubeStride;
        arrays.colors = f.colors.data();
    }
    ~CubePart() { ReleaseParticleMeshPart(part); }
    MeshParticleOutput Run(size_t count)
    {
        CubeFixture& f = GetCubeFixture();
        void* out = part.instanced ? static_cast<void*>(f.records.data()) : static_cast<void*>(f.vertices.data());
        return GenerateMeshParticleGeometry(part, params, *f.particles, count, arrays, settings, MinMaxAABB(), nullptr, out, f.indices.data());
    }
    ParticleMeshPart part;
    ParticleRenderParams params;
    ParticleRendererSettings settings;
    ParticleRenderArrays arrays;
};

void BM_Kestu_GenerateMeshParticlesCube(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    CubePart cube(count, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(cube.Run(count));
}

void BM_Kestu_InstancedMeshRecordsCube(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    CubePart cube(count, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(cube.Run(count));
}

void BM_Anchor_GlmMat4CubeCopies(benchmark::State& state)
{
    CubeFixture& f = GetCubeFixture();
    const size_t count = size_t(state.range(0));
    for (auto _ : state)
    {
        uint8_t* out = f.vertices.data();
        uint32_t* indices = f.indices.data();
        for (size_t i = 0; i < count; ++i)
        {
            // The matrix's elements by hand: glm's operators are calls at this optimisation level.
            const float* m = glm::value_ptr(f.matrices[i]);
            for (size_t v = 0; v < 24; ++v)
            {
                const Vector3f& p = f.cubePositions[v];
                const Vector3f& d = f.cubeNormals[v];
                const float world[3] = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
                float normal[3] = {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z, m[2] * d.x + m[6] * d.y + m[10] * d.z};
                const float scale = 1.0f / std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                for (float& c : normal)
                    c *= scale;
                std::memcpy(out, world, 12);
                std::memcpy(out + 12, normal, 12);
                std::memcpy(out + 24, &f.colors[i], 4);
                std::memcpy(out + 28, &f.cubeUVs[v * 2], 8);
                out += kCubeStride;
            }
            const uint32_t base = uint32_t(i * 24);
            for (size_t k = 0; k < 36; ++k)
                *indices++ = f.cubeIndices[k] + base;
        }
        benchmark::DoNotOptimize(f.vertices.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Kestu_BuildMeshParticleTransform);
BENCHMARK(BM_Anchor_GlmQuaternionToMatrix);
BENCHMARK(BM_Kestu_GenerateMeshParticlesCube)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Anchor_GlmMat4CubeCopies)->Arg(1000);
BENCHMARK(BM_Kestu_InstancedMeshRecordsCube)->Arg(10000);
BENCHMARK(BM_Kestu_TrailGeometry);
BENCHMARK(BM_Anchor_LineServiceStrips);
BENCHMARK(BM_Kestu_ColorBySpeed);
BENCHMARK(BM_Anchor_FloatGradientPerParticle);
BENCHMARK(BM_Kestu_ParticleBufferPoolAcquire);
BENCHMARK(BM_Anchor_AcquireTransientBuffer);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    GetGraphicsCaps().has32BitIndexBuffers = true;
    GetFixture();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("UpdateVertexLayout, default list vs XXH32 of 46 bytes", "BM_Kestu_UpdateVertexLayoutDefault", "BM_Anchor_XXH32Of46Bytes");
        reporter.PrintLabelledRatio("UpdateVertexLayout, 12 custom streams vs XXH32 of 46 bytes", "BM_Kestu_UpdateVertexLayoutCustom12", "BM_Anchor_XXH32Of46Bytes");
        reporter.PrintLabelledRatio("PrepareMeshParticles, 10,000 particles, 2 meshes vs plain vertex sum", "BM_Kestu_PrepareMeshParticles", "BM_Anchor_SumChosenMeshVertices");
        reporter.PrintLabelledRatio("version-6 layout read of a renderer vs memcpy of its bytes", "BM_Kestu_RendererLayoutRead", "BM_Anchor_RendererBytesMemcpy");
        reporter.PrintLabelledRatio("view billboards, 100,000 particles vs plain quad loop from given axes", "BM_Kestu_BillboardQuadsView", "BM_Anchor_PlainQuadLoop");
        reporter.PrintLabelledRatio("turn polynomial sin and cos vs std::sin + std::cos", "BM_Kestu_TurnSinCos", "BM_Anchor_StdSinCos");
        reporter.PrintLabelledRatio("stretched quads vs view billboards, 100,000 particles", "BM_Kestu_StretchedQuads", "BM_Kestu_BillboardQuadsView");
        reporter.PrintLabelledRatio("3D-rotated facing billboards vs view billboards, 100,000 particles", "BM_Kestu_FacingBillboards3D",
            "BM_Kestu_BillboardQuadsView");
        reporter.PrintLabelledRatio("particle sort of 10,000 pairs vs std::sort by the same key", "BM_Kestu_IntroSortPairs", "BM_Anchor_StdSortPairs");
        reporter.PrintLabelledRatio("StageCustomStreams, 10 streams over 100,000 particles vs memcpy of the bytes", "BM_Kestu_StageCustomStreams",
            "BM_Anchor_MemcpyStagedBytes");
        reporter.PrintLabelledRatio("3x3 inverse with SVD fallback, 256 matrices vs Eigen JacobiSVD pseudo-inverse", "BM_Kestu_InvertMatrix3x3WithSVDFallback",
            "BM_Anchor_EigenJacobiSVDPseudoInverse");
        reporter.PrintLabelledRatio("PrepareParticleRenderers, 200 renderers of 100 particles, 4 workers vs 1", "BM_Kestu_PrepareParticleRenderers/4/real_time",
            "BM_Kestu_PrepareParticleRenderers/1/real_time");
        reporter.PrintLabelledRatio("trails of 200 particles with 64 points vs the line service's 200 strips", "BM_Kestu_TrailGeometry", "BM_Anchor_LineServiceStrips");
        reporter.PrintLabelledRatio("colour by speed, 100,000 particles vs per-particle float gradient evaluation", "BM_Kestu_ColorBySpeed",
            "BM_Anchor_FloatGradientPerParticle");
        reporter.PrintLabelledRatio("pool vertex chunk and frame event vs transient buffer and frame release", "BM_Kestu_ParticleBufferPoolAcquire",
            "BM_Anchor_AcquireTransientBuffer");
        reporter.PrintLabelledRatio("mesh particle transform, 10,000 3D-rotated particles vs glm quaternion to matrix", "BM_Kestu_BuildMeshParticleTransform",
            "BM_Anchor_GlmQuaternionToMatrix");
        reporter.PrintLabelledRatio("mesh particles, 1,000 particles x a 24-vertex cube vs plain glm::mat4 loop with index copy",
            "BM_Kestu_GenerateMeshParticlesCube/1000", "BM_Anchor_GlmMat4CubeCopies/1000");
        reporter.PrintLabelledRatio("instance records of 10,000 cube particles vs their geometry-mode copies", "BM_Kestu_InstancedMeshRecordsCube/10000",
            "BM_Kestu_GenerateMeshParticlesCube/10000");
    });
    return Kestu::Bench::FinishBenchmarks();
}
