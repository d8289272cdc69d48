// The draw submission helpers on the recording device with switchable capabilities: what each
// asks of the device, what it refuses with which message, and the frame statistics it keeps.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
constexpr uint32_t kInstancingBit = 1u << 11;
constexpr uint32_t kIndirectArgumentsBit = 1u << 14;

// The recorder keeping the sheets handed over shared, and able to fail buffer creation.
class DrawRecorder : public GfxDeviceRecorder
{
public:
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        shared.push_back(&sheet);
        GfxDeviceRecorder::SetShaderPropertiesShared(sheet);
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override { return failBuffers ? nullptr : GfxDeviceRecorder::CreateBuffer(desc); }
    std::vector<const ShaderPropertySheet*> shared;
    bool failBuffers = false;
};

class DrawUtil : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Saved = {caps.shaderCaps, caps.hasNativeQuads, caps.has32BitIndexBuffers};
        caps.shaderCaps |= kInstancingBit | kIndirectArgumentsBit;
        caps.hasNativeQuads = false;
        caps.has32BitIndexBuffers = true;
        SetGfxDevice(&m_Device);
        m_Device.ClearLines();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = m_Saved.shaderCaps;
        caps.hasNativeQuads = m_Saved.nativeQuads;
        caps.has32BitIndexBuffers = m_Saved.indices32;
    }
    // The calls of the named operations, as the recorder printed them.
    std::vector<std::string> LinesOf(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.GetLines())
            if (line.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(line);
        return out;
    }
    const GfxDeviceStats::Counters& Counters() { return m_Device.GetFrameStats().counters; }

    struct SavedCaps
    {
        uint32_t shaderCaps;
        bool nativeQuads;
        bool indices32;
    } m_Saved{};
    DrawRecorder m_Device;
};

TEST_F(DrawUtil, ProceduralTrianglesDrawDirectlyAndCountVerticesTimesInstances)
{
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    EXPECT_EQ((std::vector<std::string>{"DrawNullGeometry(0, 3, 2)"}), LinesOf("DrawNullGeometry"));
    EXPECT_EQ(1u, Counters().drawCalls);
    EXPECT_EQ(1u, Counters().batches);
    EXPECT_EQ(6u, Counters().vertices);
    EXPECT_EQ(6u, Counters().primitives);
    EXPECT_EQ(6u, Counters().primitivesSecond);
}

TEST_F(DrawUtil, ProceduralQuadsWithoutNativeQuadsDrawWholeQuadsThroughTheQuadIndexBuffer)
{
    struct Case
    {
        int32_t vertices;
        bool indices32;
        const char* expectedLine; // null: nothing drawn
        const char* expectedError; // null: nothing logged
    };
    const Case cases[] = {
        {3, true, nullptr, nullptr},
        {7, true, "(0, B1, 6, 1, 0)", nullptr},
        {4 * 16384, false, "(0, B1, 98304, 1, 0)", nullptr},
        {4 * 16385, false, nullptr, "Too much quads for DrawProcedural (platform does not support 32bits index buffer)"},
        {0, true, nullptr, nullptr},
        {-8, true, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        GetGraphicsCaps().has32BitIndexBuffers = c.indices32;
        m_Device.ClearLines();
        LogCollector log(LogCollector::kQuietConsole);
        DrawProcedural(kPrimitiveQuads, c.vertices, 1);
        const std::vector<std::string> draws = LinesOf("DrawIndexedNullGeometry");
        EXPECT_EQ(0u, LinesOf("DrawNullGeometry").size());
        if (c.expectedLine != nullptr)
            EXPECT_EQ((std::vector<std::string>{std::string("DrawIndexedNullGeometry") + c.expectedLine}), draws);
        else
            EXPECT_TRUE(draws.empty());
        EXPECT_EQ(c.expectedError != nullptr ? std::vector<std::string>{c.expectedError} : std::vector<std::string>{}, log.Messages());
    }
    // Without the quad index buffer nothing is drawn.
    DrawRecorder failing;
    failing.failBuffers = true;
    SetGfxDevice(&failing);
    LogCollector log(LogCollector::kQuietConsole);
    DrawProcedural(kPrimitiveQuads, 8, 1);
    EXPECT_EQ((std::vector<std::string>{"Unable to create ProceduralQuad Index Buffer"}), log.Messages());
    EXPECT_EQ(0u, failing.CountCalls("DrawIndexedNullGeometry"));
    EXPECT_EQ(0u, failing.GetFrameStats().counters.drawCalls);
    SetGfxDevice(&m_Device);
}

TEST_F(DrawUtil, ProceduralQuadsGoDirectlyWithNativeQuadsOrTessellation)
{
    GetGraphicsCaps().hasNativeQuads = true;
    DrawProcedural(kPrimitiveQuads, 7, 1);
    GetGraphicsCaps().hasNativeQuads = false;
    m_Device.shaderActive = true; // every stage answers active, hull and domain among them
    DrawProcedural(kPrimitiveQuads, 8, 1);
    EXPECT_EQ((std::vector<std::string>{"DrawNullGeometry(2, 7, 1)", "DrawNullGeometry(2, 8, 1)"}), LinesOf("DrawNullGeometry"));
    EXPECT_EQ(15u, Counters().vertices);
}

TEST_F(DrawUtil, InstancedProceduralDrawsNeedInstancingButOneInstanceDoesNot)
{
    GetGraphicsCaps().shaderCaps &= ~kInstancingBit;
    LogCollector log(LogCollector::kQuietConsole);
    DrawProcedural(kPrimitiveTriangles, 3, 1);
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    EXPECT_EQ((std::vector<std::string>{"DrawNullGeometry(0, 3, 1)"}), LinesOf("DrawNullGeometry"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Can't do instanced Graphics.DrawProcedural", log.Entries()[0].message);
    EXPECT_EQ(LogTypeError, log.Entries()[0].type);
    EXPECT_EQ("", log.Entries()[0].file);
    EXPECT_EQ(1u, Counters().drawCalls);
}

TEST_F(DrawUtil, ProceduralIndirectRefusesInOrderAndCountsOneOfEachWhenDrawn)
{
    struct Case
    {
        uint32_t shaderCaps;
        bool nativeQuads;
        GfxPrimitiveType topology;
        ComputeBufferID buffer;
        const char* error;
    };
    const Case cases[] = {
        {kIndirectArgumentsBit, false, kPrimitiveQuads, 0, "Can't do indirect Graphics.DrawProcedural"},
        {kInstancingBit, false, kPrimitiveQuads, 0, "Can't do indirect Graphics.DrawProcedural"},
        {kInstancingBit | kIndirectArgumentsBit, false, kPrimitiveQuads, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {kInstancingBit | kIndirectArgumentsBit, false, kPrimitiveQuads, 5, "DrawProceduralIndirect can't draw quads if platform does not support quad topology"},
        {kInstancingBit | kIndirectArgumentsBit, true, kPrimitiveQuads, 5, nullptr},
        {kInstancingBit | kIndirectArgumentsBit, false, kPrimitiveTriangles, 5, nullptr},
    };
    uint32_t drawn = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error != nullptr ? c.error : "drawn");
        GetGraphicsCaps().shaderCaps = c.shaderCaps;
        GetGraphicsCaps().hasNativeQuads = c.nativeQuads;
        m_Device.ClearLines();
        LogCollector log(LogCollector::kQuietConsole);
        DrawProceduralIndirect(c.topology, c.buffer, 16);
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, log.Messages());
        EXPECT_EQ(c.error != nullptr ? 0u : 1u, LinesOf("DrawNullGeometryIndirect").size());
        drawn += c.error != nullptr ? 0 : 1;
        EXPECT_EQ(drawn, Counters().drawCalls);
        EXPECT_EQ(drawn, Counters().batches);
        EXPECT_EQ(drawn, Counters().vertices);
        EXPECT_EQ(drawn, Counters().primitives);
        EXPECT_EQ(drawn, Counters().primitivesSecond);
    }
    EXPECT_EQ(0u, Counters().instancedDrawCalls);
}

// A mesh of two triangle submeshes over four vertices.
void MakeTwoSubMeshMesh(Mesh& mesh)
{
    const Vector3f vertices[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    ASSERT_TRUE(mesh.SetVertices(vertices, 4));
    mesh.SetSubMeshCount(2, false);
    const int32_t first[3] = {0, 1, 2};
    const int32_t second[3] = {0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kPrimitiveTriangles, 0, 0));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, 0, 0));
}

TEST_F(DrawUtil, ImmediateMeshDrawsEverySubMeshInOrderUnderTheMatrixAndRestoresTheWorldMatrix)
{
    Mesh mesh;
    MakeTwoSubMeshMesh(mesh);
    Matrix4x4f previous = Matrix4x4f::identity;
    previous.SetTranslate(Vector3f(7, 0, 0));
    m_Device.SetWorldMatrix(previous);
    Matrix4x4f world = Matrix4x4f::identity;
    world.SetTranslate(Vector3f(1, 2, 3));
    m_Device.ClearLines();
    m_Device.draws.clear();

    DrawMeshImmediate(ChannelBit(kShaderChannelVertex), mesh, -1, world, 4);
    ASSERT_EQ(2u, m_Device.draws.size());
    EXPECT_EQ(mesh.GetSubMeshDrawRange(0, false).firstIndexByte, m_Device.draws[0].ranges[0].firstIndexByte);
    EXPECT_EQ(6u, m_Device.draws[1].ranges[0].firstIndexByte);
    EXPECT_EQ(3u, m_Device.draws[1].ranges[0].indexCount);
    EXPECT_EQ(2u, m_Device.draws[0].indexStride);
    const std::vector<std::string> worldCalls = LinesOf("SetWorldMatrixAndType");
    ASSERT_EQ(1u, worldCalls.size());
    EXPECT_NE(std::string::npos, worldCalls[0].find(", 4)"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(previous.GetPtr()[i], m_Device.GetWorldMatrix().GetPtr()[i]);

    // One submesh, clamped to the last; the default form uses transform type 1.
    m_Device.draws.clear();
    m_Device.ClearLines();
    DrawMeshImmediateDefault(ChannelBit(kShaderChannelVertex), mesh, 9, world);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].firstIndexByte);
    ASSERT_EQ(1u, LinesOf("SetWorldMatrixAndType").size());
    EXPECT_NE(std::string::npos, LinesOf("SetWorldMatrixAndType")[0].find(", 1)"));
}

TEST_F(DrawUtil, MeshNodesDrawTheirSubsetWithItsPropertiesAndCleanUpTheirSnapshot)
{
    Mesh mesh;
    MakeTwoSubMeshMesh(mesh);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1, 0, 0, 1));
    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_initialized(1);
    RenderNode& node = queue.GetNodes()[0];
    alignas(MeshRenderingData) unsigned char storage[sizeof(MeshRenderingData)];
    mesh.CreateMesh(); // a renderer uploads before it takes its snapshot
    node.rendererKindData = new (storage) MeshRenderingData(&mesh);
    node.customProperties = &sheet;
    node.customPropertiesFlags = 0;
    m_Device.draws.clear();
    m_Device.ClearLines();

    MeshRenderNodeDraw(queue.GetNodes().data(), 0, ChannelBit(kShaderChannelVertex), 1);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].firstIndexByte);
    EXPECT_EQ(kPrimitiveTriangles, m_Device.draws[0].ranges[0].topology);
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{&sheet}), m_Device.shared);

    MeshRenderNodeCleanup(queue, 0);
    EXPECT_EQ(nullptr, node.rendererKindData);
    node.customProperties = nullptr;
    queue.GetNodes().clear();
}

TEST_F(DrawUtil, PerMaterialPropertiesAreIndexedFromTheFirstStaticBatchSubMesh)
{
    ShaderPropertySheet sheets[2];
    sheets[0].SetVector(FastPropertyName("_Tint"), Vector4f(1, 0, 0, 1));
    sheets[1].SetVector(FastPropertyName("_Tint"), Vector4f(0, 1, 0, 1));
    ShaderPropertySheet* blocks[2] = {&sheets[0], &sheets[1]};
    RenderNodeQueue queue(MemLabelIdentifier::TempAlloc);
    queue.GetNodes().resize_initialized(1);
    RenderNode& node = queue.GetNodes()[0];
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    RenderNode::SetCustomPropertyBlocks(blocks, 2, buffer, node);
    node.rendererData.staticBatchFirstSubMesh = 3;
    ASSERT_EQ(2, RenderNode::GetPerMaterialPropertyCount(node));
    struct Case
    {
        int32_t subset;
        const ShaderPropertySheet* expected;
    };
    const Case cases[] = {{3, &sheets[0]}, {4, &sheets[1]}, {2, nullptr}, {5, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subset);
        m_Device.shared.clear();
        RenderNode::ApplyCustomProperties(node, c.subset, m_Device);
        EXPECT_EQ(c.expected != nullptr ? std::vector<const ShaderPropertySheet*>{c.expected} : std::vector<const ShaderPropertySheet*>{}, m_Device.shared);
    }
}

struct LineNodes
{
    explicit LineNodes(int32_t count, int32_t byteOffset, bool withLightingData) : data(size_t(count)), nodes(size_t(count)), items(size_t(count))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            data[size_t(i)].vertexByteOffset = byteOffset + i * 1000;
            data[size_t(i)].vertexCount = 4 + i;
            data[size_t(i)].withLightingData = withLightingData;
            nodes[size_t(i)].rendererKindData = &data[size_t(i)];
            nodes[size_t(i)].customProperties = nullptr;
            nodes[size_t(i)].customPropertiesFlags = 0;
            items[size_t(i)] = RenderNodeRunItem{i, 0};
        }
    }
    std::vector<LineRenderNodeData> data;
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeRunItem> items;
};

TEST_F(DrawUtil, LineNodesDrawOneStripFromTheirFirstWholeVertexUnderTheIdentity)
{
    struct Case
    {
        int32_t byteOffset;
        bool withLightingData;
        uint32_t firstVertex;
        uint32_t stride;
    };
    const Case cases[] = {{100, false, 5, 24}, {104, true, 2, 52}, {0, false, 0, 24}, {48, false, 2, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.byteOffset);
        LineNodes lines(1, c.byteOffset, c.withLightingData);
        m_Device.draws.clear();
        m_Device.ClearLines();
        LineRenderNodeDraw(lines.nodes.data(), 0, ChannelBit(kShaderChannelVertex), 0);
        ASSERT_EQ(1u, m_Device.draws.size());
        const DrawBuffersRange& range = m_Device.draws[0].ranges.at(0);
        EXPECT_EQ(kPrimitiveTriangleStrip, range.topology);
        EXPECT_EQ(c.firstVertex, range.firstVertex);
        EXPECT_EQ(4u, range.vertexCount);
        EXPECT_EQ(0u, range.indexCount);
        EXPECT_EQ(0u, range.baseVertex);
        EXPECT_EQ(nullptr, m_Device.draws[0].indexBuffer);
        EXPECT_EQ(c.stride, m_Device.draws[0].streams.at(0).stride);
        const std::vector<std::string> world = LinesOf("SetWorldMatrixAndType");
        ASSERT_EQ(1u, world.size());
        EXPECT_NE(std::string::npos, world[0].find(", 0)"));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Matrix4x4f::identity.GetPtr()[i], m_Device.GetWorldMatrix().GetPtr()[i]);
    }
    // A node without data draws nothing.
    RenderNode empty{};
    m_Device.draws.clear();
    LineRenderNodeDraw(&empty, 0, ChannelBit(kShaderChannelVertex), 0);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(DrawUtil, BatchedLineNodesAreOneDrawWithARangePerNodeAndBigBatchesUseOneTemporaryArray)
{
    m_Device.SetRecording(false);
    uint64_t allocations[2] = {};
    const int32_t counts[2] = {3, 70};
    for (int k = 0; k < 2; ++k)
    {
        LineNodes lines(counts[k], 100, false);
        m_Device.draws.clear();
        m_Device.SetRecording(true);
        m_Device.ClearLines();
        LineRenderNodeDrawBatched(lines.nodes.data(), lines.items.data(), counts[k], ChannelBit(kShaderChannelVertex), true);
        EXPECT_EQ(1u, LinesOf("DrawBuffersFromGeometryJob").size());
        ASSERT_EQ(1u, m_Device.draws.size());
        ASSERT_EQ(size_t(counts[k]), m_Device.draws[0].ranges.size());
        for (int32_t i = 0; i < counts[k]; ++i)
        {
            EXPECT_EQ(uint32_t((100 + i * 1000 + 23) / 24), m_Device.draws[0].ranges[size_t(i)].firstVertex);
            EXPECT_EQ(uint32_t(4 + i), m_Device.draws[0].ranges[size_t(i)].vertexCount);
        }
        // The same draw again, counting what the helper itself asks of the memory manager.
        m_Device.SetRecording(false);
        const uint64_t before = MemoryManager::GetThreadAllocationRequestCount();
        LineRenderNodeDrawBatched(lines.nodes.data(), lines.items.data(), counts[k], ChannelBit(kShaderChannelVertex), true);
        allocations[k] = MemoryManager::GetThreadAllocationRequestCount() - before;
    }
    EXPECT_EQ(allocations[0] + 1, allocations[1]);
}
} // namespace
