// Instanced batches over a recording device: how runs of instances become draws and batches
// (the base instance each draw is told, how often the geometry is set up), the records an
// instance takes for a layout, and the per-instance values the fill writes into the uploaded
// constant buffers.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
struct RecordedInstancedDraw
{
    uint32_t instanceCount;
    uint32_t baseInstance;
    float baseInstanceID;
};

// Keeps the draws with the base-instance value in force, and every uploaded buffer.
class InstancedRecorder : public GfxDeviceRecorder
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        const int index = properties.FindFloatProperty(GetBaseInstanceIDPropertyName());
        if (index >= 0)
            baseInstanceID = properties.GetFloat(index);
        GfxDeviceRecorder::SetShaderPropertiesCopied(properties);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration) override
    {
        draws.push_back({ranges[0].instanceCount, ranges[0].baseInstance, baseInstanceID});
        GfxDeviceRecorder::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    }
    void UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back(std::vector<uint8_t>(bytes, bytes + size));
        GfxDeviceRecorder::UpdateConstantBuffer(bufferID, data, size);
    }

    float baseInstanceID = -1;
    std::vector<RecordedInstancedDraw> draws;
    std::vector<std::vector<uint8_t>> uploads;
};

GfxDevice* CreateInstancedRecorder()
{
    return KESTU_NEW(InstancedRecorder, MemLabelIdentifier::GfxDevice);
}

// The geometry set-ups asked for, by node kind value; kind values in s_Refused fail.
std::vector<int32_t> s_Prepared;
int32_t s_Refused = -1;

bool PrepareTestGeometry(const void* customData, uint32_t, uint32_t, MeshDrawBindings&, DrawBuffersRange& range, uint32_t&)
{
    const int32_t kind = *static_cast<const int32_t*>(customData);
    s_Prepared.push_back(kind);
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    return kind != s_Refused;
}

bool PrepareAnyGeometry(const void*, uint32_t, uint32_t, MeshDrawBindings&, DrawBuffersRange& range, uint32_t&)
{
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    return true;
}

class InstancedBatchesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        m_SavedCaps = GetInstancingCaps();
        InstancingCaps caps;
        caps.flags = kInstancingSupported;
        caps.maxConstantBufferBytes = 65536;
        SetInstancingCaps(caps);
        SetGfxDeviceFactoryForTesting(kGfxRendererNull, &CreateInstancedRecorder);
        BootConfig::GetBootConfig().Set("force-gfx-direct", "1");
        InitializeGfxDevice();
        s_Prepared.clear();
        s_Refused = -1;
    }
    void TearDown() override
    {
        m_Queue.Clear(false);
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererNull, nullptr);
        BootConfig::GetBootConfig().Set("force-gfx-direct", "0");
        SetInstancingCaps(m_SavedCaps);
    }
    static InstancedRecorder& Device() { return *static_cast<InstancedRecorder*>(GetGfxDevice()); }

    // A layout of one buffer whose per-instance struct holds the object-to-world matrix and a
    // colour (80 bytes), limit instances.
    void MakeLayout(int32_t limit)
    {
        GpuProgramConstantBuffer& buffer = m_Vertex.GetConstantBuffers().push_back();
        buffer.name.Init("KestuInstancingTest");
        buffer.size = uint32_t(80 * limit);
        buffer.kind = kConstantBufferInstancing;
        GpuProgramStructParameter& array = buffer.structs.push_back();
        array.name.Init("kestu_Instances");
        array.arraySize = limit;
        array.structSize = 80;
        GpuProgramStructMember& matrix = array.members.push_back();
        matrix.name.Init("kestu_ObjectToWorldArray");
        matrix.offset = 0;
        matrix.valueType = 0;
        matrix.rows = 4;
        matrix.columns = 4;
        GpuProgramStructMember& color = array.members.push_back();
        color.name.Init("_Color");
        color.offset = 64;
        color.valueType = 0;
        color.rows = 1;
        color.columns = 4;
        const GpuProgramParameters* stages[2] = {nullptr, &m_Vertex};
        m_Layout.InitFromProgramStages(stages, 2);
        ASSERT_EQ(limit, m_Layout.GetMaxInstances());
    }
    // One node per geometry letter (its kind value the mesh ID), at x = its position.
    std::vector<InstanceRecord> MakeInstances(const char* geometry)
    {
        const size_t n = std::strlen(geometry);
        m_Queue.GetNodes().resize_initialized(n, RenderNode());
        m_Kinds.assign(geometry, geometry + n);
        std::vector<InstanceRecord> records(n);
        for (size_t i = 0; i < n; ++i)
        {
            RenderNode& node = m_Queue.GetNodes()[i];
            node.rendererKindValue = geometry[i];
            node.rendererKindData = &m_Kinds[i];
            node.rendererData.worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
            records[i].words[0] = uint32_t(i);
        }
        return records;
    }

    // A layout of the sprite rows alone: the flip (float2) at 0 and the renderer colour (float4) at
    // colourOffset of a 32-byte struct; at 8 the two are packed as one group.
    void MakeSpriteLayout(int32_t limit, uint32_t colourOffset)
    {
        GpuProgramConstantBuffer& buffer = m_Vertex.GetConstantBuffers().push_back();
        buffer.name.Init("KestuInstancingTest");
        buffer.size = uint32_t(32 * limit);
        buffer.kind = kConstantBufferInstancing;
        GpuProgramStructParameter& array = buffer.structs.push_back();
        array.name.Init("kestu_Instances");
        array.arraySize = limit;
        array.structSize = 32;
        GpuProgramStructMember& flip = array.members.push_back();
        flip.name.Init("kestu_SpriteFlipArray");
        flip.offset = 0;
        flip.valueType = 0;
        flip.rows = 1;
        flip.columns = 2;
        GpuProgramStructMember& colour = array.members.push_back();
        colour.name.Init("kestu_SpriteRendererColorArray");
        colour.offset = colourOffset;
        colour.valueType = 0;
        colour.rows = 1;
        colour.columns = 4;
        const GpuProgramParameters* stages[2] = {nullptr, &m_Vertex};
        m_Layout.InitFromProgramStages(stages, 2);
        ASSERT_EQ(limit, m_Layout.GetMaxInstances());
    }

    InstancingCaps m_SavedCaps;
    GpuProgramParameters m_Vertex;
    InstancedPropertyLayout m_Layout;
    RenderNodeQueue m_Queue{MemLabelIdentifier::TempAlloc};
    std::vector<int32_t> m_Kinds;
};

// The suite is named after what it tests, which the fixture's own name cannot be.
#define INSTANCED_TEST(name) GTEST_TEST_(InstancedBatches, name, InstancedBatchesTest, ::testing::internal::GetTypeId<InstancedBatchesTest>())

std::string Describe(const std::vector<InstancedDrawRun>& runs)
{
    std::string text;
    for (const InstancedDrawRun& run : runs)
        text += "(" + std::to_string(run.firstInstance) + "," + std::to_string(run.instanceCount) + "," + std::to_string(run.batchOffset) + "," +
                (run.newGeometry ? "new" : "same") + ")";
    return text;
}
} // namespace

INSTANCED_TEST(RecordsPerInstanceFollowTheBuiltins)
{
    const struct
    {
        uint32_t mask;
        uint32_t records, lightProbes, occlusion, lightmaps;
    } cases[] = {
        {0, 1, 1, 1, 1},
        {1u << 14, 1, 1, 1, 1},
        {0x7F0, 8, 1, 8, 8},
        {1u << 4, 8, 1, 8, 8},
        {0x800 | 0x3000, 4, 1, 1, 2},
        {0x7F0 | 0x800 | (1u << 13), 11, 1, 8, 9},
    };
    for (const auto& c : cases)
    {
        const InstanceRecordLayout layout = GetInstanceRecordLayout(c.mask);
        EXPECT_EQ(c.records, layout.recordsPerInstance) << std::hex << c.mask;
        EXPECT_EQ(c.lightProbes, layout.lightProbeOffset) << std::hex << c.mask;
        EXPECT_EQ(c.occlusion, layout.occlusionOffset) << std::hex << c.mask;
        EXPECT_EQ(c.lightmaps, layout.lightmapOffset) << std::hex << c.mask;
    }
}

INSTANCED_TEST(RunsEndAtAGeometryChangeOrAFullBatch)
{
    const struct
    {
        const char* geometry;
        const char* runs;
        std::vector<float> baseIDs;
        std::vector<uint32_t> counts;
        std::vector<int32_t> prepared;
        size_t uploads;
    } cases[] = {
        {"AAAAAA", "(0,4,0,new)(4,2,0,same)", {0.5f, 0.5f}, {4, 2}, {'A'}, 2},
        {"AABBB", "(0,2,0,new)(2,2,2,new)(4,1,0,same)", {0.5f, 2.5f, 0.5f}, {2, 2, 1}, {'A', 'B'}, 2},
        {"A", "(0,1,0,new)", {0.5f}, {1}, {'A'}, 1},
    };
    MakeLayout(4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.geometry);
        const std::vector<InstanceRecord> records = MakeInstances(c.geometry);
        dynamic_array<InstancedDrawRun> runs(MemLabelIdentifier::TempAlloc);
        SplitInstancedRuns(m_Queue, records.data(), 1, uint32_t(records.size()), 4, runs);
        std::vector<InstancedDrawRun> list(runs.begin(), runs.end());
        EXPECT_EQ(c.runs, Describe(list));

        Device().draws.clear();
        Device().uploads.clear();
        s_Prepared.clear();
        RenderInstancedBatches(m_Layout, m_Queue, records.data(), uint32_t(records.size()), 1, &PrepareTestGeometry);
        m_Queue.SyncFences();
        ASSERT_EQ(c.baseIDs.size(), Device().draws.size());
        for (size_t i = 0; i < c.baseIDs.size(); ++i)
        {
            EXPECT_EQ(c.baseIDs[i], Device().draws[i].baseInstanceID) << i;
            EXPECT_EQ(c.counts[i], Device().draws[i].instanceCount) << i;
        }
        EXPECT_EQ(c.prepared, s_Prepared);
        EXPECT_EQ(c.uploads, Device().uploads.size());
    }
}

INSTANCED_TEST(ARefusedGeometrySkipsItsRunsButTheirBatchesAreStillUploaded)
{
    MakeLayout(4);
    const std::vector<InstanceRecord> records = MakeInstances("AAAAAABB");
    s_Refused = 'A';
    RenderInstancedBatches(m_Layout, m_Queue, records.data(), uint32_t(records.size()), 1, &PrepareTestGeometry);
    m_Queue.SyncFences();
    EXPECT_EQ((std::vector<int32_t>{'A', 'B'}), s_Prepared) << "the refusal holds for the following run of the same geometry";
    ASSERT_EQ(1u, Device().draws.size());
    EXPECT_EQ(2u, Device().draws[0].instanceCount);
    EXPECT_EQ(2.5f, Device().draws[0].baseInstanceID);
    EXPECT_EQ(2u, Device().uploads.size());
}

INSTANCED_TEST(TheFillWritesEachInstancesMatrixAndItsBlocksValueElseTheMaterials)
{
    MakeLayout(4);
    const std::vector<InstanceRecord> records = MakeInstances("AAA");
    // Instance 1 has a block with its own colour; the others take the material's.
    ShaderPropertySheet* block = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::TempAlloc);
    block->SetVector(FastPropertyName("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1));
    m_Queue.GetNodes()[1].customProperties = block;
    m_Queue.GetNodes()[1].customPropertiesFlags = 0x10;
    SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
    material->properties.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    m_Layout.SetMaterial(material);
    RenderInstancedBatches(m_Layout, m_Queue, records.data(), uint32_t(records.size()), 1, &PrepareTestGeometry);
    m_Queue.SyncFences();
    m_Queue.GetNodes()[1].customProperties = nullptr;
    KESTU_DELETE(block, MemLabelIdentifier::TempAlloc);
    material->Release();
    ASSERT_EQ(1u, Device().uploads.size());
    const std::vector<uint8_t>& bytes = Device().uploads[0];
    ASSERT_EQ(size_t(4 * 80), bytes.size()) << "the whole buffer the program binds: four instances of 80 bytes";
    for (size_t b = 3 * 80; b < bytes.size(); ++b)
        ASSERT_EQ(0, bytes[b]) << "past the three instances, byte " << b;
    for (uint32_t i = 0; i < 3; ++i)
    {
        float values[20];
        std::memcpy(values, bytes.data() + i * 80, sizeof(values));
        EXPECT_EQ(float(i), values[12]) << "the translation of instance " << i;
        EXPECT_EQ(1.0f, values[15]);
        const Vector4f expected = i == 1 ? Vector4f(0.25f, 0.5f, 0.75f, 1) : Vector4f(1, 0, 0, 1);
        EXPECT_EQ(expected.x, values[16]) << i;
        EXPECT_EQ(expected.y, values[17]) << i;
        EXPECT_EQ(expected.z, values[18]) << i;
    }
}

INSTANCED_TEST(ASheetsMatrixArraySaysHowManyInstancesTheMeshIsDrawnWith)
{
    MakeLayout(500);
    Mesh mesh;
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetVertices(vertices, 3));
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0));
    mesh.CreateMesh(); // a renderer uploads before it takes its snapshot
    MeshRenderingData data(&mesh);

    ShaderPropertySheet none(MemLabelIdentifier::TempAlloc);
    none.SetVector(FastPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    DrawMeshInstancedFromSheet(m_Layout, none, InstancedDrawProbeValues(), data, 0, 1);
    EXPECT_TRUE(Device().draws.empty()) << "no matrix array, no instances";

    std::vector<Matrix4x4f> matrices(1023);
    std::vector<Vector4f> colors(700);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = Vector4f(float(i), 0, 0, 1);
    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.SetArrayProperty(FastPropertyName("kestu_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(), 1023);
    sheet.SetArrayProperty(FastPropertyName("_Color"), kShaderPropertyVector, colors.data(), 700);
    SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
    material->properties.SetVector(FastPropertyName("_Color"), Vector4f(-1, 0, 0, 1));
    m_Layout.SetMaterial(material);
    DrawMeshInstancedFromSheet(m_Layout, sheet, InstancedDrawProbeValues(), data, 0, 1);
    material->Release();
    ASSERT_EQ(3u, Device().draws.size());
    EXPECT_EQ(500u, Device().draws[0].instanceCount);
    EXPECT_EQ(500u, Device().draws[1].instanceCount);
    EXPECT_EQ(23u, Device().draws[2].instanceCount);
    EXPECT_EQ(0.0f, Device().draws[2].baseInstanceID) << "every batch is uploaded from the start of the buffers";
    ASSERT_EQ(3u, Device().uploads.size());
    // Batch 2 holds elements 500 to 999: its instance 199 is element 699 (the last colour), its
    // instance 200 element 700 (past the colours: the material's).
    float values[20];
    std::memcpy(values, Device().uploads[1].data() + 199 * 80, sizeof(values));
    EXPECT_EQ(699.0f, values[12]);
    EXPECT_EQ(699.0f, values[16]);
    std::memcpy(values, Device().uploads[1].data() + 200 * 80, sizeof(values));
    EXPECT_EQ(700.0f, values[12]);
    EXPECT_EQ(-1.0f, values[16]);
}

// Sprite nodes give each instance its own flips (as 1 - 2 flip) and renderer colour, whether the
// two rows are written apart or packed as one group; a batch led by a node of another kind
// writes neither (the values are left undefined) and says so once per row, with that node's
// instance ID.
INSTANCED_TEST(SpriteRowsComeFromEachSpriteNodeAndNeedASpriteFirstInTheBatch)
{
    for (const uint32_t colourOffset : {16u, 8u})
    {
        SCOPED_TRACE(colourOffset);
        m_Vertex.GetConstantBuffers().clear();
        MakeSpriteLayout(4, colourOffset);
        EXPECT_EQ(colourOffset == 8 ? 1u << 2 : 0u, m_Layout.GetGroupMask() & (1u << 2));
        for (const bool spriteFirst : {true, false})
        {
            SCOPED_TRACE(spriteFirst);
            Device().uploads.clear();
            std::vector<InstanceRecord> records = MakeInstances("AA");
            SpriteNodeData data[2] = {{nullptr, nullptr, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1, 0, 0, nullptr},
                {nullptr, nullptr, ColorRGBAf(1.0f, 0.0f, 0.5f, 0.25f), 0, 1, 0, nullptr}};
            for (int i = 0; i < 2; ++i)
            {
                RenderNode& node = m_Queue.GetNodes()[size_t(i)];
                node.rendererKindData = &data[i];
                node.drawCallback = (i == 0 && !spriteFirst) ? nullptr : &SpriteDrawDynamic;
                node.instanceID = 40 + i;
            }
            LogCollector log(LogCollector::kQuietConsole);
            RenderInstancedBatches(m_Layout, m_Queue, records.data(), uint32_t(records.size()), 1, &PrepareAnyGeometry);
            m_Queue.SyncFences();
            ASSERT_EQ(1u, Device().uploads.size());
            const std::vector<uint8_t>& bytes = Device().uploads[0];
            ASSERT_EQ(size_t(4 * 32), bytes.size()) << "the whole buffer of four instances";
            float values[2][8] = {};
            std::memcpy(values, bytes.data(), sizeof(values));
            if (!spriteFirst)
            {
                ASSERT_EQ(colourOffset == 8 ? 1u : 2u, log.Entries().size());
                EXPECT_EQ("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.",
                    log.Entries()[0].message);
                EXPECT_EQ(40, log.Entries()[0].instanceID);
                continue;
            }
            EXPECT_TRUE(log.Entries().empty());
            const float expected[2][6] = {{-1, 1, 0.25f, 0.5f, 0.75f, 1.0f}, {1, -1, 1.0f, 0.0f, 0.5f, 0.25f}};
            for (int i = 0; i < 2; ++i)
            {
                EXPECT_EQ(expected[i][0], values[i][0]) << i;
                EXPECT_EQ(expected[i][1], values[i][1]) << i;
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(expected[i][2 + c], values[i][colourOffset / 4 + c]) << i << " colour " << c;
            }
        }
    }
}
