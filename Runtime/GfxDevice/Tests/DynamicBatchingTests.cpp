// Dynamic batching over the recorder device (real memory): index rebasing, the device's own
// batching into one dynamic-VBO chunk, and batches of small meshes drawn through geometry jobs
// into the shared geometry buffers. Expected bytes are the meshes' own indices and positions
// moved by the maths of the Part, read back from the device's buffers.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"

using geometrytest::JobQueueScope;
using geometrytest::MeshPointer;
using geometrytest::Read;

namespace
{
// The entries' vertex and index counts of every submission, read before the jobs run; the
// shared buffers go with the device.
class BatchingDevice : public GfxDeviceRecorder
{
public:
    ~BatchingDevice() override
    {
        EndOfFrameGfxDeviceCleanup(*this);
        ReleaseSharedGeometryBuffers(*this);
    }
    bool ScheduleDynamicVBOGeometryJobs(GeometryJobFence fence, GeometryJobForEachFunc jobFunction, GeometryJobFunc combineFunction, GeometryJobPrepareFunc prepareFunction, void* jobData,
                                        uint32_t jobCount, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk) override
    {
        const DynamicVBOGeometryJobEntry* entries = static_cast<DynamicVBOGeometryJobHeader*>(jobData)->entries;
        std::vector<uint32_t> vertices;
        for (uint32_t i = 0; i < jobCount; ++i)
            vertices.push_back(entries[i].vertexCount);
        submissions.push_back(vertices);
        return GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(fence, jobFunction, combineFunction, prepareFunction, jobData, jobCount, vertexChunk, indexChunk);
    }
    std::vector<std::vector<uint32_t>> submissions;
};

// A mesh of float positions (x = xBase + vertex, y = 2 × vertex, z = 1) and 16-bit indices.

MeshPointer MakeMesh(uint32_t vertexCount, const std::vector<uint16_t>& indices, int32_t topology, float xBase = 0.0f)
{
    SharedMeshDataBase* mesh = KESTU_NEW(SharedMeshDataBase, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const float position[3] = {xBase + float(v), 2.0f * float(v), 1.0f};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(position);
        for (size_t b = 0; b < sizeof(position); ++b)
            mesh->vertexData.push_back(bytes[b]);
    }
    for (uint16_t index : indices)
    {
        mesh->indexData.push_back(uint8_t(index & 0xFF));
        mesh->indexData.push_back(uint8_t(index >> 8));
    }
    SharedMeshDataBase::SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.topology = topology;
    subMesh.vertexCount = vertexCount;
    mesh->subMeshes.push_back(subMesh);
    return MeshPointer(mesh);
}

DynamicBatchSource SourceOf(SharedMeshDataBase* mesh, float translateX)
{
    DynamicBatchSource source;
    source.mesh = mesh;
    source.worldMatrix = Matrix4x4f::identity;
    source.worldMatrix.Get(0, 3) = translateX;
    source.streamInfo = MakeDynamicBatchStreamInfo(0, 0, 0, 12);
    return source;
}

// The first and third coordinates of a draw's vertices.
std::vector<float> DrawnX(const GfxDeviceRecorder::RecordedDraw& draw, uint32_t stride)
{
    std::vector<float> xs;
    for (uint32_t v = 0; v < draw.ranges[0].vertexCount; ++v)
        xs.push_back(Read<float>(draw.streams[0].buffer, uint64_t(draw.ranges[0].baseVertex + v) * stride, 1)[0]);
    return xs;
}

std::vector<uint32_t> IndexCountsOfDraws(const GfxDeviceRecorder& device)
{
    std::vector<uint32_t> counts;
    for (const GfxDeviceRecorder::RecordedDraw& draw : device.draws)
        counts.push_back(draw.ranges[0].indexCount);
    return counts;
}
}

TEST(DynamicBatch, IndicesAreRebasedAndStripsJoinWithDegenerateIndices)
{
    const uint16_t triangles[] = {7, 8, 9};
    uint16_t out[16] = {};
    EXPECT_EQ(3u, CopyIndicesWithOffset(out, triangles, 0, 3, 7, 4, false));
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6}), std::vector<uint16_t>(out, out + 3));
    EXPECT_EQ(0u, CopyIndicesWithOffset(out, triangles, 0, 0, 0, 0, false));

    const uint16_t first[] = {0, 1, 2, 3, 4};
    const uint16_t second[] = {9, 0, 1, 2, 3};
    uint32_t written = CopyIndicesWithOffset(out, first, 0, 5, 0, 0, true);
    written += CopyIndicesWithOffset(out + written, second, 2, 4, 0, 5, true);
    EXPECT_EQ(12u, written);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8}), std::vector<uint16_t>(out, out + 12));
}

TEST(DynamicBatch, TheVertexBudgetSpreadsOverTheWorkers)
{
    const uint32_t workers[] = {0, 1, 4, 8, 16};
    const uint32_t budgets[] = {32000, 32000, 8000, 4000, 4000};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(budgets[i], GetDynamicBatchVertexBudget(workers[i])) << workers[i] << " workers";
}

TEST(DynamicBatch, ThreeTriangleMeshesMakeOneRecordOneJobAndOneDraw)
{
    JobQueueScope queue;
    BatchingDevice device;
    MeshPointer meshes[3] = {MakeMesh(4, {0, 1, 2, 0, 2, 3}, 0), MakeMesh(6, {0, 1, 2, 3, 4, 5}, 0), MakeMesh(8, {0, 1, 2, 5, 6, 7}, 0)};
    const DynamicBatchSource sources[3] = {SourceOf(meshes[0].get(), 10), SourceOf(meshes[1].get(), 20), SourceOf(meshes[2].get(), 30)};
    DrawDynamicBatch(device, sources, 3, 1, 12, nullptr, kPrimitiveTriangles, 1);

    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{18}}), device.submissions);
    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    EXPECT_EQ(18u, draw.ranges[0].vertexCount);
    EXPECT_EQ(2u, draw.indexStride);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17}), geometrytest::DrawnIndices(draw));
    EXPECT_EQ((std::vector<float>{10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37}), DrawnX(draw, 12)) << "each mesh by its own world matrix";
    const std::vector<std::string> calls = device.GetCallNames();
    const auto drawCall = std::find(calls.begin(), calls.end(), "DrawBuffers");
    EXPECT_NE(std::find(calls.begin(), drawCall, "SetWorldMatrixAndType"), drawCall) << "drawn with the identity";
    EXPECT_EQ(Matrix4x4f::identity.m_Data[0], device.GetWorldMatrix().m_Data[0]);
    EXPECT_EQ(0.0f, device.GetWorldMatrix().Get(0, 3));
    for (const MeshPointer& mesh : meshes)
        EXPECT_EQ(1, mesh->GetRefCount()) << "the batch let go of its references";
}

TEST(DynamicBatch, NormalsAreTurnedAndTheTextureBlockIsCopiedBehindThem)
{
    JobQueueScope queue;
    BatchingDevice device;
    // Two vertices of position, normal and one texture coordinate (32 bytes).
    const float vertices[16] = {1, 0, 0, 1, 0, 0, 0.25f, 0.5f, 0, 2, 0, 0, 1, 0, 0.75f, 1};
    MeshPointer mesh = MakeMesh(0, {0, 1, 1}, 0);
    mesh->vertexData.assign(reinterpret_cast<const uint8_t*>(vertices), reinterpret_cast<const uint8_t*>(vertices) + sizeof(vertices));
    mesh->subMeshes[0].vertexCount = 2;
    DynamicBatchSource source = SourceOf(mesh.get(), 0);
    // A quarter turn about z, then 5 along x.
    source.worldMatrix = Matrix4x4f(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1);
    source.streamInfo = MakeDynamicBatchStreamInfo(24, 8, 32, 32);
    source.transformFlags = kDynamicBatchNormals;
    DrawDynamicBatch(device, &source, 1, 1, 32, nullptr, kPrimitiveTriangles, 1);
    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ((std::vector<float>{5, 1, 0, 0, 1, 0, 0.25f, 0.5f, 3, 0, 0, -1, 0, 0, 0.75f, 1}), Read<float>(draw.streams[0].buffer, uint64_t(draw.ranges[0].baseVertex) * 32, 16));
}

TEST(DynamicBatch, StripsJoinAndQuadsBecomeTriangles)
{
    JobQueueScope queue;
    {
        BatchingDevice device;
        MeshPointer first = MakeMesh(5, {0, 1, 2, 3, 4}, 1);
        MeshPointer second = MakeMesh(4, {0, 1, 2, 3}, 1);
        const DynamicBatchSource sources[2] = {SourceOf(first.get(), 0), SourceOf(second.get(), 0)};
        DrawDynamicBatch(device, sources, 2, 1, 12, nullptr, kPrimitiveTriangleStrip, 1);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(kPrimitiveTriangleStrip, device.draws[0].ranges[0].topology);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8}), geometrytest::DrawnIndices(device.draws[0]));
    }
    {
        BatchingDevice device;
        MeshPointer quads = MakeMesh(8, {0, 1, 2, 3, 4, 5, 6, 7}, 2);
        const DynamicBatchSource source = SourceOf(quads.get(), 0);
        DrawDynamicBatch(device, &source, 1, 1, 12, nullptr, kPrimitiveQuads, 1);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(kPrimitiveTriangles, device.draws[0].ranges[0].topology);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), geometrytest::DrawnIndices(device.draws[0]));
    }
}

TEST(DynamicBatch, RecordsCloseAtTheVertexBudgetOrAfter64Meshes)
{
    JobQueueScope queue;
    const struct
    {
        uint32_t workers;
        uint32_t meshes;
        uint32_t vertices;
        std::vector<uint32_t> records;
    } cases[] = {
        {4, 100, 3, {192, 108}},
        {4, 60, 150, {8100, 900}},
        {8, 60, 150, {4050, 4050, 900}},
        {1, 60, 150, {9000}},
    };
    for (const auto& c : cases)
    {
        BatchingDevice device;
        MeshPointer mesh = MakeMesh(c.vertices, {0, 1, 2}, 0);
        std::vector<DynamicBatchSource> sources(c.meshes, SourceOf(mesh.get(), 0));
        DrawDynamicBatch(device, sources.data(), c.meshes, 1, 12, nullptr, kPrimitiveTriangles, c.workers);
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{c.records}), device.submissions) << c.workers << " workers, " << c.vertices << " vertices";
        EXPECT_EQ(1u, device.draws.size());
    }
}

TEST(DynamicBatch, SubmissionsEndAfter88RecordsOrBeforeTheirIndicesReach32000)
{
    JobQueueScope queue;
    {
        BatchingDevice device;
        MeshPointer triangle = MakeMesh(3, {0, 1, 2}, 0);
        std::vector<DynamicBatchSource> sources(6000, SourceOf(triangle.get(), 0));
        DrawDynamicBatch(device, sources.data(), 6000, 1, 12, nullptr, kPrimitiveTriangles, 1);
        ASSERT_EQ(2u, device.submissions.size());
        EXPECT_EQ(88u, device.submissions[0].size());
        EXPECT_EQ(6u, device.submissions[1].size());
        EXPECT_EQ((std::vector<uint32_t>{16896, 1104}), IndexCountsOfDraws(device));
    }
    {
        // Quads count one and a half times their indices here.
        BatchingDevice device;
        MeshPointer quad = MakeMesh(4, {0, 1, 2, 3}, 2);
        std::vector<DynamicBatchSource> sources(5334, SourceOf(quad.get(), 0));
        DrawDynamicBatch(device, sources.data(), 5334, 1, 12, nullptr, kPrimitiveQuads, 1);
        EXPECT_EQ((std::vector<uint32_t>{31998, 6}), IndexCountsOfDraws(device));
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), geometrytest::DrawnIndices(device.draws[1])) << "each submission starts its vertices at 0";
    }
}

TEST(DynamicBatch, SubmeshesOutsideTheirDataOrLayoutAreLeftOutWithOneWarning)
{
    JobQueueScope queue;
    BatchingDevice device;
    MeshPointer good = MakeMesh(3, {0, 1, 2}, 0);
    MeshPointer pastIndices = MakeMesh(3, {0, 1, 2}, 0);
    pastIndices->subMeshes[0].firstIndexByte = 6;
    MeshPointer pastVertices = MakeMesh(3, {0, 1, 2}, 0);
    pastVertices->subMeshes[0].vertexCount = 4;
    DynamicBatchSource sources[4] = {SourceOf(pastIndices.get(), 0), SourceOf(good.get(), 0), SourceOf(pastVertices.get(), 0), SourceOf(good.get(), 0)};
    // Normals asked for make vertices of 24 bytes: not the batch's 12.
    sources[3].transformFlags = kDynamicBatchNormals;
    LogCollector log(LogCollector::kQuietConsole);
    DrawDynamicBatch(device, sources, 4, 1, 12, nullptr, kPrimitiveTriangles, 1);
    EXPECT_EQ(1, log.Count("is left out of the batch"));
    EXPECT_EQ((std::vector<uint32_t>{3}), IndexCountsOfDraws(device));
}

TEST(DeviceBatching, MeshesGoIntoOneChunkDrawnWithTheIdentityAndCounted)
{
    BatchingDevice device;
    MeshPointer quads = MakeMesh(8, {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 4, 6}, 2, 100.0f);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = -100.0f;
    matrix.Get(1, 1) = 0.5f;
    device.BeginDynamicBatching(0, 1, 12, nullptr, 8, 12, kPrimitiveQuads);
    device.DynamicBatchMesh(matrix, quads->vertexData.data(), 0, 8, quads->indexData.data(), 12, MakeDynamicBatchStreamInfo(0, 0, 0, 12), 0);
    device.EndDynamicBatching(4);

    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 2, 4, 0, 4, 6}), geometrytest::DrawnIndices(draw));
    const std::vector<float> second = Read<float>(draw.streams[0].buffer, uint64_t(draw.ranges[0].baseVertex + 1) * 12, 3);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f}), second) << "(101, 2, 1) moved by -100 and halved in y";
    const GfxDeviceStats::Counters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(1u, counters.dynamicBatches);
    EXPECT_EQ(1u, counters.dynamicBatchedMeshes);
    EXPECT_EQ(6u, counters.dynamicBatchedPrimitives) << "12 quad indices: 12 / 4 x 2 triangles";
    EXPECT_EQ(8u, counters.dynamicBatchedVertices);
    EXPECT_FALSE(device.GetDynamicBatchState().active);
    EXPECT_EQ(0.0f, device.GetWorldMatrix().Get(0, 3));
}

TEST(DeviceBatching, StripsJoinAndAMeshThatDoesNotFitIsLeftOut)
{
    BatchingDevice device;
    MeshPointer first = MakeMesh(5, {0, 1, 2, 3, 4}, 1);
    MeshPointer second = MakeMesh(4, {0, 1, 2, 3}, 1);
    const uint64_t info = MakeDynamicBatchStreamInfo(0, 0, 0, 12);
    device.BeginDynamicBatching(0, 1, 12, nullptr, 9, 16, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(Matrix4x4f::identity, first->vertexData.data(), 0, 5, first->indexData.data(), 5, info, 0);
    device.DynamicBatchMesh(Matrix4x4f::identity, second->vertexData.data(), 0, 4, second->indexData.data(), 4, info, 0);
    LogCollector log(LogCollector::kQuietConsole);
    device.DynamicBatchMesh(Matrix4x4f::identity, second->vertexData.data(), 0, 4, second->indexData.data(), 4, info, 0);
    EXPECT_EQ(1, log.Count("does not fit the batch"));
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8}), geometrytest::DrawnIndices(device.draws[0]));
    EXPECT_EQ(2u, device.GetFrameStats().counters.dynamicBatchedMeshes);
    EXPECT_EQ(10u, device.GetFrameStats().counters.dynamicBatchedPrimitives);
}

TEST(DeviceBatching, PositionAndTextureVerticesGetTheValueOfTheUpperFlagsBetween)
{
    BatchingDevice device;
    // One vertex of 20 bytes: position (1, 2, 3) and texture coordinate (0.5, 0.25).
    const float vertex[5] = {1, 2, 3, 0.5f, 0.25f};
    const uint16_t indices[3] = {0, 0, 0};
    const uint64_t info = MakeDynamicBatchStreamInfo(12, 8, 20, 20);
    const uint64_t flags = uint64_t(0xFF00FF00u) << 32 | kDynamicBatchColorsMissing;
    LogCollector log(LogCollector::kQuietConsole);
    device.BeginDynamicBatching(0, 1, 20, nullptr, 1, 3, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, vertex, 0, 1, indices, 3, info, flags);
    EXPECT_EQ(1, log.Count("does not fit the batch")) << "its vertices take 24 bytes";
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.draws.empty());

    device.BeginDynamicBatching(0, 1, 24, nullptr, 1, 3, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, vertex, 0, 1, indices, 3, info, flags);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    const uint64_t at = uint64_t(device.draws[0].ranges[0].baseVertex) * 24;
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Read<float>(device.draws[0].streams[0].buffer, at, 3));
    EXPECT_EQ((std::vector<uint32_t>{0xFF00FF00u}), Read<uint32_t>(device.draws[0].streams[0].buffer, at + 12, 1));
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f}), Read<float>(device.draws[0].streams[0].buffer, at + 16, 2));

    // Without the missing-colour flag the same mesh vertex keeps its 20 bytes.
    device.BeginDynamicBatching(0, 1, 20, nullptr, 1, 3, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f::identity, vertex, 0, 1, indices, 3, info, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(2u, device.draws.size());
    const uint64_t plain = uint64_t(device.draws[1].ranges[0].baseVertex) * 20;
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0.5f, 0.25f}), Read<float>(device.draws[1].streams[0].buffer, plain, 5));
}
