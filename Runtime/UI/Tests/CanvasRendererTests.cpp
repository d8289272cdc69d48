// Canvas renderers and canvas batching: what the setters mark, what the sync copies into the
// render entries, the entries and absolute depths of a hierarchy with a nested canvas, and the
// batch jobs over hand-built entries (depths on the overlap grid, draw-call cuts, the six shader
// properties, the written geometry).
#include "Runtime/UI/Tests/UITestSupport.h"
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasRenderer.h"

using namespace uitest;

namespace
{
class CanvasRendererSync : public UITest
{
protected:
    UI::CanvasRenderer& MakeRenderer(const char* name, Transform& parent)
    {
        GameObject& object = MakeObject(name, &parent);
        return *static_cast<UI::CanvasRenderer*>(AddComponent(object, TypeOf<UI::CanvasRenderer>()));
    }

    // A registered mesh of quads side by side, one sub-mesh each (4 vertices, 6 indices).
    Mesh& MakeQuadMesh(uint32_t subMeshes, float size = 10.0f)
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Objects.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> vertices;
        for (uint32_t s = 0; s < subMeshes; ++s)
            for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, size}, {size, size}, {size, 0.0f}})
                vertices.push_back(Vector3f(x + s * size, y, 0));
        mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            const int32_t b = int32_t(4 * s);
            const int32_t indices[] = {b, b + 1, b + 2, b + 2, b + 3, b};
            mesh->SetIndices(indices, 6, s, 0, 0, 0);
        }
        mesh->RecalculateBounds();
        return *mesh;
    }

    Material& MakeMaterial()
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Objects.push_back(material->GetInstanceID());
        return *material;
    }

    const UI::CanvasRenderEntry& EntryOf(const UI::CanvasRenderer& renderer, bool pop = false)
    {
        const UI::CanvasEntrySlot& slot = renderer.GetSlot(pop);
        return slot.owner->entries[size_t(slot.entryIndex)];
    }

    void Update(UI::Canvas& canvas)
    {
        canvas.UpdateCanvas();
        canvas.SyncBatchJobs();
    }

    void TearDown() override
    {
        for (int32_t id : m_Objects)
            if (Object* object = InstanceIDMapFind(id))
                DestroySingleObject(object);
        UITest::TearDown();
    }

    std::vector<int32_t> m_Objects;
};

TEST_F(CanvasRendererSync, AColourMarksEveryTimeATextureOnlyWhenItChanges)
{
    UI::Canvas& canvas = MakeCanvas("Root");
    UI::CanvasRenderer& renderer = MakeRenderer("Image", TransformOf(canvas));
    Update(canvas);
    ASSERT_TRUE(renderer.HasEntry());
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    for (int i = 0; i < 2; ++i)
    {
        renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
        EXPECT_EQ(0x840, renderer.GetDirtyFlags());
        EXPECT_EQ(1u, Manager().GetDirtyRendererCount(canvas));
        Update(canvas);
        EXPECT_EQ(0, renderer.GetDirtyFlags());
    }
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), EntryOf(renderer).color);
    renderer.SetTexture(nullptr);
    EXPECT_EQ(0, renderer.GetDirtyFlags()) << "no texture before and after";
    renderer.SetAlphaTexture(nullptr);
    EXPECT_EQ(0, renderer.GetDirtyFlags());
}

TEST_F(CanvasRendererSync, UnderAnInactiveCanvasTheFlagsWait)
{
    UI::Canvas& canvas = MakeCanvas("Root");
    UI::CanvasRenderer& renderer = MakeRenderer("Image", TransformOf(canvas));
    Update(canvas);
    canvas.GetGameObject().Deactivate(kNormalDeactivate);
    renderer.SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(0u, Manager().GetDirtyRendererCount(canvas));
    EXPECT_EQ(0x840, renderer.GetDirtyFlags() & 0x840);
    canvas.GetGameObject().Activate();
}

// Material count 3 or 1 with a two-sub-mesh mesh; cull and pop instructions in the totals.
TEST_F(CanvasRendererSync, MaterialsFollowTheSubMeshesAndTheTotalsTheContributions)
{
    UI::Canvas& canvas = MakeCanvas("Root");
    UI::CanvasRenderer& renderer = MakeRenderer("Image", TransformOf(canvas));
    Mesh& mesh = MakeQuadMesh(2);
    renderer.SetMesh(&mesh);
    for (const auto& [count, expected] : {std::pair{3, 2u}, {1, 1u}})
    {
        renderer.SetMaterialCount(count);
        Update(canvas);
        EXPECT_EQ(expected, EntryOf(renderer).materialCount) << count;
    }
    const UI::CanvasRenderData& data = canvas.GetRenderData();
    EXPECT_EQ(8u, data.vertexTotal);
    EXPECT_EQ(12u, data.indexTotal);
    renderer.SetCull(true);
    Update(canvas);
    EXPECT_EQ(0u, data.vertexTotal);
    EXPECT_EQ(0u, data.indexTotal);
    renderer.SetCull(false);
    renderer.SetHasPopInstruction(true);
    Update(canvas);
    EXPECT_EQ(16u, data.vertexTotal);
    EXPECT_EQ(24u, data.indexTotal);
    EXPECT_TRUE(renderer.GetSlot(true).owner != nullptr) << "a pop entry after the children";
}

TEST_F(CanvasRendererSync, ExtraSubMeshesAndBadMaterialIndicesAreReported)
{
    UI::Canvas& canvas = MakeCanvas("Root");
    UI::CanvasRenderer& renderer = MakeRenderer("Image", TransformOf(canvas));
    Mesh& mesh = MakeQuadMesh(9);
    mesh.SetName("Nine");
    Material& material = MakeMaterial();
    LogCollector log(LogCollector::kQuietConsole);
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(3);
    EXPECT_TRUE(renderer.SetMaterial(&material, 2));
    EXPECT_FALSE(renderer.SetMaterial(&material, 3));
    EXPECT_FALSE(renderer.SetPopMaterial(&material, 0));
    EXPECT_EQ((std::vector<std::string>{"Mesh 'Nine' has more than the 8 submeshes. Extra submeshes will be ignored.",
                  "Failed setting material. Index is out of bounds.", "Failed setting material. Index is out of bounds."}),
        log.Messages());
    EXPECT_EQ(3, renderer.GetMaterialCount());
    Update(canvas);
    EXPECT_EQ(8u, EntryOf(renderer).subMeshCount);
    EXPECT_EQ(material.GetInstanceID(), EntryOf(renderer).materials[2]);
}

TEST_F(CanvasRendererSync, AGroupChangeStoresTheNewInheritedAlpha)
{
    UI::Canvas& canvas = MakeCanvas("Root");
    UI::CanvasRenderer& renderer = MakeRenderer("Image", TransformOf(canvas));
    Update(canvas);
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(AddComponent(renderer.GetGameObject(), TypeOf<UI::CanvasGroup>()));
    Update(canvas);
    group->SetAlpha(0.25f);
    EXPECT_EQ(0x880, renderer.GetDirtyFlags() & 0x880);
    Update(canvas);
    EXPECT_FLOAT_EQ(0.25f, EntryOf(renderer).inheritedAlpha);
}

TEST_F(CanvasRendererSync, ARendererOutsideAnyCanvasHasNoDepth)
{
    GameObject& loose = MakeObject("Loose");
    UI::CanvasRenderer& renderer = *static_cast<UI::CanvasRenderer*>(AddComponent(loose, TypeOf<UI::CanvasRenderer>()));
    renderer.SetColor(ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(-1, renderer.GetAbsoluteDepth());
    EXPECT_EQ(nullptr, renderer.GetCanvas());
}

class CanvasHierarchy : public CanvasRendererSync
{
};

// R1, N (R2, R3), R4 under the root.
TEST_F(CanvasHierarchy, ANestedCanvasIsASeparatorAndTheDepthsCountThrough)
{
    UI::Canvas& root = MakeCanvas("Root");
    UI::CanvasRenderer& r1 = MakeRenderer("R1", TransformOf(root));
    UI::Canvas& nested = MakeCanvas("N", &TransformOf(root));
    UI::CanvasRenderer& r2 = MakeRenderer("R2", TransformOf(nested));
    UI::CanvasRenderer& r3 = MakeRenderer("R3", TransformOf(nested));
    UI::CanvasRenderer& r4 = MakeRenderer("R4", TransformOf(root));
    UI::Canvas& empty = MakeCanvas("Empty", &TransformOf(root));
    Update(root);
    const UI::CanvasRenderData& rootData = root.GetRenderData();
    ASSERT_EQ(3u, rootData.entries.size());
    EXPECT_FALSE(rootData.entries[0].separator);
    EXPECT_TRUE(rootData.entries[1].separator);
    EXPECT_FALSE(rootData.entries[2].separator);
    EXPECT_EQ(&rootData, r1.GetSlot(false).owner);
    EXPECT_EQ(&rootData, r4.GetSlot(false).owner);
    EXPECT_EQ(&nested.GetRenderData(), r2.GetSlot(false).owner);
    EXPECT_EQ(&nested.GetRenderData(), r3.GetSlot(false).owner);
    EXPECT_EQ(2u, nested.GetRenderData().entries.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}),
        (std::vector<int32_t>{r1.GetAbsoluteDepth(), r2.GetAbsoluteDepth(), r3.GetAbsoluteDepth(), r4.GetAbsoluteDepth()}));
    // The canvas without renderers has no separator and sorts after the placed one.
    EXPECT_EQ(0.0f, nested.GetSeparatorIndex());
    EXPECT_EQ(-1.0f, empty.GetSeparatorIndex());
    ASSERT_EQ(2u, root.GetChildCanvases().size());
    EXPECT_EQ(&nested, root.GetChildCanvases()[0]);
    EXPECT_EQ(&empty, root.GetChildCanvases()[1]);
}

// --- batching over hand-built entries ---

struct Quad
{
    float x, y, w, h;
    int32_t material;
    uint32_t texture;
};

// The geometry goes into the recorder device's buffers through its geometry jobs.
class CanvasBatching : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        ASSERT_NE(nullptr, InitializeGfxDevice());
    }

    void TearDown() override
    {
        m_Output.Free();
        m_Data.ReleaseEntries();
        for (UI::CanvasMeshData* mesh : m_Meshes)
            mesh->Release();
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        DestroyGfxDevice();
        UITest::TearDown();
    }

    // The written vertex bytes and indices (what the draw calls cover).
    std::vector<uint8_t> VertexBytes() const
    {
        const GfxRecorderBuffer* buffer = m_Output.buffers != nullptr ? static_cast<const GfxRecorderBuffer*>(m_Output.buffers->vertexBuffer) : nullptr;
        const size_t used = size_t(m_Output.stride) * m_Output.vertexCount;
        if (buffer == nullptr || buffer->bytes.size() < used)
            return {};
        return std::vector<uint8_t>(buffer->bytes.begin(), buffer->bytes.begin() + used);
    }

    std::vector<uint16_t> Indices() const
    {
        const GfxRecorderBuffer* buffer = m_Output.buffers != nullptr ? static_cast<const GfxRecorderBuffer*>(m_Output.buffers->indexBuffer) : nullptr;
        if (buffer == nullptr || buffer->bytes.size() < size_t(2) * m_Output.indexCount)
            return {};
        std::vector<uint16_t> values(m_Output.indexCount);
        memcpy(values.data(), buffer->bytes.data(), values.size() * 2);
        return values;
    }

    // A mesh of vertexCount vertices on the rectangle (4 corners repeated) with one triangle
    // list sub-mesh of indexCount indices.
    UI::CanvasMeshData* MakeMesh(const Quad& quad, uint32_t vertexCount = 4, uint32_t indexCount = 6)
    {
        UI::CanvasMeshData* mesh = KESTU_NEW(UI::CanvasMeshData, MemLabelIdentifier::Test, MemLabelIdentifier::Test);
        const Vector3f corners[4] = {{quad.x, quad.y, 0}, {quad.x, quad.y + quad.h, 0}, {quad.x + quad.w, quad.y + quad.h, 0}, {quad.x + quad.w, quad.y, 0}};
        for (uint32_t v = 0; v < vertexCount; ++v)
            mesh->positions.push_back(corners[v % 4]);
        const uint16_t pattern[6] = {0, 1, 2, 2, 3, 0};
        for (uint32_t i = 0; i < indexCount; ++i)
            mesh->indices.push_back(pattern[i % 6]);
        UI::CanvasMeshData::SubMesh subMesh;
        subMesh.indexCount = indexCount;
        subMesh.vertexCount = vertexCount;
        mesh->subMeshes.push_back(subMesh);
        m_Meshes.push_back(mesh);
        return mesh;
    }

    UI::CanvasRenderEntry& Add(const Quad& quad, uint32_t vertexCount = 4, uint32_t indexCount = 6)
    {
        UI::CanvasRenderEntry& entry = m_Data.entries.push_back();
        entry.mesh = MakeMesh(quad, vertexCount, indexCount);
        entry.mesh->AddRef();
        entry.subMeshes[0] = entry.mesh->subMeshes[0];
        entry.subMeshCount = 1;
        entry.materialCount = 1;
        entry.materials[0] = quad.material;
        entry.texture = quad.texture;
        entry.canvasBounds = MinMaxAABB(Vector3f(quad.x, quad.y, 0), Vector3f(quad.x + quad.w, quad.y + quad.h, 0));
        UI::CanvasRenderData::SetEntryRectangle(entry, entry.canvasBounds);
        m_Data.vertexTotal += vertexCount;
        m_Data.indexTotal += indexCount;
        return entry;
    }

    void Build(uint32_t entryCount = UINT32_MAX)
    {
        UI::CanvasBatchSettings settings;
        settings.entryCount = entryCount == UINT32_MAX ? uint32_t(m_Data.entries.size()) : entryCount;
        UI::ScheduleCanvasBatchJobs(m_Data, m_Output, settings);
        m_Output.Sync();
    }

    // The x of the first written vertex of each record in each draw call, as the draw calls list
    // them (24-byte vertices: position first).
    std::vector<std::vector<float>> DrawCallsByX(uint32_t verticesPerRecord = 4)
    {
        const std::vector<uint8_t> vertices = VertexBytes();
        std::vector<std::vector<float>> out;
        for (uint32_t d = 0; d < m_Output.drawCallCount; ++d)
        {
            const UI::CanvasDrawRange& range = m_Output.drawCalls[d].range;
            std::vector<float> xs;
            for (uint32_t v = range.baseVertex; v < range.baseVertex + range.vertexCount; v += verticesPerRecord)
            {
                float x;
                memcpy(&x, vertices.data() + size_t(v) * m_Output.stride, 4);
                xs.push_back(x);
            }
            out.push_back(xs);
        }
        return out;
    }

    ColorRGBA32 ColourOfVertex(uint32_t vertex) const
    {
        ColorRGBA32 colour;
        memcpy(&colour, VertexBytes().data() + size_t(vertex) * m_Output.stride + 12, 4);
        return colour;
    }

    Material& MakeMaterial()
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Materials.push_back(material);
        return *material;
    }

    GfxDeviceRecorderScope m_Recorder;
    UI::CanvasRenderData m_Data;
    UI::CanvasBatchOutput m_Output;
    std::vector<UI::CanvasMeshData*> m_Meshes;
    std::vector<Material*> m_Materials;
};

// Each case: quads in hierarchy order and the draw calls by the x of their records.
TEST_F(CanvasBatching, DepthsLetRecordsThatDoNotOverlapShareADrawCall)
{
    const int32_t m = MakeMaterial().GetInstanceID();
    struct Case
    {
        const char* what;
        std::vector<Quad> quads;
        std::vector<std::vector<float>> drawCalls;
    };
    const Case cases[] = {
        {"A (T1), B (T2), C (T1) apart", {{0, 0, 10, 10, m, 1}, {20, 0, 10, 10, m, 2}, {40, 0, 10, 10, m, 1}}, {{0, 40}, {20}}},
        {"B overlaps A", {{0, 0, 10, 10, m, 1}, {5, 5, 10, 10, m, 2}, {40, 0, 10, 10, m, 1}}, {{0, 40}, {5}}},
        {"B (same texture) overlaps A", {{0, 0, 10, 10, m, 1}, {5, 5, 10, 10, m, 1}}, {{0, 5}}},
        {"C overlaps B which overlaps A", {{0, 0, 10, 10, m, 2}, {5, 0, 10, 10, m, 1}, {12, 0, 10, 10, m, 2}}, {{0}, {5}, {12}}},
    };
    for (const Case& c : cases)
    {
        m_Output.Free();
        m_Data.ReleaseEntries();
        for (const Quad& quad : c.quads)
            Add(quad);
        Build();
        ASSERT_EQ(1u, m_Output.batches.size()) << c.what;
        EXPECT_EQ(c.drawCalls, DrawCallsByX()) << c.what;
    }
}

TEST_F(CanvasBatching, ARecordOutOfThePlaneDrawsAfterEverythingBeforeIt)
{
    const int32_t m = MakeMaterial().GetInstanceID();
    Add({0, 0, 10, 10, m, 1});
    Add({20, 0, 10, 10, m, 2}).flat = false;
    Add({40, 0, 10, 10, m, 1});
    Build();
    EXPECT_EQ((std::vector<std::vector<float>>{{0}, {20}, {40}}), DrawCallsByX());
}

TEST_F(CanvasBatching, ADrawCallEndsBeforeTheRecordThatWouldPass65535Vertices)
{
    const int32_t m = MakeMaterial().GetInstanceID();
    for (int i = 0; i < 7; ++i)
        Add({0, 0, 10, 10, m, 1}, 10000, 3);
    Build();
    ASSERT_EQ(2u, m_Output.drawCallCount);
    EXPECT_EQ(60000u, m_Output.drawCalls[0].range.vertexCount);
    EXPECT_EQ(10000u, m_Output.drawCalls[1].range.vertexCount);
    EXPECT_EQ(60000u, m_Output.drawCalls[1].range.baseVertex);
    EXPECT_EQ(2u * 18u, m_Output.drawCalls[1].range.firstIndexByte);
    // Indices count from the draw call's base vertex.
    const std::vector<uint16_t> indices = Indices();
    ASSERT_EQ(21u, indices.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), std::vector<uint16_t>(indices.begin() + 18, indices.end()));
    EXPECT_EQ((std::vector<uint16_t>{10000, 10001, 10002}), std::vector<uint16_t>(indices.begin() + 3, indices.begin() + 6));
}

TEST_F(CanvasBatching, DrawCallPropertiesComeFromTheirFirstRecord)
{
    const int32_t m = MakeMaterial().GetInstanceID();
    const float inf = std::numeric_limits<float>::infinity();
    UI::CanvasRenderEntry& clipped = Add({0, 0, 10, 10, m, 1});
    clipped.clipping = true;
    clipped.clipRect = Rectf(1, 2, 3, 4);
    clipped.alphaTexture = 7;
    Add({0, 0, 10, 10, m, 1}).alphaTexture = 9;
    Add({20, 0, 10, 10, m, 5}).alphaOnly = true;
    UI::CanvasRenderEntry& second = Add({20, 0, 10, 10, m, 5});
    second.alphaOnly = true;
    second.alphaTexture = 8;
    Build();
    ASSERT_EQ(3u, m_Output.drawCallCount);
    struct Expected
    {
        uint32_t texture, alphaTexture;
        float useClip;
        Vector4f clip, sampleAdd;
        uint32_t vertices;
    };
    const Expected expected[] = {{1, 7, 1, Vector4f(1, 2, 4, 6), Vector4f(0, 0, 0, 0), 4},
        {5, 0, 0, Vector4f(-inf, -inf, inf, inf), Vector4f(1, 1, 1, 0), 8}, {1, 9, 0, Vector4f(-inf, -inf, inf, inf), Vector4f(0, 0, 0, 0), 4}};
    // The plain record overlaps the clipped one and cannot batch with it: depth 1. Sorted by
    // depth, material, texture, record: the clipped record, the two alpha-only records sharing
    // one call with the first's alpha texture, then the plain one.
    for (uint32_t d = 0; d < 3; ++d)
    {
        const ShaderPropertySheet& sheet = *m_Output.drawCalls[d].properties;
        const Expected& e = expected[d];
        EXPECT_EQ(e.texture, sheet.FindTextureID(FastPropertyName("_MainTex"))) << d;
        EXPECT_EQ(e.alphaTexture, sheet.FindTextureID(FastPropertyName("_AlphaTex"))) << d;
        EXPECT_EQ(e.useClip, sheet.GetFloat(sheet.FindFloatProperty(FastPropertyName("_UseClipRect")))) << d;
        EXPECT_EQ(e.clip, sheet.GetVector(sheet.FindVectorProperty(FastPropertyName("_ClipRect")))) << d;
        EXPECT_EQ(e.sampleAdd, sheet.GetVector(sheet.FindVectorProperty(FastPropertyName("_TextureSampleAdd")))) << d;
        EXPECT_EQ(e.vertices, m_Output.drawCalls[d].range.vertexCount) << d;
    }
}

TEST_F(CanvasBatching, WhatIsNotDrawnAddsNoGeometry)
{
    Material& material = MakeMaterial();
    const int32_t m = material.GetInstanceID();
    Add({0, 0, 10, 10, m, 1});
    Build(0);
    EXPECT_EQ(0u, m_Output.batches.size()) << "group alpha 0";
    EXPECT_NE(nullptr, m_Output.buffers) << "the buffers stay";

    UI::CanvasRenderEntry& transparent = Add({20, 0, 10, 10, m, 1});
    transparent.cullTransparentMesh = true;
    transparent.mesh->colorKind = UI::CanvasMeshData::kFloatColors;
    transparent.mesh->floatColors.resize_initialized(4, ColorRGBAf(1, 1, 1, 0.001f));
    Add({40, 0, 10, 10, m, 1}).inheritedAlpha = 0;
    Add({60, 0, 0, 10, m, 1});
    Add({80, 0, 10, 10, 999999, 1});
    Build();
    EXPECT_EQ((std::vector<std::vector<float>>{{0}}), DrawCallsByX());
    EXPECT_EQ(4u, m_Output.vertexCount);
}

// (255, 128, 0, 255) under (1, 1, 1, 0.5) and inherited alpha 0.5: alpha 255 x 0.25 + 0.5.
TEST_F(CanvasBatching, VertexColoursTakeTheRecordColourAndInheritedAlpha)
{
    const int32_t m = MakeMaterial().GetInstanceID();
    UI::CanvasRenderEntry& entry = Add({0, 0, 10, 10, m, 1});
    entry.mesh->colorKind = UI::CanvasMeshData::kByteColors;
    entry.mesh->byteColors.resize_initialized(4, ColorRGBA32(255, 128, 0, 255));
    entry.color = ColorRGBAf(1, 1, 1, 0.5f);
    entry.inheritedAlpha = 0.5f;
    Build();
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 64), ColourOfVertex(3));
}

// 200 seeded random canvases (overlaps, three materials, four textures, records out of the plane
// and separators) give the same geometry and draw calls every time they are batched.
// The flatten ranges follow the worker count (one range without workers): the buffers must not.
TEST_F(CanvasBatching, RandomCanvasesBatchTheSameWayWithAnyWorkerCount)
{
    const int32_t materials[3] = {MakeMaterial().GetInstanceID(), MakeMaterial().GetInstanceID(), MakeMaterial().GetInstanceID()};
    std::mt19937 random32(1234);
    const int32_t workerCounts[3] = {0, 1, 4};
    // The default queue comes back however the test ends.
    struct DefaultQueue
    {
        ~DefaultQueue()
        {
            if (IsJobQueueCreated())
                DestroyJobQueue();
            CreateJobQueue("Job", "Worker", -1);
        }
    } restore;
    for (int round = 0; round < 200; ++round)
    {
        m_Output.Free();
        m_Data.ReleaseEntries();
        // Every tenth canvas is large enough for several flatten ranges.
        const int count = round % 10 == 9 ? 3000 + int(random32() % 3000) : 1 + int(random32() % 40);
        for (int i = 0; i < count; ++i)
        {
            if (random32() % 16 == 0)
            {
                UI::CanvasRenderEntry& separator = m_Data.entries.push_back();
                separator.separator = true;
                continue;
            }
            const Quad quad = {float(random32() % 200), float(random32() % 200), float(1 + random32() % 60), float(1 + random32() % 60),
                materials[random32() % 3], 1 + uint32_t(random32() % 4)};
            Add(quad).flat = random32() % 10 != 0;
        }
        std::vector<uint8_t> vertices[3];
        std::vector<uint16_t> indices[3];
        std::vector<uint32_t> ranges[3];
        for (int run = 0; run < 3; ++run)
        {
            if (IsJobQueueCreated())
                DestroyJobQueue();
            if (workerCounts[run] != 0)
                CreateJobQueue("Job", "Worker", workerCounts[run]);
            m_Data.flags |= UI::kCanvasBatchesDirty;
            Build();
            ASSERT_NE(nullptr, m_Output.buffers);
            vertices[run] = VertexBytes();
            indices[run] = Indices();
            for (uint32_t d = 0; d < m_Output.drawCallCount; ++d)
                for (uint32_t value : {m_Output.drawCalls[d].range.firstIndexByte, m_Output.drawCalls[d].range.indexCount, m_Output.drawCalls[d].range.baseVertex})
                    ranges[run].push_back(value);
            for (uint16_t index : indices[run])
                ASSERT_LT(index, 65535u);
        }
        ASSERT_FALSE(vertices[0].empty()) << round;
        for (int run = 1; run < 3; ++run)
        {
            ASSERT_EQ(vertices[0], vertices[run]) << round << " with " << workerCounts[run] << " workers";
            ASSERT_EQ(indices[0], indices[run]) << round;
            ASSERT_EQ(ranges[0], ranges[run]) << round;
        }
    }
}

TEST(CanvasColours, PackingAndTheSRGBCurve)
{
    for (const auto& [value, packed] : {std::pair{0.5f, 128}, {1.2f, 255}, {-1.0f, 0}, {0.2f, 51}})
        EXPECT_EQ(ColorRGBA32(uint8_t(packed), 0, 0, 255), ConvertToColorRGBA32(ColorRGBAf(value, 0, 0, 1))) << value;
    for (const auto& [value, linear] : {std::pair{0.04045f, 0.0031308f}, {0.5f, 0.214041f}, {1.0f, 1.0f}, {2.0f, 4.594794f}})
        EXPECT_NEAR(linear, UI::CanvasSRGBToLinear(value), linear * 1e-5f) << value;
}
} // namespace

namespace
{
class CanvasBatchRenderer : public CanvasRendererSync
{
protected:
    // A world canvas with one 10 x 10 quad renderer per material, updated.
    UI::Canvas& MakeWorldCanvas(std::initializer_list<Material*> materials)
    {
        UI::Canvas& canvas = MakeCanvas("World");
        Mesh& mesh = MakeQuadMesh(1);
        float x = 0;
        for (Material* material : materials)
        {
            UI::CanvasRenderer& renderer = MakeRenderer("Quad", TransformOf(canvas));
            TransformOf(renderer).SetLocalPosition(Vector3f(x, 0, 0));
            x += 20;
            renderer.SetMesh(&mesh);
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material, 0);
        }
        Update(canvas);
        Update(canvas);
        return canvas;
    }

    static IntermediateRenderers* ListOf(const Camera& camera)
    {
        return PerCameraIntermediateRenderers::Find(*GetPerCameraIntermediateRenderers(), camera.GetInstanceID());
    }

    static void ClearList(const Camera& camera)
    {
        PerCameraIntermediateRenderers::ClearFrom(*GetPerCameraIntermediateRenderers(), camera.GetInstanceID(), 0);
    }

    static UI::CanvasBatchIntermediateRenderer& RendererAt(const Camera& camera, size_t index)
    {
        return *static_cast<UI::CanvasBatchIntermediateRenderer*>(ListOf(camera)->GetNodes()[index].renderer);
    }
};

TEST_F(CanvasBatchRenderer, TheSortKeyPutsTheLayerAboveTheOrder)
{
    for (const auto& [layer, order, key] : {std::tuple{-1, int16_t(0), 0x7FFF8000u}, {0, int16_t(0), 0x80008000u}, {1, int16_t(-5), 0x80017FFBu}})
        EXPECT_EQ(key, UI::GetCanvasSortKey(layer, order)) << layer << " " << order;
}

TEST_F(CanvasBatchRenderer, TheEmitStepNumbersTheBatchesOfItsCamerasInOrder)
{
    Material& first = MakeMaterial();
    Material& second = MakeMaterial();
    UI::Canvas& canvas = MakeWorldCanvas({&first, &second});
    ASSERT_EQ(2u, canvas.GetBatchOutput().batches.size());
    Camera& camera = MakeCamera("Eye", Vector3f(0, 0, -10));
    dynamic_array<int32_t> cameras(MemLabelIdentifier::Test);
    cameras.push_back(camera.GetInstanceID());
    Manager().EmitGeometry(cameras, -1);
    ASSERT_NE(nullptr, ListOf(camera));
    ASSERT_EQ(2u, ListOf(camera)->GetCount());
    EXPECT_EQ(1, RendererAt(camera, 0).GetSequence());
    EXPECT_EQ(2, RendererAt(camera, 1).GetSequence());
    // Apart on the canvas, the batches sort by material.
    EXPECT_EQ(std::min(first.GetInstanceID(), second.GetInstanceID()), RendererAt(camera, 0).GetMaterialID(0));
    EXPECT_EQ(0x80008000u, RendererAt(camera, 0).GetRendererData().sortKey);
    EXPECT_EQ(2u, canvas.GetBatchRendererCount());

    // After the canvas goes its renderers have nothing left to draw.
    UI::CanvasBatchIntermediateRenderer& kept = RendererAt(camera, 0);
    DestroyObjectHighLevel(&canvas.GetGameObject());
    EXPECT_EQ(0u, kept.GetDrawCallCount());
    EXPECT_EQ(nullptr, kept.GetCanvas());
    ClearList(camera);
}

TEST_F(CanvasBatchRenderer, OnlyActiveCamerasAndTheirOwnCanvasesGetRenderers)
{
    Material& material = MakeMaterial();
    UI::Canvas& world = MakeWorldCanvas({&material});
    Camera& disabled = MakeCamera("Disabled", Vector3f(0, 0, -10));
    disabled.SetEnabled(false);
    dynamic_array<int32_t> cameras(MemLabelIdentifier::Test);
    cameras.push_back(disabled.GetInstanceID());
    Manager().EmitGeometry(cameras, -1);
    EXPECT_TRUE(ListOf(disabled) == nullptr || ListOf(disabled)->GetCount() == 0) << "not in the frame's emit step";
    Manager().AddCameraCanvasBatches(disabled);
    ASSERT_NE(nullptr, ListOf(disabled));
    EXPECT_EQ(1u, ListOf(disabled)->GetCount()) << "but in its stand-alone render";
    ClearList(disabled);
    EXPECT_EQ(0u, world.GetBatchRendererCount());

    // A camera-plane canvas is seen by its own camera only.
    world.SetRenderMode(UI::kRenderModeCameraPlane);
    Camera& own = MakeCamera("Own", Vector3f(0, 0, -10));
    Camera& other = MakeCamera("Other", Vector3f(0, 0, -10));
    world.SetCamera(&own);
    Update(world);
    cameras.clear();
    cameras.push_back(other.GetInstanceID());
    cameras.push_back(own.GetInstanceID());
    Manager().EmitGeometry(cameras, -1);
    EXPECT_TRUE(ListOf(other) == nullptr || ListOf(other)->GetCount() == 0);
    ASSERT_NE(nullptr, ListOf(own));
    EXPECT_EQ(1u, ListOf(own)->GetCount());
    ClearList(own);
}

TEST_F(CanvasBatchRenderer, ABatchWithoutAMaterialMakesARendererButNoNode)
{
    Material& material = MakeMaterial();
    UI::Canvas& canvas = MakeWorldCanvas({&material});
    Camera& camera = MakeCamera("Eye", Vector3f(0, 0, -10));
    UI::CanvasBatch batch = canvas.GetBatchOutput().batches[0];
    batch.material = 0;
    UI::CanvasBatchIntermediateRenderer* renderer = UI::CanvasBatchIntermediateRenderer::Create(canvas, batch, &camera, 1);
    ASSERT_NE(nullptr, renderer);
    RenderNodeQueue queue(MemLabelIdentifier::Test);
    LinearPageBuffer buffer;
    RenderNodeFillState state;
    state.buffer = &buffer;
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, state));
    ClearList(camera);
}
} // namespace
