// Render snapshots share a mesh's geometry and device-buffer records by count: edits copy the
// records first, so a snapshot keeps drawing what it saw; releases may come from any thread.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"

namespace
{
const Vector3f kCowSquare[] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}};
const uint32_t kCowTriangles[] = {0, 1, 2, 0, 2, 3};

class MeshCopyOnWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(m_Mesh.SetVertices(kCowSquare, 4));
        ASSERT_TRUE(m_Mesh.SetIndices(kCowTriangles, 6, 0, kPrimitiveTriangles, 0, 0));
        m_Mesh.CreateMesh();
    }
    void TearDown() override { DestroyGfxDevice(); }

    static Vector3f PositionOf(const SharedMeshData& data, uint32_t vertex)
    {
        uint32_t stride = 0;
        const uint8_t* at = data.m_VertexData.GetChannelDataPointer(kShaderChannelVertex, vertex, stride);
        Vector3f value(0, 0, 0);
        if (at != nullptr)
            std::memcpy(&value, at, sizeof(value));
        return value;
    }

    GfxDeviceRecorderScope m_Scope;
    Mesh m_Mesh;
};

TEST_F(MeshCopyOnWrite, ASnapshotKeepsItsGeometryWhileTheMeshIsEdited)
{
    MeshRenderingData snapshot(&m_Mesh);
    const SharedMeshData* seen = snapshot.GetSharedMeshData();
    EXPECT_EQ(&m_Mesh.GetSharedMeshData(), seen);
    EXPECT_EQ(2, seen->GetRefCount());
    EXPECT_EQ(2, snapshot.GetMeshBuffers()->GetRefCount());

    const Vector3f moved[] = {{5, 5, 0}, {7, 5, 0}, {7, 9, 0}, {5, 9, 0}};
    ASSERT_TRUE(m_Mesh.SetVertices(moved, 4));
    EXPECT_NE(&m_Mesh.GetSharedMeshData(), seen) << "the edit copied the record";
    EXPECT_EQ(1, seen->GetRefCount());
    EXPECT_EQ(1, m_Mesh.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(2.0f, PositionOf(*seen, 1).x) << "the snapshot keeps the old positions";
    EXPECT_EQ(7.0f, PositionOf(m_Mesh.GetSharedMeshData(), 1).x);

    // The upload of the edit replaces the mesh's buffer record, not the snapshot's.
    const GfxBuffer* drawnIndices = snapshot.GetMeshBuffers()->GetIndexBuffer();
    const uint32_t oneTriangle[] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh.SetIndices(oneTriangle, 3, 0, kPrimitiveTriangles, 0, 0));
    m_Mesh.CreateMesh();
    EXPECT_NE(&m_Mesh.GetBuffers(), snapshot.GetMeshBuffers());
    EXPECT_EQ(1, snapshot.GetMeshBuffers()->GetRefCount());
    EXPECT_EQ(drawnIndices, snapshot.GetMeshBuffers()->GetIndexBuffer());

    MeshDrawBindings bindings;
    DrawBuffersRange range;
    ASSERT_TRUE(SetupMeshDrawForSubMesh(bindings, range, *GetGfxDevice(), snapshot, ChannelBit(kShaderChannelVertex), 0));
    EXPECT_EQ(6u, range.indexCount) << "the snapshot draws the submesh it saw";
    ASSERT_TRUE(m_Mesh.SetupMeshDrawForSubMesh(bindings, range, *GetGfxDevice(), ChannelBit(kShaderChannelVertex), 0));
    EXPECT_EQ(3u, range.indexCount);
}

// The buffers of a copied record are held by both records: the mesh's upload and its
// destruction delete only what no snapshot holds, the rest goes with the snapshot, each buffer
// exactly once (the recorder frees a deleted buffer: a second delete or a later read is a
// use-after-free the address sanitizer reports). Only the positions change, so the index buffer
// stays shared by the two records until both are gone.
TEST_F(MeshCopyOnWrite, BuffersLiveUntilTheLastRecordHoldingThemGoes)
{
    GfxDeviceRecorder& recorder = *GfxDeviceRecorderScope::Device();
    const Vector3f moved[] = {{5, 5, 0}, {7, 5, 0}, {7, 9, 0}, {5, 9, 0}};
    for (const bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic ? "dynamic buffers" : "static buffers");
        auto mesh = std::make_unique<Mesh>();
        mesh->SetUsageHints(dynamic, false);
        ASSERT_TRUE(mesh->SetVertices(kCowSquare, 4));
        ASSERT_TRUE(mesh->SetIndices(kCowTriangles, 6, 0, kPrimitiveTriangles, 0, 0));
        mesh->CreateMesh();
        auto snapshot = std::make_unique<MeshRenderingData>(mesh.get());
        const auto* seenPositions = static_cast<const GfxRecorderBuffer*>(snapshot->GetMeshBuffers()->GetVertexStream(0).buffer);
        const GfxBuffer* seenIndices = snapshot->GetMeshBuffers()->GetIndexBuffer();
        ASSERT_NE(nullptr, seenPositions);
        ASSERT_NE(nullptr, seenIndices);

        recorder.ClearLines();
        ASSERT_TRUE(mesh->SetVertices(moved, 4));
        mesh->CreateMesh();
        EXPECT_EQ(0u, recorder.CountCalls("UpdateBufferDiscard")) << "a buffer a snapshot holds is never refilled";
        EXPECT_EQ(1u, recorder.CountCalls("CreateBuffer"));
        EXPECT_EQ(0u, recorder.CountCalls("DeleteBuffer")) << "the snapshot still holds the old positions";
        EXPECT_NE(seenPositions, mesh->GetBuffers().GetVertexStream(0).buffer);
        EXPECT_EQ(seenIndices, mesh->GetBuffers().GetIndexBuffer());

        mesh.reset();
        EXPECT_EQ(1u, recorder.CountCalls("DeleteBuffer")) << "only the mesh's own positions go with it";
        EXPECT_EQ(0, std::memcmp(seenPositions->bytes.data(), kCowSquare, sizeof(kCowSquare))) << "the snapshot's positions are intact";
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(SetupMeshDrawForSubMesh(bindings, range, *GetGfxDevice(), *snapshot, ChannelBit(kShaderChannelVertex), 0));
        EXPECT_EQ(seenPositions, bindings.streams.streams[0].buffer);
        EXPECT_EQ(seenIndices, bindings.indexBuffer);
        EXPECT_EQ(6u, range.indexCount);

        snapshot.reset();
        EXPECT_EQ(3u, recorder.CountCalls("DeleteBuffer")) << "the old positions and the shared indices, once each";
    }
}

// Without a snapshot the record is the mesh's alone: dynamic buffers of the same size are
// refilled in place as before.
TEST_F(MeshCopyOnWrite, AReleasedSnapshotLetsDynamicBuffersBeRefilledInPlace)
{
    GfxDeviceRecorder& recorder = *GfxDeviceRecorderScope::Device();
    Mesh mesh;
    mesh.SetUsageHints(true, false);
    ASSERT_TRUE(mesh.SetVertices(kCowSquare, 4));
    ASSERT_TRUE(mesh.SetIndices(kCowTriangles, 6, 0, kPrimitiveTriangles, 0, 0));
    mesh.CreateMesh();
    {
        const MeshRenderingData snapshot(&mesh);
    }
    const GfxBuffer* positions = mesh.GetBuffers().GetVertexStream(0).buffer;
    const Vector3f moved[] = {{5, 5, 0}, {7, 5, 0}, {7, 9, 0}, {5, 9, 0}};
    recorder.ClearLines();
    ASSERT_TRUE(mesh.SetVertices(moved, 4));
    mesh.CreateMesh();
    EXPECT_EQ(1u, recorder.CountCalls("UpdateBufferDiscard"));
    EXPECT_EQ(0u, recorder.CountCalls("CreateBuffer"));
    EXPECT_EQ(positions, mesh.GetBuffers().GetVertexStream(0).buffer);
}

TEST_F(MeshCopyOnWrite, EveryEditCopiesASharedRecordAndReadingDoesNot)
{
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const BoneWeight skin[4] = {};
    struct Edit
    {
        const char* what;
        std::function<void(Mesh&)> apply;
    };
    const Edit edits[] = {
        {"SetVertices", [](Mesh& m) { m.SetVertices(kCowSquare, 4); }},
        {"SetNormals", [&](Mesh& m) { m.SetNormals(normals, 4); }},
        {"SetIndices", [](Mesh& m) { m.SetIndices(kCowTriangles, 3, 0, kPrimitiveTriangles, 0, 0); }},
        {"SetSubMeshCount", [](Mesh& m) { m.SetSubMeshCount(2, false); }},
        {"RecalculateBounds", [](Mesh& m) { m.RecalculateBounds(); }},
        {"Clear", [](Mesh& m) { m.Clear(true); }},
        {"SetBoneWeights", [&](Mesh& m) { m.SetBoneWeights(skin, 4); }},
        {"ResizeVertices", [](Mesh& m) { m.ResizeVertices(8, m.GetVertexData().GetChannelMask()); }},
        {"writable vertex data", [](Mesh& m) { m.GetVertexData(); }},
        {"writable index buffer", [](Mesh& m) { m.GetIndexBuffer(); }},
        {"SwapIndexBytes", [](Mesh& m) { m.SwapIndexBytes(); }},
    };
    for (const Edit& edit : edits)
    {
        SharedMeshData* held = m_Mesh.AcquireSharedMeshData();
        const std::vector<uint8_t> indices(held->GetIndexBuffer().begin(), held->GetIndexBuffer().end());
        edit.apply(m_Mesh);
        EXPECT_NE(&m_Mesh.GetSharedMeshData(), held) << edit.what;
        EXPECT_EQ(1, held->GetRefCount()) << edit.what;
        EXPECT_EQ(4u, held->m_VertexData.GetVertexCount()) << edit.what;
        EXPECT_EQ(indices, std::vector<uint8_t>(held->GetIndexBuffer().begin(), held->GetIndexBuffer().end())) << edit.what;
        held->Release();
        // Back to the square for the next edit, unshared.
        m_Mesh.Clear(false);
        ASSERT_TRUE(m_Mesh.SetVertices(kCowSquare, 4));
        ASSERT_TRUE(m_Mesh.SetIndices(kCowTriangles, 6, 0, kPrimitiveTriangles, 0, 0));
    }

    SharedMeshData* held = m_Mesh.AcquireSharedMeshData();
    const Mesh& reader = m_Mesh;
    EXPECT_EQ(4u, reader.GetVertexData().GetVertexCount());
    EXPECT_EQ(12u, reader.GetIndexBuffer().size());
    EXPECT_EQ(1u, reader.GetSubMeshCount());
    EXPECT_EQ(held, &m_Mesh.GetSharedMeshData()) << "reading shares";
    EXPECT_EQ(2, held->GetRefCount());
    held->Release();
}

TEST_F(MeshCopyOnWrite, SnapshotsReleasedOnOtherThreadsWhileTheMeshIsEditedLeaveOneOwner)
{
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<MeshRenderingData>> snapshots;
    for (int i = 0; i < kThreads; ++i)
        snapshots.push_back(std::make_unique<MeshRenderingData>(&m_Mesh));
    const SharedMeshData* shared = &m_Mesh.GetSharedMeshData();
    EXPECT_EQ(1 + kThreads, shared->GetRefCount());

    std::vector<std::thread> releasers;
    for (int i = 0; i < kThreads; ++i)
        releasers.emplace_back([&snapshots, i] { snapshots[size_t(i)].reset(); });
    const Vector3f moved[] = {{1, 1, 0}, {3, 1, 0}, {3, 5, 0}, {1, 5, 0}};
    ASSERT_TRUE(m_Mesh.SetVertices(moved, 4)); // copies while the others release
    for (std::thread& releaser : releasers)
        releaser.join();
    EXPECT_EQ(1, m_Mesh.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(1, m_Mesh.GetBuffers().GetRefCount());
    EXPECT_EQ(3.0f, PositionOf(m_Mesh.GetSharedMeshData(), 1).x);
}

TEST_F(MeshCopyOnWrite, SkinCachesGiveOneTwoOrFourInfluencesPerVertex)
{
    EXPECT_EQ(nullptr, m_Mesh.GetBoneWeights()) << "no blend indices, no records";
    const BoneWeight skin[4] = {{{0.5f, 0.25f, 0.25f, 0}, {3, 1, 2, 0}},
                                {{1, 0, 0, 0}, {0, 0, 0, 0}},
                                {{0, 0, 0.5f, 0.5f}, {4, 5, 6, 7}}, // no weight on the first two bones
                                {{0.2f, 0.6f, 0.2f, 0}, {9, 8, 7, 0}}};
    m_Mesh.SetBoneWeights(skin, 4);
    SharedMeshData& shared = const_cast<SharedMeshData&>(m_Mesh.GetSharedMeshData());
    const auto* four = static_cast<const BoneWeight*>(shared.GetBoneWeights(4));
    const auto* two = static_cast<const BoneWeight2*>(shared.GetBoneWeights(2));
    const auto* one = static_cast<const uint32_t*>(shared.GetBoneWeights(1));
    ASSERT_NE(nullptr, four);
    ASSERT_NE(nullptr, two);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(nullptr, shared.GetBoneWeights(3));
    const uint32_t firstBones[] = {3, 0, 4, 9};
    const float twoWeights[][2] = {{2.0f / 3.0f, 1.0f / 3.0f}, {1, 0}, {1, 0}, {0.25f, 0.75f}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(skin[v].boneIndex[3], four[v].boneIndex[3]) << v;
        EXPECT_EQ(skin[v].weight[2], four[v].weight[2]) << v;
        EXPECT_EQ(firstBones[v], one[v]) << v;
        EXPECT_FLOAT_EQ(twoWeights[v][0], two[v].weight[0]) << v;
        EXPECT_FLOAT_EQ(twoWeights[v][1], two[v].weight[1]) << v;
        EXPECT_EQ(skin[v].boneIndex[1], two[v].boneIndex[1]) << v;
    }

    m_Mesh.SetBoneWeights(nullptr, 0);
    EXPECT_EQ(nullptr, const_cast<SharedMeshData&>(m_Mesh.GetSharedMeshData()).GetBoneWeights(1)) << "no skin, no records";
}

TEST_F(MeshCopyOnWrite, TheLargestBoneIndexIsCachedAndANegativeOneStaysInvalid)
{
    EXPECT_TRUE(m_Mesh.GetMaxBoneIndex(1)) << "no skin: largest index 0";
    BoneWeight skin[4] = {};
    skin[2].boneIndex[1] = 6;
    m_Mesh.SetBoneWeights(skin, 4);
    EXPECT_FALSE(m_Mesh.GetMaxBoneIndex(6));
    EXPECT_TRUE(m_Mesh.GetMaxBoneIndex(7));

    skin[3].boneIndex[0] = -1;
    m_Mesh.SetBoneWeights(skin, 4);
    EXPECT_FALSE(m_Mesh.GetMaxBoneIndex(100));
    EXPECT_FALSE(m_Mesh.GetMaxBoneIndex(1000)) << "the invalid answer is cached";
}
} // namespace
