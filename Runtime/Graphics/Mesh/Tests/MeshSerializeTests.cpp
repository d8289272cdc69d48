// The mesh's stored form: its declared tree, compressed and plain writing, and the tolerant
// reading of older versions and of the other byte order from bytes laid out here by hand.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/StoredMeshLayouts.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;

namespace
{
// A quad of two triangles with a colour per vertex.
void MakeStoredQuad(Mesh& mesh)
{
    const Vector3f vertices[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetVertices(vertices, 4));
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    mesh.RecalculateBounds();
}

// Reads back only what a stored mesh holds for its geometry, by name.
struct StoredGeometry
{
    dynamic_array<uint8_t> indexBuffer{MemLabelIdentifier::TempAlloc};
    VertexData vertexData;
    CompressedMesh compressed;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Transfer(vertexData, "m_VertexData");
        transfer.Transfer(compressed, "m_CompressedMesh");
    }
};

void ReadGeometry(Mesh& mesh, uint32_t flags, StoredGeometry& geometry)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(mesh, tree);
    const Bytes bytes = Write(mesh, flags);
    ReadTolerant(tree, bytes, geometry);
}

Vector3f StoredPositionOf(const Mesh& mesh, uint32_t vertex)
{
    Vector3f p;
    uint32_t stride = 0;
    std::memcpy(&p, mesh.GetVertexData().GetChannelDataPointer(kShaderChannelVertex, vertex, stride), sizeof(p));
    return p;
}

using storedmesh::MeshVersion5;
using storedmesh::MeshVersion8;

// The fields of the current version around the index buffer and the baked collision bytes.
struct MeshIndicesOnly
{
    basic_string name;
    dynamic_array<SubMesh> subMeshes{MemLabelIdentifier::TempAlloc};
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer{MemLabelIdentifier::TempAlloc};
    dynamic_array<uint8_t> baked{MemLabelIdentifier::TempAlloc};
    float metric0 = 0;
    float metric1 = 0;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(9);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(baked, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(metric0, "m_MeshMetrics[0]");
        transfer.Transfer(metric1, "m_MeshMetrics[1]");
    }
};

template<class T>
void BuildStoredMeshTree(TypeTree& tree)
{
    T value;
    BuildTree(value, tree);
}

// A submesh record as files hold it: six 32-bit values, then the bounds' centre and extent.
ByteLayout& PutSubMesh(ByteLayout& layout, uint32_t firstByte, uint32_t indexCount, uint32_t vertexCount)
{
    layout.Put<uint32_t>(firstByte).Put<uint32_t>(indexCount).Put<int32_t>(0).Put<uint32_t>(0).Put<uint32_t>(0).Put<uint32_t>(vertexCount);
    for (int i = 0; i < 6; ++i)
        layout.Put<float>(0);
    return layout;
}

uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
} // namespace

TEST(MeshSerialize, DeclaredTree)
{
    Mesh mesh;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(mesh, tree);
    EXPECT_EQ(9, tree.Root().GetNode().m_Version);
    EXPECT_EQ("m_Name m_SubMeshes m_Shapes m_BindPose m_BoneNameHashes m_RootBoneNameHash m_MeshCompression m_IsReadable m_KeepVertices "
              "m_KeepIndices m_IndexFormat m_IndexBuffer m_VertexData m_CompressedMesh m_LocalAABB m_MeshUsageFlags m_BakedConvexCollisionMesh "
              "m_BakedTriangleCollisionMesh m_MeshMetrics[0] m_MeshMetrics[1] m_StreamData",
        ChildNames(tree.Root()));
    const TypeTreeIterator subMesh = FindChild(FindChild(FindChild(tree.Root(), "m_SubMeshes"), "Array"), "data");
    ASSERT_FALSE(subMesh.IsNull());
    EXPECT_STREQ("SubMesh", subMesh.Type());
    EXPECT_EQ(2, subMesh.GetNode().m_Version);
    EXPECT_EQ(48, subMesh.GetNode().m_ByteSize);
    EXPECT_EQ(1u, FindChild(tree.Root(), "m_IndexFormat").GetNode().m_MetaFlag & 1u);
    EXPECT_EQ(0u, FindChild(tree.Root(), "m_MeshMetrics[0]").GetNode().m_MetaFlag & 1u);
}

TEST(MeshSerialize, CompressedMeshStoresOnlyTheRecordAndReadsBackWithinTheQuantisation)
{
    Mesh mesh;
    MakeStoredQuad(mesh);
    mesh.SetMeshCompression(2);
    StoredGeometry stored;
    ReadGeometry(mesh, kNoTransferFlags, stored);
    EXPECT_TRUE(stored.indexBuffer.empty());
    EXPECT_EQ(0u, stored.vertexData.GetVertexCount());
    EXPECT_EQ(12u, stored.compressed.m_Vertices.m_NumItems);
    EXPECT_EQ(6u, stored.compressed.m_Triangles.m_NumItems);

    const Bytes bytes = Write(mesh);
    Mesh read;
    ReadLayout(bytes, read);
    ASSERT_EQ(4u, read.GetVertexCount());
    // Positions span 2 units over the level's bits: half a step at most.
    const float step = 2.0f / float((1 << GetMeshCompressionSettings(2).positions) - 1);
    for (uint32_t v = 0; v < 4; ++v)
    {
        const Vector3f a = StoredPositionOf(mesh, v);
        const Vector3f b = StoredPositionOf(read, v);
        EXPECT_NEAR(a.x, b.x, step * 0.5f + 1e-6f) << v;
        EXPECT_NEAR(a.y, b.y, step * 0.5f + 1e-6f) << v;
    }
    std::vector<int32_t> indices;
    read.GetIndices(indices, 0, false);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), indices);
}

TEST(MeshSerialize, ObjectCopiesStoreACompressedMeshPlainly)
{
    Mesh mesh;
    MakeStoredQuad(mesh);
    mesh.SetMeshCompression(2);
    StoredGeometry stored;
    ReadGeometry(mesh, kTransferObjectCopy, stored);
    EXPECT_EQ(12u, stored.indexBuffer.size());
    EXPECT_EQ(4u, stored.vertexData.GetVertexCount());
    EXPECT_EQ(0u, stored.compressed.m_Vertices.m_NumItems);

    Mesh read;
    ReadLayout(Write(mesh, kTransferObjectCopy), read, kTransferObjectCopy);
    ASSERT_EQ(4u, read.GetVertexCount());
    EXPECT_EQ(1.0f, StoredPositionOf(read, 2).x) << "exact: nothing was quantised";
}

TEST(MeshSerialize, Version5SeparateArraysFillTheirOwnLength)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildStoredMeshTree<MeshVersion5>(tree);
    ByteLayout layout;
    layout.PutString("old");
    layout.Put<int32_t>(1);
    PutSubMesh(layout, 0, 3, 4);
    layout.Put<int32_t>(6).Put<uint16_t>(0).Put<uint16_t>(1).Put<uint16_t>(2).Pad(2);
    layout.Put<int32_t>(4);
    for (float x : {0.f, 1.f, 2.f, 3.f})
        layout.Put<float>(x).Put<float>(10).Put<float>(20);
    layout.Put<int32_t>(3);
    for (float u : {0.25f, 0.5f, 0.75f})
        layout.Put<float>(u).Put<float>(1);
    for (int empty = 0; empty < 4; ++empty)
        layout.Put<int32_t>(0); // no second uv, tangents, normals or colours
    Mesh mesh;
    ReadTolerant(tree, layout.Bytes(), mesh);
    ASSERT_EQ(4u, mesh.GetVertexCount());
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(3.0f, StoredPositionOf(mesh, 3).x);
    EXPECT_EQ(20.0f, StoredPositionOf(mesh, 3).z);
    uint32_t stride = 0;
    float uv[2];
    std::memcpy(uv, mesh.GetVertexData().GetChannelDataPointer(kShaderChannelTexCoord0, 2, stride), sizeof(uv));
    EXPECT_EQ(0.75f, uv[0]);
    std::memcpy(uv, mesh.GetVertexData().GetChannelDataPointer(kShaderChannelTexCoord0, 3, stride), sizeof(uv));
    EXPECT_EQ(0.0f, uv[0]) << "the fourth coordinate keeps the channel's initial value";
    EXPECT_EQ(0.0f, uv[1]);
    EXPECT_EQ(1.0f, mesh.GetMeshMetric(0)) << "metrics absent from the data stay 1";
    EXPECT_EQ(1.0f, mesh.GetMeshMetric(1));
}

TEST(MeshSerialize, Version8SkinBecomesTheBlendChannelsOnlyWhenItFitsTheVertices)
{
    for (const uint32_t skinCount : {3u, 2u})
    {
        SCOPED_TRACE(skinCount);
        Mesh source;
        const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        ASSERT_TRUE(source.SetVertices(vertices, 3));
        MeshVersion8 old;
        old.vertexData.CopyWithChannels(source.GetVertexData(), source.GetVertexData().GetChannelMask());
        for (uint32_t i = 0; i < skinCount; ++i)
        {
            BoneWeights4 w;
            w.weight[0] = 1;
            w.boneIndex[0] = int32_t(i);
            old.skin.push_back(w);
        }
        TypeTree tree(MemLabelIdentifier::TypeTree);
        BuildTree(old, tree);
        const Bytes bytes = Write(old);
        LogCollector log(LogCollector::kQuietConsole);
        Mesh mesh;
        ReadTolerant(tree, bytes, mesh);
        ASSERT_EQ(3u, mesh.GetVertexCount());
        if (skinCount == 3)
        {
            EXPECT_TRUE(mesh.HasChannel(kShaderChannelBlendWeights));
            EXPECT_TRUE(mesh.HasChannel(kShaderChannelBlendIndices));
            ASSERT_NE(nullptr, mesh.GetBoneWeights());
            EXPECT_EQ(2, mesh.GetBoneWeights()[2].boneIndex[0]);
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_FALSE(mesh.HasChannel(kShaderChannelBlendIndices));
            EXPECT_EQ(1, log.Count(Mesh::kSkinSizeMessage));
        }
    }
}

TEST(MeshSerialize, OtherByteOrderSwapsIndicesAndDropsBakedCollisionBytes)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildStoredMeshTree<MeshIndicesOnly>(tree);
    // Big-endian: every 32-bit value reversed; the indices 1 and 2 as 16-bit big-endian words.
    ByteLayout layout;
    layout.Put<uint32_t>(Swap32(0));
    layout.Put<uint32_t>(Swap32(1));
    layout.Put<uint32_t>(Swap32(0)).Put<uint32_t>(Swap32(2));
    for (int i = 0; i < 10; ++i)
        layout.Put<uint32_t>(0);
    layout.Put<uint32_t>(Swap32(0));
    layout.Put<uint32_t>(Swap32(4)).Put<uint8_t>(0x00).Put<uint8_t>(0x01).Put<uint8_t>(0x00).Put<uint8_t>(0x02);
    layout.Put<uint32_t>(Swap32(5)).Put<uint8_t>(1).Put<uint8_t>(2).Put<uint8_t>(3).Put<uint8_t>(4).Put<uint8_t>(5).Pad(3);
    float half = 0.5f, quarter = 0.25f;
    uint32_t bits;
    std::memcpy(&bits, &half, 4);
    layout.Put<uint32_t>(Swap32(bits));
    std::memcpy(&bits, &quarter, 4);
    layout.Put<uint32_t>(Swap32(bits));
    Mesh mesh;
    LogCollector log(LogCollector::kQuietConsole);
    ReadTolerant(tree, layout.Bytes(), mesh, kTransferSwapEndianess);
    std::vector<int32_t> indices;
    mesh.GetIndices(indices, 0, false);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), indices) << "the stored 0x0100 reads 1";
    EXPECT_EQ(0.5f, mesh.GetMeshMetric(0)) << "the fields after the baked bytes are read in place";
    EXPECT_EQ(0.25f, mesh.GetMeshMetric(1));
    EXPECT_TRUE(log.Messages().empty());
}

TEST(MeshSerialize, SubMeshBeyondTheIndexBufferIsClampedWithAnError)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildStoredMeshTree<MeshIndicesOnly>(tree);
    ByteLayout layout;
    layout.PutString("torn");
    layout.Put<int32_t>(2);
    PutSubMesh(layout, 0, 3, 3);
    PutSubMesh(layout, 4, 1000, 3);
    layout.Put<int32_t>(0);
    layout.Put<int32_t>(6).Put<uint16_t>(0).Put<uint16_t>(1).Put<uint16_t>(2).Pad(2);
    layout.Put<int32_t>(0).Put<float>(1).Put<float>(1);
    Mesh mesh;
    LogCollector log(LogCollector::kQuietConsole);
    ReadTolerant(tree, layout.Bytes(), mesh);
    ASSERT_EQ(2u, mesh.GetSubMeshCount());
    EXPECT_EQ(3u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(4u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(1u, mesh.GetSubMesh(1).indexCount);
    EXPECT_EQ((std::vector<std::string>{"Mesh 'torn': submesh 1 is out of bounds of the index buffer"}), log.Messages());
}
