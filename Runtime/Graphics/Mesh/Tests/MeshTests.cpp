// The mesh asset's editing operations with their refusals and bounds, and its upload to device
// buffers as a recorder sees it (descriptors, bytes, triangle-list copies, draw ranges).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshAsyncUpload.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
const std::vector<Vector3f> kSquare = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}};

void MakeSquare(Mesh& mesh)
{
    mesh.SetVertices(kSquare.data(), uint32_t(kSquare.size()));
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
}

std::vector<int32_t> IndicesOf(const Mesh& mesh, uint32_t submesh, bool applyBaseVertex = false)
{
    std::vector<int32_t> out;
    mesh.GetIndices(out, submesh, applyBaseVertex);
    return out;
}

void ExpectVector(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}
} // namespace

TEST(MeshEditing, NewPositionCountRecalculatesBoundsTheSameCountKeepsThem)
{
    Mesh mesh;
    MakeSquare(mesh);
    ExpectVector(Vector3f(1, 2, 0), mesh.GetLocalAABB().m_Center);
    ExpectVector(Vector3f(1, 2, 0), mesh.GetLocalAABB().m_Extent);
    ExpectVector(Vector3f(1, 2, 0), mesh.GetSubMesh(0).localAABB.m_Center);

    const std::vector<Vector3f> moved = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}};
    ASSERT_TRUE(mesh.SetVertices(moved.data(), 4));
    ExpectVector(Vector3f(1, 2, 0), mesh.GetLocalAABB().m_Center);

    const std::vector<Vector3f> more = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {-2, 0, 6}};
    ASSERT_TRUE(mesh.SetVertices(more.data(), 5));
    ExpectVector(Vector3f(3, 4, 3), mesh.GetLocalAABB().m_Center);
    ExpectVector(Vector3f(5, 4, 3), mesh.GetLocalAABB().m_Extent);
}

TEST(MeshEditing, RefusalsLogAndChangeNothing)
{
    Mesh mesh;
    MakeSquare(mesh);
    const std::vector<Vector3f> three = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const uint32_t eight[8] = {0, 1, 2, 0, 2, 3, 0, 1};
    const uint32_t outside[3] = {0, 1, 4};
    struct Case
    {
        const char* what;
        bool (*run)(Mesh&, const std::vector<Vector3f>&, const uint32_t*, const uint32_t*);
        const char* message;
    };
    const Case cases[] = {
        {"fewer positions than the indices need", [](Mesh& m, const std::vector<Vector3f>& v, const uint32_t*, const uint32_t*) { return m.SetVertices(v.data(), 3); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."},
        {"normals one short", [](Mesh& m, const std::vector<Vector3f>& v, const uint32_t*, const uint32_t*) { return m.SetNormals(v.data(), 3); },
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
        {"eight triangle indices", [](Mesh& m, const std::vector<Vector3f>&, const uint32_t* e, const uint32_t*) { return m.SetIndices(e, 8, 0, kPrimitiveTriangles, 0, 0); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"no such submesh", [](Mesh& m, const std::vector<Vector3f>&, const uint32_t* e, const uint32_t*) { return m.SetIndices(e, 3, 1, kPrimitiveTriangles, 0, 0); },
         "Failed setting triangles. Submesh index is out of bounds."},
        {"null indices", [](Mesh& m, const std::vector<Vector3f>&, const uint32_t*, const uint32_t*) { return m.SetIndices(nullptr, 3, 0, kPrimitiveTriangles, 0, 0); },
         "failed setting triangles. triangles is NULL"},
        {"an index past the vertices", [](Mesh& m, const std::vector<Vector3f>&, const uint32_t*, const uint32_t* o) { return m.SetIndices(o, 3, 0, kPrimitiveTriangles, 0, 0); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(c.run(mesh, three, eight, outside));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(4u, mesh.GetVertexCount());
        EXPECT_FALSE(mesh.HasChannel(kShaderChannelNormal));
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), IndicesOf(mesh, 0));
    }
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(mesh.SetIndices(eight, 8, 0, kPrimitiveQuads, 0, 0)) << "quads take any count";
    EXPECT_TRUE(log.Messages().empty());
}

TEST(MeshEditing, ChannelSettersTakeOneElementPerVertexAndIgnoreBadUvSets)
{
    Mesh mesh;
    MakeSquare(mesh);
    mesh.SetName("Quad");
    const float uvs[12] = {0, 0, 1, 0, 1, 1, 0, 1, 9, 9, 9, 9};
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(mesh.SetUv(8, uvs, 2, 4));
    EXPECT_FALSE(mesh.SetUv(0, uvs, 5, 4));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(ChannelBit(kShaderChannelVertex), mesh.GetVertexData().GetChannelMask());

    ASSERT_TRUE(mesh.SetUv(1, uvs, 3, 4));
    const VertexChannelInfo& uv2 = mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0 + 1);
    EXPECT_EQ(3, uv2.dimension & 0xF);
    uint32_t stride = 0;
    float third[3];
    std::memcpy(third, mesh.GetVertexData().GetChannelDataPointer(kShaderChannelTexCoord0 + 1, 2, stride), sizeof(third));
    EXPECT_EQ((std::vector<float>{0, 1, 9}), std::vector<float>(third, third + 3)); // elements 6-8

    const ColorRGBA32 colours[3] = {};
    EXPECT_FALSE(mesh.SetColors32(colours, 3));
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelColor));
    EXPECT_FLOAT_EQ(1.0f, mesh.GetMeshMetric(2));
    EXPECT_EQ((std::vector<std::string>{"Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                                        "Invalid uvSetIndex 2 for GetMeshMetric on Quad"}),
              log.Messages());
    ASSERT_TRUE(mesh.SetUv(1, nullptr, 3, 0));
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelTexCoord0 + 1));
}

TEST(MeshEditing, SubmeshRegionsShiftAndIndicesNarrowToTheIndexFormat)
{
    Mesh mesh;
    MakeSquare(mesh);
    mesh.SetSubMeshCount(3, false);
    const uint32_t second[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, 0, 1));
    EXPECT_EQ(12u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(18u, mesh.GetSubMesh(2).firstByte);
    EXPECT_EQ(0u, mesh.GetSubMesh(1).firstVertex); // without the base vertex
    EXPECT_EQ(3u, mesh.GetSubMesh(1).vertexCount);

    const uint32_t grown[9] = {0, 1, 2, 0, 2, 3, 3, 2, 1};
    ASSERT_TRUE(mesh.SetIndices(grown, 9, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_EQ(18u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(24u, mesh.GetSubMesh(2).firstByte);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), IndicesOf(mesh, 1));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), IndicesOf(mesh, 1, true));

    const uint32_t wide[3] = {0x10002, 0x20001, 3};
    ASSERT_TRUE(mesh.SetIndices(wide, 3, 2, kPrimitiveTriangles, Mesh::kIndicesNoRangeCheck, 0));
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3}), IndicesOf(mesh, 2));

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(IndicesOf(mesh, 3).empty());
    EXPECT_EQ(std::vector<std::string>{"Failed getting indices. Submesh index is out of bounds."}, log.Messages());
    mesh.SetSubMeshCount(1, false);
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(18u, mesh.GetIndexBuffer().size());
}

TEST(MeshEditing, ClearKeepsTheLayoutOnlyWhenAsked)
{
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "keep layout" : "drop layout");
        Mesh mesh;
        MakeSquare(mesh);
        ASSERT_TRUE(mesh.SetNormals(kSquare.data(), 4));
        mesh.SetSubMeshCount(2, false);
        mesh.Clear(keep);
        EXPECT_EQ(0u, mesh.GetVertexCount());
        EXPECT_EQ(1u, mesh.GetSubMeshCount());
        EXPECT_TRUE(mesh.GetIndexBuffer().empty());
        EXPECT_EQ(keep, mesh.HasChannel(kShaderChannelNormal));
        EXPECT_EQ(keep, mesh.HasChannel(kShaderChannelVertex));
        EXPECT_EQ(Mesh::kVerticesChanged | Mesh::kIndicesChanged, mesh.GetChangeFlags() & 3);
    }
}

namespace
{
class MeshUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, InitializeGfxDevice());
        m_Device = GfxDeviceRecorderScope::Device();
        ASSERT_NE(nullptr, m_Device);
    }
    void TearDown() override
    {
        m_Mesh.reset();
        DestroyGfxDevice();
    }
    std::vector<uint16_t> IndexBytes() const
    {
        const GfxRecorderBuffer* buffer = static_cast<const GfxRecorderBuffer*>(m_Mesh->GetBuffers().GetIndexBuffer());
        std::vector<uint16_t> values(buffer != nullptr ? buffer->bytes.size() / 2 : 0);
        if (!values.empty())
            std::memcpy(values.data(), buffer->bytes.data(), values.size() * 2);
        return values;
    }

    GfxDeviceRecorderScope m_Scope;
    GfxDeviceRecorder* m_Device = nullptr;
    std::unique_ptr<Mesh> m_Mesh = std::make_unique<Mesh>();
};
} // namespace

TEST_F(MeshUpload, StreamsAndIndicesReachTheDeviceAndDrawTheirSubmesh)
{
    MakeSquare(*m_Mesh);
    m_Mesh->SetName("Square");
    m_Device->ClearLines();
    m_Mesh->CreateMesh();
    EXPECT_EQ(2u, m_Device->CountCalls("CreateBuffer"));
    EXPECT_EQ(0, m_Mesh->GetChangeFlags() & 3);
    const MeshBuffers& buffers = m_Mesh->GetBuffers();
    ASSERT_NE(nullptr, buffers.GetVertexStream(0).buffer);
    EXPECT_EQ(nullptr, buffers.GetVertexStream(1).buffer);
    EXPECT_EQ(12u, buffers.GetVertexStream(0).stride);
    const auto* positions = static_cast<const GfxRecorderBuffer*>(buffers.GetVertexStream(0).buffer);
    ASSERT_EQ(48u, positions->bytes.size());
    EXPECT_EQ(0, std::memcmp(positions->bytes.data(), kSquare.data(), 48));
    EXPECT_EQ(GfxBufferDesc::kGfxBufferTargetIndex, buffers.GetIndexBuffer()->GetDesc().target);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), IndexBytes());

    MeshDrawBindings bindings;
    DrawBuffersRange range;
    ASSERT_TRUE(m_Mesh->SetupMeshDrawForSubMesh(bindings, range, *m_Device, ChannelBit(kShaderChannelVertex), 5)) << "past the last draws the last";
    EXPECT_EQ(buffers.GetIndexBuffer(), bindings.indexBuffer);
    EXPECT_EQ(2u, bindings.indexStride);
    EXPECT_EQ(1u, bindings.streams.count);
    EXPECT_EQ(kPrimitiveTriangles, range.topology);
    EXPECT_EQ(6u, range.indexCount);
    EXPECT_EQ(4u, range.vertexCount);
}

TEST_F(MeshUpload, QuadsAndStripsGetTriangleListCopies)
{
    std::vector<Vector3f> vertices(12, Vector3f(0, 0, 0));
    m_Mesh->SetVertices(vertices.data(), 12);
    m_Mesh->SetSubMeshCount(2, false);
    const uint32_t quads[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint32_t strip[6] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(m_Mesh->SetIndices(quads, 10, 0, kPrimitiveQuads, 0, 0));
    ASSERT_TRUE(m_Mesh->SetIndices(strip, 6, 1, kPrimitiveTriangleStrip, 0, 0));
    m_Mesh->CreateMesh();

    const SubMesh& quad = m_Mesh->GetSubMesh(0);
    const SubMesh& stripped = m_Mesh->GetSubMesh(1);
    EXPECT_EQ(32u, quad.triangulatedFirstByte); // behind the 16 source indices
    EXPECT_EQ(12u, quad.triangulatedIndexCount);
    EXPECT_EQ(56u, stripped.triangulatedFirstByte);
    EXPECT_EQ(6u, stripped.triangulatedIndexCount);
    const std::vector<uint16_t> uploaded = IndexBytes();
    ASSERT_EQ(34u, uploaded.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(uploaded.begin() + 16, uploaded.begin() + 28));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 2, 4}), std::vector<uint16_t>(uploaded.begin() + 28, uploaded.end()));

    // Quads always draw their copy; strips draw as strips unless asked.
    const DrawBuffersRange quadRange = m_Mesh->GetSubMeshDrawRange(0, false);
    EXPECT_EQ(kPrimitiveTriangles, quadRange.topology);
    EXPECT_EQ(32u, quadRange.firstIndexByte);
    EXPECT_EQ(12u, quadRange.indexCount);
    const DrawBuffersRange asStrip = m_Mesh->GetSubMeshDrawRange(1, false);
    EXPECT_EQ(kPrimitiveTriangleStrip, asStrip.topology);
    EXPECT_EQ(20u, asStrip.firstIndexByte);
    EXPECT_EQ(6u, asStrip.indexCount);
    const DrawBuffersRange asTriangles = m_Mesh->GetSubMeshDrawRange(1, true);
    EXPECT_EQ(kPrimitiveTriangles, asTriangles.topology);
    EXPECT_EQ(56u, asTriangles.firstIndexByte);
}

TEST_F(MeshUpload, DynamicBuffersAreRefilledStaticOnesMadeAgain)
{
    for (bool dynamic : {true, false})
    {
        SCOPED_TRACE(dynamic ? "dynamic" : "static");
        m_Mesh = std::make_unique<Mesh>();
        m_Mesh->SetUsageHints(dynamic, false);
        MakeSquare(*m_Mesh);
        m_Mesh->CreateMesh();
        const GfxBuffer* first = m_Mesh->GetBuffers().GetVertexStream(0).buffer;
        const std::vector<Vector3f> moved = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
        m_Mesh->SetVertices(moved.data(), 4);
        m_Device->ClearLines();
        m_Mesh->CreateMesh();
        EXPECT_EQ(dynamic ? 0u : 1u, m_Device->CountCalls("CreateBuffer"));
        EXPECT_EQ(dynamic ? 0u : 1u, m_Device->CountCalls("DeleteBuffer"));
        EXPECT_EQ(dynamic ? 1u : 0u, m_Device->CountCalls("UpdateBufferDiscard"));
        if (dynamic)
            EXPECT_EQ(first, m_Mesh->GetBuffers().GetVertexStream(0).buffer);
        const auto* positions = static_cast<const GfxRecorderBuffer*>(m_Mesh->GetBuffers().GetVertexStream(0).buffer);
        EXPECT_EQ(0, std::memcmp(positions->bytes.data(), moved.data(), 48));
    }
}

TEST_F(MeshUpload, AbnormalBoundsClearTheMeshAndUploadNothing)
{
    MakeSquare(*m_Mesh);
    m_Mesh->SetName("Bad");
    m_Mesh->SetLocalAABB(AABB(Vector3f(INFINITY, 0, 0), Vector3f(1, 1, 1)));
    m_Device->ClearLines();
    LogCollector log(LogCollector::kQuietConsole);
    m_Mesh->CreateMesh();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].find("Mesh 'Bad': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
                                         "exporting.\nMesh bounds min=(inf, -1.00, -1.00), max=(inf, 1.00, 1.00)."))
        << log.Messages()[0];
    EXPECT_EQ(0u, m_Device->CountCalls("CreateBuffer"));
    EXPECT_EQ(0u, m_Mesh->GetVertexCount());
    EXPECT_EQ(1u, m_Mesh->GetSubMeshCount());
    ExpectVector(Vector3f(0, 0, 0), m_Mesh->GetLocalAABB().m_Center);
    MeshDrawBindings bindings;
    EXPECT_FALSE(m_Mesh->GetMeshBuffers(bindings, *m_Device, ChannelBit(kShaderChannelVertex)));
    m_Mesh->CreateMesh();
    EXPECT_EQ(1u, log.Messages().size()) << "the cleared mesh uploads quietly";
}

TEST_F(MeshUpload, ALayoutWithoutItsBytesIsNotUploaded)
{
    VertexData& vertices = m_Mesh->GetVertexData();
    vertices.InitSingleChannel(1000, kShaderChannelVertex, kVertexFormatFloat, 3); // a count, no block
    m_Device->ClearLines();
    LogCollector log(LogCollector::kQuietConsole);
    m_Mesh->CreateMesh();
    EXPECT_EQ(std::vector<std::string>{"Mesh '': its vertex data is shorter than its 1000 vertices need; nothing is uploaded."}, log.Messages());
    EXPECT_EQ(0u, m_Device->CountCalls("CreateBuffer"));
    MeshDrawBindings bindings;
    EXPECT_FALSE(m_Mesh->GetMeshBuffers(bindings, *m_Device, ChannelBit(kShaderChannelVertex)));
}

TEST_F(MeshUpload, PostLoadUploadsAndDropsTheCpuCopiesOfUnreadableMeshesAsAsked)
{
    const BoneWeight skin[4] = {};
    const struct
    {
        bool readable, skinned, keepVertices, keepIndices;
        bool verticesStay, indicesStay;
    } cases[] = {
        {true, false, false, false, true, true},
        {false, true, false, false, true, true},
        {false, false, true, true, true, true},
        {false, false, true, false, true, false},
        {false, false, false, true, false, true},
        {false, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "readable " << c.readable << " skinned " << c.skinned << " keep " << c.keepVertices << c.keepIndices);
        m_Mesh = std::make_unique<Mesh>();
        MakeSquare(*m_Mesh);
        if (c.skinned)
            m_Mesh->SetBoneWeights(skin, 4);
        m_Mesh->SetIsReadable(c.readable);
        m_Mesh->SetKeepVertices(c.keepVertices);
        m_Mesh->SetKeepIndices(c.keepIndices);
        m_Device->ClearLines();
        m_Mesh->PostLoad(0);
        EXPECT_EQ(c.skinned ? 3u : 2u, m_Device->CountCalls("CreateBuffer"));
        EXPECT_EQ(0, m_Mesh->GetChangeFlags() & 3);
        EXPECT_EQ(c.verticesStay, m_Mesh->GetVertexData().GetDataPtr() != nullptr);
        EXPECT_EQ(c.indicesStay ? 12u : 0u, m_Mesh->GetIndexBuffer().size());
        // What was dropped lives on in the device buffers: the mesh still draws.
        EXPECT_EQ(4u, m_Mesh->GetVertexCount());
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(m_Mesh->SetupMeshDrawForSubMesh(bindings, range, *m_Device, ChannelBit(kShaderChannelVertex), 0));
        EXPECT_NE(nullptr, bindings.indexBuffer);
        EXPECT_EQ(6u, range.indexCount);
        m_Device->ClearLines();
        EXPECT_TRUE(m_Mesh->SetupBuffers(bindings, *m_Device, ChannelBit(kShaderChannelVertex)));
        EXPECT_EQ(0u, m_Device->CountCalls("CreateBuffer"));
    }
}

TEST_F(MeshUpload, PostLoadConvertsFormatsTheDeviceCannotRead)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t saved[kVertexFormatCount];
    std::copy(std::begin(caps.vertexFormatDimensions), std::end(caps.vertexFormatDimensions), saved);
    MakeSquare(*m_Mesh);
    const float uv[8] = {0.5f, 0.25f, 1, 0, -2, 0.75f, 0, 1};
    ASSERT_TRUE(m_Mesh->SetUv(0, uv, 2, 4));
    VertexChannelFormats halves = GetVertexChannelFormats(m_Mesh->GetVertexData());
    halves.Set(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    m_Mesh->ResizeVertices(4, m_Mesh->GetVertexData().GetChannelMask(), &halves);
    ASSERT_EQ(kVertexFormatFloat16, m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).format);

    caps.vertexFormatDimensions[kVertexFormatFloat16] = 0;
    m_Mesh->PostLoad(0);
    std::copy(saved, saved + kVertexFormatCount, caps.vertexFormatDimensions);
    const VertexChannelInfo& converted = m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0);
    EXPECT_EQ(kVertexFormatFloat, converted.format);
    EXPECT_EQ(2, converted.dimension & 0xF);
    const MeshBuffers& buffers = m_Mesh->GetBuffers();
    ASSERT_NE(nullptr, buffers.GetVertexStream(0).buffer);
    const uint32_t stride = buffers.GetVertexStream(0).stride;
    EXPECT_EQ(20u, stride);
    const auto* uploaded = static_cast<const GfxRecorderBuffer*>(buffers.GetVertexStream(0).buffer);
    ASSERT_EQ(80u, uploaded->bytes.size());
    for (uint32_t v = 0; v < 4; ++v)
    {
        float value[2];
        std::memcpy(value, uploaded->bytes.data() + v * stride + converted.offset, sizeof(value));
        EXPECT_EQ(uv[2 * v], value[0]);
        EXPECT_EQ(uv[2 * v + 1], value[1]);
    }
}

namespace
{
// Reads of streamed meshes wait here until the test runs them from the file.
std::vector<AsyncReadCommand*>& HeldMeshStreamReads()
{
    static std::vector<AsyncReadCommand*> s_Reads;
    return s_Reads;
}

void HoldMeshStreamRead(AsyncReadCommand* command)
{
    HeldMeshStreamReads().push_back(command);
}

class MeshStreamReadScope
{
public:
    MeshStreamReadScope()
    {
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        HeldMeshStreamReads().clear();
        GetAsyncUploadManager().SetReadFunction(&HoldMeshStreamRead);
    }
    ~MeshStreamReadScope()
    {
        GetAsyncUploadManager().SetReadFunction(nullptr);
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
    }
    // Lets the manager start its reads, then runs them.
    static void Run(GfxDevice& device)
    {
        AsyncUploadBufferSettings settings;
        GetAsyncUploadManager().ProcessUploads(device, 0, settings);
        while (!HeldMeshStreamReads().empty())
        {
            AsyncReadCommand* read = HeldMeshStreamReads().front();
            HeldMeshStreamReads().erase(HeldMeshStreamReads().begin());
            AsyncReadRequestSync(read);
        }
    }

private:
    bool m_MadeReadManager = false;
};

constexpr uint32_t kMeshStreamLeadingBytes = 16;

void AppendMeshStreamBytes(std::vector<uint8_t>& bytes, const void* value, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(value);
    bytes.insert(bytes.end(), begin, begin + size);
}

// 16 bytes of 0xEE, then the square's four vertices as the file stores them: position float x 3,
// texture coordinate 0 half x 2 (0.5 0.25, 1 0, -2 0.75, 0 1).
std::vector<uint8_t> StreamedSquareFileBytes()
{
    const uint16_t halves[8] = {0x3800, 0x3400, 0x3C00, 0x0000, 0xC000, 0x3A00, 0x0000, 0x3C00};
    std::vector<uint8_t> bytes(kMeshStreamLeadingBytes, 0xEE);
    for (uint32_t v = 0; v < 4; ++v)
    {
        AppendMeshStreamBytes(bytes, &kSquare[v], 12);
        AppendMeshStreamBytes(bytes, &halves[2 * v], 4);
    }
    return bytes;
}

void WriteMeshStreamFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    AsyncReadForceCloseFile(path.c_str());
}

// The square with half-float texture coordinates, laid out as a loaded streamed mesh is: the
// layout and the vertex count without the bytes, the indices in the mesh.
void MakeStreamedSquare(Mesh& mesh, const std::string& path, uint32_t offset, uint32_t size)
{
    MakeSquare(mesh);
    const float uv[8] = {0.5f, 0.25f, 1, 0, -2, 0.75f, 0, 1};
    ASSERT_TRUE(mesh.SetUv(0, uv, 2, 4));
    VertexChannelFormats halves = GetVertexChannelFormats(mesh.GetVertexData());
    halves.Set(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    mesh.ResizeVertices(4, mesh.GetVertexData().GetChannelMask(), &halves);
    ASSERT_EQ(16u, mesh.GetVertexData().GetStream(0).stride);
    ASSERT_EQ(12, mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).offset);
    mesh.GetVertexData().FreeData();
    mesh.SetName("Streamed");
    mesh.SetIsReadable(false);
    StreamingInfo info;
    info.path.assign(path.c_str());
    info.offset = offset;
    info.size = size;
    mesh.SetStreamData(info);
}
} // namespace

TEST_F(MeshUpload, AStreamedLoadConvertsOnAJobAndTheMeshAdoptsTheUploadedBuffers)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/mesh.resS";
    WriteMeshStreamFile(path, StreamedSquareFileBytes());
    MeshStreamReadScope reads;
    GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t saved[kVertexFormatCount];
    std::copy(std::begin(caps.vertexFormatDimensions), std::end(caps.vertexFormatDimensions), saved);
    const int32_t records = MeshAsyncUploadPool::GetAllocatedCount();
    for (const bool halvesReadable : {false, true})
    {
        SCOPED_TRACE(halvesReadable ? "half floats readable" : "half floats converted");
        caps.vertexFormatDimensions[kVertexFormatFloat16] = halvesReadable ? saved[kVertexFormatFloat16] : 0;
        m_Mesh = std::make_unique<Mesh>();
        MakeStreamedSquare(*m_Mesh, path, kMeshStreamLeadingBytes, 64);
        m_Mesh->PostLoadThreaded();
        const AsyncUploadFence command = m_Mesh->GetAsyncUploadCommand();
        ASSERT_TRUE(command.IsValid());
        EXPECT_EQ(halvesReadable ? 16u : 20u, m_Mesh->GetVertexData().GetStream(0).stride) << "the mesh takes the device layout";
        m_Device->ClearLines();
        MeshStreamReadScope::Run(*m_Device);
        m_Mesh->PostLoad(0);
        EXPECT_TRUE(GetAsyncUploadManager().IsFinished(command));
        EXPECT_FALSE(m_Mesh->GetAsyncUploadCommand().IsValid());
        EXPECT_EQ(2u, m_Device->CountCalls("CreateBuffer"));
        EXPECT_EQ(0, m_Mesh->GetChangeFlags() & 3);
        EXPECT_EQ(0u, m_Mesh->GetIndexBuffer().size()) << "an unreadable mesh drops its CPU indices";
        EXPECT_EQ(nullptr, m_Mesh->GetVertexData().GetDataPtr());

        const MeshBuffers& buffers = m_Mesh->GetBuffers();
        ASSERT_NE(nullptr, buffers.GetVertexStream(0).buffer);
        const auto* vertices = static_cast<const GfxRecorderBuffer*>(buffers.GetVertexStream(0).buffer);
        const std::vector<uint8_t> file = StreamedSquareFileBytes();
        if (halvesReadable)
        {
            EXPECT_EQ(16u, buffers.GetVertexStream(0).stride);
            EXPECT_EQ(std::vector<uint8_t>(file.begin() + kMeshStreamLeadingBytes, file.end()), vertices->bytes);
        }
        else
        {
            EXPECT_EQ(20u, buffers.GetVertexStream(0).stride);
            const float uv[8] = {0.5f, 0.25f, 1, 0, -2, 0.75f, 0, 1};
            std::vector<uint8_t> expected;
            for (uint32_t v = 0; v < 4; ++v)
            {
                AppendMeshStreamBytes(expected, &kSquare[v], 12);
                AppendMeshStreamBytes(expected, &uv[2 * v], 8);
            }
            EXPECT_EQ(expected, vertices->bytes);
        }
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), IndexBytes());
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(m_Mesh->SetupMeshDrawForSubMesh(bindings, range, *m_Device, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), 0));
        EXPECT_EQ(buffers.GetIndexBuffer(), bindings.indexBuffer);
        EXPECT_EQ(6u, range.indexCount);
    }
    std::copy(saved, saved + kVertexFormatCount, caps.vertexFormatDimensions);
    EXPECT_EQ(records, MeshAsyncUploadPool::GetAllocatedCount()) << "the records went back to the pool";
}

// Ten positions (v, 2v, 0) streamed from the file (16 leading bytes, then 120 bytes of floats by
// hand); submesh 0 is quads of 10 indices (0 to 9), submesh 1 the strip (0, 1, 2, 2, 3, 4). The
// uploaded index buffer holds the 16 source indices, then the quads' triangles (0, 1, 2), (0, 2,
// 3), (4, 5, 6), (4, 6, 7) (indices 8 and 9 make no quad), then the strip's (0, 1, 2) and, j = 3
// odd, (3, 2, 4); j = 1 and 2 repeat an index.
TEST_F(MeshUpload, AStreamedLoadUploadsTriangleListsOfQuadsAndStrips)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/mesh.resS";
    std::vector<uint8_t> file(kMeshStreamLeadingBytes, 0xEE);
    for (uint32_t v = 0; v < 10; ++v)
    {
        const float position[3] = {float(v), float(2 * v), 0};
        AppendMeshStreamBytes(file, position, sizeof(position));
    }
    WriteMeshStreamFile(path, file);
    MeshStreamReadScope reads;
    for (const bool readable : {false, true})
    {
        SCOPED_TRACE(readable ? "readable" : "not readable");
        m_Mesh = std::make_unique<Mesh>();
        std::vector<Vector3f> positions(10, Vector3f(0, 0, 0));
        ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 10));
        m_Mesh->SetSubMeshCount(2, false);
        const uint32_t quads[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        const uint32_t strip[6] = {0, 1, 2, 2, 3, 4};
        ASSERT_TRUE(m_Mesh->SetIndices(quads, 10, 0, kPrimitiveQuads, 0, 0));
        ASSERT_TRUE(m_Mesh->SetIndices(strip, 6, 1, kPrimitiveTriangleStrip, 0, 0));
        m_Mesh->GetVertexData().FreeData();
        m_Mesh->SetIsReadable(readable);
        StreamingInfo info;
        info.path.assign(path.c_str());
        info.offset = kMeshStreamLeadingBytes;
        info.size = 120;
        m_Mesh->SetStreamData(info);

        m_Mesh->PostLoadThreaded();
        ASSERT_TRUE(m_Mesh->GetAsyncUploadCommand().IsValid());
        MeshStreamReadScope::Run(*m_Device);
        m_Mesh->PostLoad(0);
        EXPECT_EQ(readable ? 32u : 0u, m_Mesh->GetIndexBuffer().size());

        const auto* vertices = static_cast<const GfxRecorderBuffer*>(m_Mesh->GetBuffers().GetVertexStream(0).buffer);
        ASSERT_NE(nullptr, vertices);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + kMeshStreamLeadingBytes, file.end()), vertices->bytes);
        const std::vector<uint16_t> uploaded = IndexBytes();
        ASSERT_EQ(34u, uploaded.size());
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 2, 3, 4}), std::vector<uint16_t>(uploaded.begin(), uploaded.begin() + 16));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(uploaded.begin() + 16, uploaded.begin() + 28));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 2, 4}), std::vector<uint16_t>(uploaded.begin() + 28, uploaded.end()));

        MeshDrawBindings bindings;
        DrawBuffersRange range;
        ASSERT_TRUE(m_Mesh->SetupMeshDrawForSubMesh(bindings, range, *m_Device, ChannelBit(kShaderChannelVertex), 0));
        EXPECT_EQ(kPrimitiveTriangles, range.topology);
        EXPECT_EQ(32u, range.firstIndexByte);
        EXPECT_EQ(12u, range.indexCount);
        const DrawBuffersRange asTriangles = m_Mesh->GetSubMeshDrawRange(1, true);
        EXPECT_EQ(kPrimitiveTriangles, asTriangles.topology);
        EXPECT_EQ(56u, asTriangles.firstIndexByte);
        EXPECT_EQ(6u, asTriangles.indexCount);
    }
}

TEST_F(MeshUpload, AFailedStreamedLoadLogsWithTheInstanceIDAndLeavesTheMeshWithoutBuffers)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/mesh.resS";
    WriteMeshStreamFile(path, StreamedSquareFileBytes());
    MeshStreamReadScope reads;
    MakeStreamedSquare(*m_Mesh, path, kMeshStreamLeadingBytes, 64);
    m_Mesh->SetInstanceID(4242);
    m_Mesh->PostLoadThreaded();
    ASSERT_TRUE(m_Mesh->GetAsyncUploadCommand().IsValid());
    // The file shrinks before the read.
    std::vector<uint8_t> shortened = StreamedSquareFileBytes();
    shortened.resize(kMeshStreamLeadingBytes + 10);
    WriteMeshStreamFile(path, shortened);
    m_Device->ClearLines();
    LogCollector log(LogCollector::kQuietConsole);
    MeshStreamReadScope::Run(*m_Device);
    m_Mesh->PostLoad(0);
    ASSERT_EQ(std::vector<std::string>{"Failed loading async data for mesh"}, log.Messages());
    EXPECT_EQ(std::vector<int32_t>{4242}, log.InstanceIDs());
    EXPECT_EQ(0u, m_Device->CountCalls("CreateBuffer"));
    EXPECT_EQ(nullptr, m_Mesh->GetBuffers().GetVertexStream(0).buffer);
    EXPECT_EQ(nullptr, m_Mesh->GetBuffers().GetIndexBuffer());
    EXPECT_EQ(3, m_Mesh->GetChangeFlags() & 3) << "the change flags stay";
    EXPECT_EQ(12u, m_Mesh->GetIndexBuffer().size());
    EXPECT_FALSE(m_Mesh->GetAsyncUploadCommand().IsValid());
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    EXPECT_FALSE(m_Mesh->SetupMeshDrawForSubMesh(bindings, range, *m_Device, ChannelBit(kShaderChannelVertex), 0));
}

TEST_F(MeshUpload, StreamedRegionsThatDoNotFitAreRefusedBeforeAnythingIsRead)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/mesh.resS";
    WriteMeshStreamFile(path, StreamedSquareFileBytes());
    MeshStreamReadScope reads;
    const struct
    {
        uint32_t offset;
        uint32_t size;
        const char* message;
    } cases[] = {
        {kMeshStreamLeadingBytes + 1, 64, "Mesh 'Streamed': its streamed data (64 bytes at offset 17 of '%s', a file of 80 bytes) does not hold the 64 bytes its 4 vertices take"},
        {kMeshStreamLeadingBytes, 60, "Mesh 'Streamed': its streamed data (60 bytes at offset 16 of '%s', a file of 80 bytes) does not hold the 64 bytes its 4 vertices take"},
        {0xFFFFFFF0u, 64, "Mesh 'Streamed': its streamed data (64 bytes at offset 4294967280 of '%s', a file of 80 bytes) does not hold the 64 bytes its 4 vertices take"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Mesh = std::make_unique<Mesh>();
        MakeStreamedSquare(*m_Mesh, path, c.offset, c.size);
        m_Mesh->SetInstanceID(77);
        LogCollector log(LogCollector::kQuietConsole);
        m_Mesh->PostLoadThreaded();
        EXPECT_FALSE(m_Mesh->GetAsyncUploadCommand().IsValid());
        EXPECT_TRUE(HeldMeshStreamReads().empty());
        m_Mesh->PostLoad(0);
        char expected[512];
        snprintf(expected, sizeof(expected), c.message, path.c_str());
        EXPECT_EQ((std::vector<std::string>{expected, "Failed loading async data for mesh"}), log.Messages());
        EXPECT_EQ(77, log.InstanceIDs().back());
        EXPECT_EQ(nullptr, m_Mesh->GetBuffers().GetVertexStream(0).buffer);
    }
}
