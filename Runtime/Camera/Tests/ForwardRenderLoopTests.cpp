// The forward loop's pass choice (sub-shaders, the pass filter, items and light-block offsets),
// its draw orders (comparator tables; the sort job against std::stable_sort) and its job split
// with the callback starts of each job.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardPassSort.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
const TestModules kForwardModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true, .activeScene = true, .registerModules = true};

// One pass of a test shader: its light mode and its "REQUIREOPTIONS" text.
struct PassDescription
{
    const char* lightMode;
    const char* options = nullptr;
    bool grab = false;
};

class ForwardLoopTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kForwardModules; }

    void SetUp() override
    {
        CameraTest::SetUp();
        m_Shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
        m_Loop = CreateRenderLoop();
    }

    void TearDown() override
    {
        DeleteRenderLoop(m_Loop);
        ReleaseSharedRenderData(m_Shared);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        CameraTest::TearDown();
    }

    // Sub-shaders of passes (no programs: the loop only reads their light modes and flags).
    Shader* MakeShader(std::initializer_list<std::initializer_list<PassDescription>> subShaders)
    {
        Shader* shader = ProduceObject<Shader>();
        m_Objects.push_back(shader);
        ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
        for (const auto& passes : subShaders)
        {
            ShaderLab::SubShader* subShader = KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, 0);
            for (const PassDescription& described : passes)
            {
                ShaderLab::Pass* pass = KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, described.grab ? ShaderLab::kPassGrab : ShaderLab::kPassNormal);
                pass->SetTag(GetShaderTagID("LIGHTMODE"), GetShaderTagID(described.lightMode));
                if (described.options != nullptr)
                    pass->SetTag(GetShaderTagID("REQUIREOPTIONS"), GetShaderTagID(described.options));
                pass->ResolveLightMode();
                subShader->AddPass(pass);
            }
            subShader->Resolve(shader);
            runtime->AddSubShader(subShader);
        }
        runtime->ResolveActiveSubShader(shader);
        shader->SetShaderLabShader(runtime);
        return shader;
    }

    RenderNode& AddNode(bool lightmapped = false, uint32_t lightProbeUsage = 0)
    {
        RenderNode& node = m_Shared->queue.GetNodes().push_back();
        node = RenderNode{};
        node.rendererData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.lightmapIndex = lightmapped ? 0 : BaseRendererData::kNoLightmap;
        node.rendererData.flags = lightProbeUsage << BaseRendererData::kLightProbeUsageShift;
        node.probeVolumeIndex = RenderNode::kNoProbe;
        return node;
    }

    void AddObject(RenderObjectDataList& objects, Shader* shader)
    {
        RenderObjectData object = {};
        object.shader = shader;
        object.nodeIndex = uint32_t(objects.size());
        object.subShaderIndex = -1;
        objects.push_back(object);
    }

    // The loop over the objects, prepared without drawing (the caller releases it).
    ForwardShaderRenderLoop* Prepare(const RenderObjectDataList& objects, int32_t renderingPath = 1)
    {
        Camera& camera = MakeCamera();
        RenderLoopContext& context = *CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
        ForwardPreparationSettings settings;
        settings.renderingPath = renderingPath;
        settings.pixelLightCount = 4;
        return PrepareForwardShaderRenderLoop(context, objects, *m_Shared, settings);
    }

    std::vector<uint32_t> PassTypes(const ForwardShaderRenderLoop& loop, uint32_t objectIndex)
    {
        std::vector<uint32_t> types;
        for (const ForwardPassItem& item : loop.passItems)
            if (item.objectIndex == objectIndex)
                types.push_back(item.GetPassType());
        return types;
    }

    SharedRenderData* m_Shared = nullptr;
    RenderLoop* m_Loop = nullptr;

private:
    std::vector<Object*> m_Objects;
};

using ForwardPassSelection = ForwardLoopTest;

TEST_F(ForwardPassSelection, PassFilterByPathLightmapsLightsVegetationAndDisabledModes)
{
    struct
    {
        bool softVegetation;
        uint32_t flags;
        int32_t type;
        bool lightmapped, vertexLitPath, pixelLights, disableForwardBase;
        bool usable;
    } const cases[] = {
        {false, 0, 0, false, false, false, false, true},  // "ALWAYS"
        {false, 0, 4, false, false, false, false, true},  // "FORWARDBASE"
        {false, 0, 5, false, false, false, false, false}, // "FORWARDADD" without pixel lights
        {false, 0, 5, false, false, true, false, true},
        {false, 0, 1, false, false, false, false, false}, // "VERTEX" off the vertex-lit path
        {false, 0, 1, false, true, false, false, true},
        {false, 0, 1, true, true, false, false, false},
        {false, 0, 2, true, true, false, false, true},  // "VERTEXLM" for lightmapped only
        {false, 0, 2, false, true, false, false, false},
        {false, 0, 4, false, true, false, false, false}, // "FORWARDBASE" on the vertex-lit path
        {false, 1, 0, false, false, false, false, false}, // needs soft vegetation
        {true, 1, 0, false, false, false, false, true},
        {false, 0, 4, false, false, false, true, false}, // disabled by the material
        {false, 0, 0, false, false, false, true, true},
    };
    const ShaderTagID disabled[] = {GetShaderLightModeTag(4)};
    for (const auto& c : cases)
        EXPECT_EQ(IsForwardPassUsable(c.softVegetation, c.flags, c.type, c.lightmapped, c.vertexLitPath, c.pixelLights, disabled, c.disableForwardBase ? 1 : 0),
            c.usable)
            << "type " << c.type << " flags " << c.flags << " lightmapped " << c.lightmapped << " vertex-lit " << c.vertexLitPath;
}

TEST_F(ForwardPassSelection, SubShaderForwardElseVertexLitForTheLightmapState)
{
    Shader* shader = MakeShader({{{"FORWARDBASE"}, {"FORWARDADD"}}, {{"VERTEX"}}, {{"VERTEXLM"}}});
    Shader* vertexOnly = MakeShader({{{"VERTEX"}}});
    Shader* none = MakeShader({{{"SHADOWCASTER"}}});
    struct
    {
        Shader* shader;
        int32_t recordSubShader;
        bool lightmapped, vertexLitPath;
        int32_t expected;
        bool vertexLit;
    } const cases[] = {
        {shader, -1, false, false, 0, false},
        {shader, -1, false, true, 1, true},
        {shader, -1, true, true, 2, true},
        {shader, 2, false, false, 2, false}, // a replacement's choice stays
        {vertexOnly, -1, false, false, 0, true},
        {vertexOnly, -1, true, false, -1, true},
        {none, -1, false, false, -1, false},
    };
    for (const auto& c : cases)
    {
        bool vertexLit = false;
        EXPECT_EQ(SelectForwardSubShader(*c.shader->GetShaderLabShader(), c.recordSubShader, c.lightmapped, c.vertexLitPath, vertexLit), c.expected);
        if (c.expected >= 0)
            EXPECT_EQ(vertexLit, c.vertexLit);
    }
}

TEST_F(ForwardPassSelection, ASkippedObjectKeepsTheOffsetsAlignedWithObjectIndices)
{
    Shader* drawn = MakeShader({{{"ALWAYS"}}});
    Shader* undrawable = MakeShader({{{"SHADOWCASTER"}}});
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    AddNode(false, 0);
    AddObject(objects, drawn);
    AddNode(false, 1);
    AddObject(objects, undrawable);
    AddNode(false, 3);
    AddObject(objects, drawn);
    ForwardShaderRenderLoop* loop = Prepare(objects);
    ASSERT_EQ(loop->lightBlockOffsets.size(), 3u);
    ASSERT_EQ(loop->passItems.size(), 2u);
    EXPECT_EQ(loop->passItems[0].objectIndex, 0u);
    EXPECT_EQ(loop->passItems[1].objectIndex, 2u);
    // Each drawn object reads its own block (its node's light-probe usage).
    EXPECT_EQ(loop->GetLightsBlock(0).lightProbeUsage, 0);
    EXPECT_EQ(loop->GetLightsBlock(2).lightProbeUsage, 3);
    EXPECT_LE(loop->lightBlockOffsets[1], loop->lightBlockOffsets[2]);
    // The copy holds the chosen sub-shader; the caller's list is untouched.
    EXPECT_EQ(loop->objects[0].subShaderIndex, 0);
    EXPECT_EQ(objects[0].subShaderIndex, -1);
    loop->Release();
}

// Objects without candidate lights share a block only where they would have built the same one:
// the main light follows each object's layer, the light-probe usage its node.
TEST_F(ForwardPassSelection, ObjectsWithoutLightsShareABlockOnlyWhereTheirInputsAgree)
{
    ActiveLight sun;
    sun.type = kLightDirectional;
    sun.cullingMask = 1u << 0;
    m_Shared->activeLights.lights.push_back(sun);
    m_Shared->activeLights.hasMainLight = true;
    const ActiveLight* candidate = &m_Shared->activeLights.lights[0];
    Shader* drawn = MakeShader({{{"ALWAYS"}}});
    struct Case
    {
        int32_t layer;
        uint32_t usage;
        bool lightmapped;
        bool lit; // the main light reaches the layer
    } const cases[] = {
        {0, 0, false, true}, {0, 0, false, true}, {5, 0, false, false}, {5, 0, false, false}, {0, 1, false, true},
        {0, 3, false, true}, {0, 0, true, true}, {0, 0, false, true},
    };
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    for (const Case& c : cases)
    {
        AddNode(c.lightmapped, c.usage).layer = c.layer;
        AddObject(objects, drawn);
    }
    ForwardShaderRenderLoop* loop = Prepare(objects);
    ASSERT_EQ(std::size(cases), loop->lightBlockOffsets.size());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const ForwardLightsBlock& block = loop->GetLightsBlock(uint32_t(i));
        EXPECT_EQ(cases[i].lit ? candidate : nullptr, block.mainLight) << i;
        EXPECT_EQ(int32_t(cases[i].usage), block.lightProbeUsage) << i;
        EXPECT_EQ(0, block.GetLightCount()) << i;
    }
    // Consecutive objects with the same inputs read one block.
    EXPECT_EQ(loop->lightBlockOffsets[0], loop->lightBlockOffsets[1]);
    EXPECT_EQ(loop->lightBlockOffsets[2], loop->lightBlockOffsets[3]);
    EXPECT_NE(loop->lightBlockOffsets[1], loop->lightBlockOffsets[2]);
    loop->Release();
}

TEST_F(ForwardPassSelection, VertexLitPathTakesVertexForUnlightmappedAndVertexLMForLightmapped)
{
    Shader* shader = MakeShader({{{"FORWARDBASE"}}, {{"VERTEX"}, {"VERTEXLM"}}});
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    AddNode(false);
    AddObject(objects, shader);
    AddNode(true);
    AddObject(objects, shader);
    ForwardShaderRenderLoop* loop = Prepare(objects, 0);
    EXPECT_EQ(PassTypes(*loop, 0), std::vector<uint32_t>{1u});
    EXPECT_EQ(PassTypes(*loop, 1), std::vector<uint32_t>{2u});
    loop->Release();

    ForwardShaderRenderLoop* forward = Prepare(objects, 1);
    EXPECT_EQ(PassTypes(*forward, 0), std::vector<uint32_t>{4u});
    forward->Release();
}

TEST_F(ForwardPassSelection, ForwardAddNeverRunsWithoutPixelLights)
{
    Shader* shader = MakeShader({{{"FORWARDBASE"}, {"FORWARDADD"}}});
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    AddNode();
    AddObject(objects, shader);
    ForwardShaderRenderLoop* loop = Prepare(objects);
    ASSERT_EQ(loop->passItems.size(), 1u);
    EXPECT_EQ(loop->passItems[0].GetPassType(), 4u);
    EXPECT_TRUE(loop->passItems[0].IsFirstPass());
    EXPECT_EQ(loop->passItems[0].word & ForwardPassItem::kMultiPassBit, 0u);
    loop->Release();
}

TEST_F(ForwardPassSelection, CountingStopsAtTwoButEveryAcceptedPassIsAnItem)
{
    Shader* shader = MakeShader({{{"ALWAYS"}, {"ALWAYS", "SOFTVEGETATION"}, {"ALWAYS"}, {"ALWAYS"}}});
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    AddNode();
    AddObject(objects, shader);
    ForwardShaderRenderLoop* loop = Prepare(objects);
    // The soft-vegetation pass is refused (soft vegetation off).
    ASSERT_EQ(loop->passItems.size(), 3u);
    const uint32_t indices[] = {0, 2, 3};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loop->passItems[i].GetPassIndex(), indices[i]);
        EXPECT_EQ(loop->passItems[i].IsFirstPass(), i == 0);
        EXPECT_NE(loop->passItems[i].word & ForwardPassItem::kMultiPassBit, 0u);
    }
    loop->Release();

    ForwardShaderRenderLoop& empty = *Prepare(objects);
    const ShaderLab::SubShader& subShader = *shader->GetShaderLabShader()->GetSubShader(0);
    EXPECT_EQ(AppendForwardPassItems(empty, subShader, 0, true, false, false, false, nullptr, 0), 2);
    empty.Release();
}

TEST_F(ForwardPassSelection, APassWhoseLightModeTheMaterialDisablesIsRefused)
{
    Shader* shader = MakeShader({{{"ALWAYS"}, {"FORWARDBASE"}}});
    SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
    material->shader = shader;
    material->disabledShaderPasses.push_back(GetShaderLightModeTag(4));
    RenderNodeMaterial slot = {material, -1};
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    RenderNode& node = AddNode();
    // The queue releases a node's material reference when it clears.
    material->AddRef();
    node.materials = &slot;
    node.materialCount = 1;
    AddObject(objects, shader);
    ForwardShaderRenderLoop* loop = Prepare(objects);
    EXPECT_EQ(PassTypes(*loop, 0), std::vector<uint32_t>{0u});
    loop->Release();
    m_Shared->queue.Clear(false);
    material->Release();
}

TEST_F(ForwardPassSelection, AGrabPassMarksItsItemAndTheLoopForOneDrawJob)
{
    GfxDeviceRecorderScope factory;
    InitializeGfxDevice();
    CreateRenderBufferManager();
    Shader* shader = MakeShader({{{"ALWAYS", nullptr, true}, {"ALWAYS"}}});
    RenderObjectDataList objects(MemLabelIdentifier::TempAlloc);
    AddNode();
    AddObject(objects, shader);
    ForwardShaderRenderLoop* loop = Prepare(objects);
    ASSERT_EQ(loop->passItems.size(), 2u);
    EXPECT_NE(loop->passItems[0].word & ForwardPassItem::kGrabPassBit, 0u);
    EXPECT_EQ(loop->passItems[1].word & ForwardPassItem::kGrabPassBit, 0u);
    ASSERT_NE(loop->flags & ForwardShaderRenderLoop::kHasGrabPass, 0);
    EXPECT_EQ(ComputeForwardJobSplit(1000, 4, 128, (loop->flags & ForwardShaderRenderLoop::kHasGrabPass) != 0).jobCount, 1);
    // The loop prepared the default grab; its end gives the texture back.
    EXPECT_NE(nullptr, loop->grabPasses.Find(FastPropertyName("_GrabTexture")));
    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseTextureCount());
    loop->Release();
    ReleaseRenderLoopContext(*m_Loop);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());

    // Without a texture to grab into the pass is kept, unmarked, and the loop may split.
    DestroyRenderBufferManager();
    ForwardShaderRenderLoop* without = Prepare(objects);
    ASSERT_EQ(without->passItems.size(), 2u);
    EXPECT_EQ(without->passItems[0].word & ForwardPassItem::kGrabPassBit, 0u);
    EXPECT_EQ(without->flags & ForwardShaderRenderLoop::kHasGrabPass, 0);
    without->Release();
    DestroyGfxDevice();
}

// --- draw orders ---

struct SortFixture
{
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;

    // Room for the tables' objects: references to them stay valid.
    SortFixture()
    {
        objects.reserve(16);
        nodes.reserve(16);
    }

    // An object with its own node.
    RenderObjectData& Add()
    {
        RenderObjectData object = {};
        object.nodeIndex = uint32_t(nodes.size());
        object.sortingGroup = BaseRendererData::kDefaultSortingGroupWord;
        objects.push_back(object);
        nodes.push_back(RenderNode{});
        return objects.back();
    }
    ForwardPassSortData Data(bool byDistance = true) const { return {objects.data(), nodes.data(), byDistance}; }
};

ForwardPassItem Item(uint32_t object, uint32_t passIndex = 0, bool first = true)
{
    return {nullptr, object, ForwardPassItem::MakeWord(passIndex, 0, first, !first || passIndex != 0, false)};
}

TEST(ForwardSort, TransparentOrderKeyThenQueueThenBackToFront)
{
    struct
    {
        uint32_t keyA, keyB;
        int16_t queueA, queueB;
        float distanceA, distanceB;
        uint32_t groupA, groupB;
        bool aFirst;
    } const cases[] = {
        {0, 0, 3000, 3000, 1.0f, 2.0f, 0xFFFFF000u, 0xFFFFF000u, true}, // farther (smaller) first
        {0, 0, 3000, 3000, 2.0f, 1.0f, 0xFFFFF000u, 0xFFFFF000u, false},
        {1, 2, 3001, 3000, 9.0f, 0.0f, 0xFFFFF000u, 0xFFFFF000u, true}, // key beats queue and distance
        {0, 0, 3000, 3001, 9.0f, 0.0f, 0xFFFFF000u, 0xFFFFF000u, true}, // queue beats distance
        {0, 0, 3000, 3000, 1.0f, 1.0f, 0x00002000u, 0x00001000u, false}, // group word when one is set
        {0, 0, 3000, 3000, 1.0f, 1.0f, 0x00001000u, 0xFFFFF000u, true},
        {0, 0, 3000, 3000, 1.0f, 1.0f, 0xFFFFF001u, 0xFFFFF000u, true}, // both "none": not compared
    };
    for (const auto& c : cases)
    {
        SortFixture f;
        RenderObjectData& a = f.Add();
        a.sortingKey = c.keyA;
        a.renderQueue = c.queueA;
        a.sortDistance = c.distanceA;
        a.sortingGroup = c.groupA;
        RenderObjectData& b = f.Add();
        b.sortingKey = c.keyB;
        b.renderQueue = c.queueB;
        b.sortDistance = c.distanceB;
        b.sortingGroup = c.groupB;
        const ForwardPassSortData data = f.Data();
        EXPECT_EQ(CompareForwardTransparentPasses(data, Item(0), Item(1)), c.aFirst) << c.distanceA << " " << c.groupA;
        EXPECT_EQ(CompareForwardTransparentPasses(data, Item(1), Item(0)), !c.aFirst);
    }
}

TEST(ForwardSort, TwoPassesOfOneObjectKeepFirstPassFirst)
{
    SortFixture f;
    f.Add().renderQueue = 3000;
    const ForwardPassSortData data = f.Data();
    EXPECT_TRUE(CompareForwardTransparentPasses(data, Item(0, 0, true), Item(0, 1, false)));
    EXPECT_FALSE(CompareForwardTransparentPasses(data, Item(0, 1, false), Item(0, 0, true)));
    EXPECT_TRUE(CompareForwardOpaquePasses(data, Item(0, 0, true), Item(0, 1, false)));
}

TEST(ForwardSort, OpaqueOrderTable)
{
    enum Case
    {
        kFirstPassesBeforeSecond,
        kStaticBatchedFirst,
        kInstancingKeyDescending,
        kDistanceDescending,
        kDistanceBandWithModeOne,
        kNoDistanceBandWithModeTwo,
        kStaticBatchBeforeFirstSubMesh,
    };
    struct
    {
        Case which;
        bool aFirst;
    } const cases[] = {
        {kFirstPassesBeforeSecond, true}, {kStaticBatchedFirst, true}, {kInstancingKeyDescending, true},
        {kDistanceDescending, true},      {kDistanceBandWithModeOne, true}, {kNoDistanceBandWithModeTwo, false},
        {kStaticBatchBeforeFirstSubMesh, false},
    };
    for (const auto& c : cases)
    {
        SortFixture f;
        RenderObjectData& a = f.Add();
        RenderObjectData& b = f.Add();
        a.renderQueue = b.renderQueue = 2000;
        a.materialSortKey = b.materialSortKey = 7 << 20;
        ForwardPassItem itemA = Item(0);
        ForwardPassItem itemB = Item(1);
        bool byDistance = true;
        switch (c.which)
        {
            case kFirstPassesBeforeSecond:
                // Object 1's first pass before object 0's second, whatever their other keys.
                b.sortDistance = -5.0f;
                itemA = Item(1, 0, true);
                itemB = Item(0, 1, false);
                break;
            case kStaticBatchedFirst:
                a.sortDistance = 100.0f;
                f.nodes[0].rendererData.staticBatchSubMeshCount = 1;
                break;
            case kInstancingKeyDescending:
                a.instancingKey = 5;
                b.instancingKey = 3;
                break;
            case kDistanceDescending:
                a.sortDistance = 1.5f;
                b.sortDistance = 1.25f; // one distance band
                break;
            case kDistanceBandWithModeOne:
            case kNoDistanceBandWithModeTwo:
                a.sortDistance = 1.0f;
                b.sortDistance = 1000.0f;
                f.nodes[0].rendererData.lightmapIndex = 2;
                f.nodes[1].rendererData.lightmapIndex = 1;
                byDistance = c.which == kDistanceBandWithModeOne;
                break;
            case kStaticBatchBeforeFirstSubMesh:
                // One material in two static batches: the batch (its combined mesh) decides.
                f.nodes[0].rendererData.staticBatchSubMeshCount = f.nodes[1].rendererData.staticBatchSubMeshCount = 1;
                f.nodes[0].rendererKindValue = 9;
                f.nodes[1].rendererKindValue = 4;
                f.nodes[1].rendererData.staticBatchFirstSubMesh = 3;
                break;
        }
        const ForwardPassSortData data = f.Data(byDistance);
        EXPECT_EQ(CompareForwardOpaquePasses(data, itemA, itemB), c.aFirst) << int(c.which);
        EXPECT_EQ(CompareForwardOpaquePasses(data, itemB, itemA), !c.aFirst) << int(c.which);
    }
    EXPECT_TRUE(ForwardOpaqueSortsByDistance(1, true));
    EXPECT_TRUE(ForwardOpaqueSortsByDistance(0, false));
    EXPECT_FALSE(ForwardOpaqueSortsByDistance(0, true));
    EXPECT_FALSE(ForwardOpaqueSortsByDistance(2, false));
}

TEST(ForwardSort, CanvasBatchOrderSettlesWhatTheDistanceLeavesEqual)
{
    // Object 0 holds the canvas's later batch: transparent draws it second, opaque first.
    for (const bool opaque : {false, true})
    {
        SortFixture f;
        RenderObjectData& a = f.Add();
        RenderObjectData& b = f.Add();
        a.renderQueue = b.renderQueue = opaque ? 2000 : 3000;
        a.materialSortKey = b.materialSortKey = 7 << 20;
        f.nodes[0].batchOrder = 2;
        f.nodes[1].batchOrder = 1;
        const ForwardPassSortData data = f.Data();
        const ForwardPassCompare compare = opaque ? &CompareForwardOpaquePasses : &CompareForwardTransparentPasses;
        EXPECT_EQ(opaque, compare(data, Item(0), Item(1))) << opaque;
        EXPECT_EQ(!opaque, compare(data, Item(1), Item(0))) << opaque;
    }
}

// Random keys from small ranges (many ties but for the object index), one or two passes each.
SortFixture RandomFixture(std::vector<ForwardPassItem>& items, uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    SortFixture f;
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderObjectData& object = f.Add();
        object.sortingKey = random() % 3;
        object.renderQueue = int16_t(2000 + random() % 4 * 500);
        object.sortDistance = float(random() % 8) * 0.75f;
        object.materialSortKey = (random() % 5) << 20;
        object.instancingKey = random() % 3;
        object.sortingGroup = random() % 4 == 0 ? (random() % 3) << 12 : BaseRendererData::kDefaultSortingGroupWord;
        f.nodes.back().rendererData.staticBatchSubMeshCount = uint16_t(random() % 6 == 0 ? 1 : 0);
        f.nodes.back().rendererData.staticBatchFirstSubMesh = uint16_t(random() % 4);
        f.nodes.back().rendererData.lightmapIndex = uint16_t(random() % 3);
        const bool two = random() % 4 == 0;
        items.push_back(Item(i, 0, true));
        if (two)
        {
            items.back().word |= ForwardPassItem::kMultiPassBit;
            items.push_back(Item(i, 1, false));
        }
    }
    std::shuffle(items.begin(), items.end(), random);
    return f;
}

TEST(ForwardSort, TheSortJobOnAWorkerEqualsAStableSort)
{
    cullingtest::WorkerScope workers(2);
    struct
    {
        ForwardPassCompare compare;
        bool opaque;
    } const orders[] = {{&CompareForwardOpaquePasses, true}, {&CompareForwardTransparentPasses, false}};
    for (const auto& order : orders)
    {
        std::vector<ForwardPassItem> items;
        const SortFixture f = RandomFixture(items, 10000, order.opaque ? 7 : 11);
        const ForwardPassSortData data = f.Data();
        std::vector<ForwardPassItem> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return order.compare(data, a, b); });

        JobGroupHandle fence;
        const JobGroupHandle none;
        if (order.opaque)
            ScheduleForwardOpaqueSort(fence, items.data(), items.size(), data, none);
        else
            ScheduleForwardTransparentSort(fence, items.data(), items.size(), data, none);
        SyncJobGroupHandle(fence);
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            ASSERT_EQ(items[i].objectIndex, expected[i].objectIndex) << "at " << i << (order.opaque ? " opaque" : " transparent");
            ASSERT_EQ(items[i].word, expected[i].word) << "at " << i;
        }
    }
}

TEST(ForwardSort, SmallAndSortedInputs)
{
    for (uint32_t count : {0u, 1u, 2u, 31u, 32u, 33u, 500u})
    {
        std::vector<ForwardPassItem> items;
        const SortFixture f = RandomFixture(items, count, count + 1);
        const ForwardPassSortData data = f.Data();
        for (int32_t round = 0; round < 3; ++round)
        {
            if (round == 1)
                std::reverse(items.begin(), items.end());
            SortForwardPassItems(items.data(), items.size(), data, &CompareForwardTransparentPasses);
            EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                [&](const ForwardPassItem& a, const ForwardPassItem& b) { return CompareForwardTransparentPasses(data, a, b); }))
                << count << " round " << round;
        }
    }
}

// --- the job split and callback starts ---

TEST(ForwardJobs, SplitTakesTheLargerOfTheMinimumAndAShareAndAGrabPassMakesOneJob)
{
    struct
    {
        uint32_t items;
        int32_t deviceJobs;
        bool grab;
        int32_t jobs;
        uint32_t perJob;
    } const cases[] = {
        {300, 4, false, 3, 128}, // 128 / 128 / 44
        {300, 4, true, 1, 301},
        {1000, 4, false, 4, 251},
        {0, 1, false, 1, 128},
        {0, 4, false, 1, 128},
        {50, 0, false, 1, 128},
    };
    for (const auto& c : cases)
    {
        const ForwardJobSplit split = ComputeForwardJobSplit(c.items, c.deviceJobs, 128, c.grab);
        EXPECT_EQ(split.jobCount, c.jobs) << c.items << " items, " << c.deviceJobs << " jobs";
        EXPECT_EQ(split.itemsPerJob, c.perJob) << c.items << " items";
    }
    const ForwardJobSplit split = ComputeForwardJobSplit(300, 4, 128, false);
    EXPECT_EQ(300 - 2 * split.itemsPerJob, 44u);
}

TEST(ForwardJobs, EachJobStartsAtTheCallbacksItsItemsHaveNotPassed)
{
    // Two jobs of four items; callback 2 (queue 3500) lies between the 3000 items and the 4000
    // one, so job 1 starts at it.
    const int32_t itemQueues[] = {2000, 2000, 3000, 3000, 3000, 4000};
    const int32_t callbackQueues[] = {1000, 2500, 3500, 4500};
    ForwardCallbackStart starts[2] = {};
    FindJobCallbackStarts(itemQueues, 6, 4, 2, callbackQueues, 4, 10, 0, starts);
    EXPECT_EQ(starts[0].nodeIndex, 10u);
    EXPECT_EQ(starts[0].queue, 0);
    EXPECT_EQ(starts[1].nodeIndex, 12u);
    EXPECT_EQ(starts[1].queue, 3000);

    // A callback at an item's own queue runs before that item's job moves on.
    const int32_t equal[] = {3000};
    FindJobCallbackStarts(itemQueues, 6, 4, 2, equal, 1, 0, 2501, starts);
    EXPECT_EQ(starts[1].nodeIndex, 1u);
}

// --- the draw job's walk ---

TEST(ForwardJobs, DrawStatesCompareByMaterialPassWordLightmapsAndLightBlocks)
{
    struct BlockStorage
    {
        alignas(ForwardLightsBlock) uint8_t bytes[256] = {};
    };
    const ActiveLight lights[2] = {};
    // A block with one pixel light and the values the comparison reads.
    auto makeBlock = [&](BlockStorage& storage, const ActiveLight* main, const ActiveLight* pixel, float occlusion, float lastFade, int32_t probes) {
        ForwardLightsBlock header = {};
        header.mainLight = main;
        header.pixelLightCount = 1;
        header.lightProbeUsage = probes;
        header.lastPixelLightFade = lastFade;
        header.lastVertexLightFade = 1.0f;
        std::memcpy(storage.bytes, &header, sizeof(header));
        ForwardLightsBlock& block = *reinterpret_cast<ForwardLightsBlock*>(storage.bytes);
        const_cast<const ActiveLight**>(block.GetLights())[0] = pixel;
        const_cast<float*>(block.GetOcclusionFactors())[0] = occlusion;
        return &block;
    };
    BlockStorage base, nearOcclusion, farOcclusion, otherMain, otherPixel, otherFade, otherProbes, noProbes;
    const ForwardLightsBlock* block = makeBlock(base, &lights[0], &lights[1], 0.5f, 1.0f, 2);
    const SharedMaterialData* material = reinterpret_cast<const SharedMaterialData*>(&base);
    const ShaderLab::Pass* pass = reinterpret_cast<const ShaderLab::Pass*>(&lights[0]);
    ForwardDrawState previous;
    previous.material = material;
    previous.pass = pass;
    previous.word = 3;
    previous.lightmapIndices = 0xFFFF0001u;
    previous.lights = block;

    struct
    {
        const char* what;
        void (*change)(ForwardDrawState&);
        DrawStateChangeReason reason;
    } const cases[] = {
        {"equal", [](ForwardDrawState&) {}, kDrawStateUnchanged},
        {"material", [](ForwardDrawState& s) { s.material = nullptr; }, kDrawStateMaterial},
        {"pass", [](ForwardDrawState& s) { s.pass = nullptr; }, kDrawStatePass},
        {"odd negative scale", [](ForwardDrawState& s) { s.word |= ForwardDrawState::kOddNegativeScaleBit; }, kDrawStateOddNegativeScale},
        {"receives shadows", [](ForwardDrawState& s) { s.word |= ForwardDrawState::kReceiveShadowsBit; }, kDrawStateReceiveShadows},
        {"sub-shader", [](ForwardDrawState& s) { s.word = 4; }, kDrawStateOther},
        {"LOD fade", [](ForwardDrawState& s) { s.word |= ForwardDrawState::kLODFadeBit; }, kDrawStateOther},
        {"lightmap", [](ForwardDrawState& s) { s.lightmapIndices = 0xFFFF0002u; }, kDrawStateLightmap},
        {"no block", [](ForwardDrawState& s) { s.lights = nullptr; }, kDrawStateLights},
    };
    for (const auto& c : cases)
    {
        ForwardDrawState current = previous;
        c.change(current);
        EXPECT_EQ(c.reason, CompareForwardDrawStates(current, previous)) << c.what;
    }

    const struct
    {
        const char* what;
        const ForwardLightsBlock* block;
        bool equal;
    } blocks[] = {
        {"occlusion within 0.000001", makeBlock(nearOcclusion, &lights[0], &lights[1], 0.5000005f, 1.0f, 2), true},
        {"another probe mode that uses probes", makeBlock(otherProbes, &lights[0], &lights[1], 0.5f, 1.0f, 3), true},
        {"occlusion further off", makeBlock(farOcclusion, &lights[0], &lights[1], 0.50001f, 1.0f, 2), false},
        {"another main light", makeBlock(otherMain, &lights[1], &lights[1], 0.5f, 1.0f, 2), false},
        {"another pixel light", makeBlock(otherPixel, &lights[0], &lights[0], 0.5f, 1.0f, 2), false},
        {"another last-light fade", makeBlock(otherFade, &lights[0], &lights[1], 0.5f, 0.75f, 2), false},
        {"no probes", makeBlock(noProbes, &lights[0], &lights[1], 0.5f, 1.0f, 0), false},
    };
    for (const auto& b : blocks)
    {
        EXPECT_EQ(b.equal, AreForwardLightsBlocksEqual(*b.block, *block)) << b.what;
        ForwardDrawState current = previous;
        current.lights = b.block;
        EXPECT_EQ(b.equal ? kDrawStateUnchanged : kDrawStateLights, CompareForwardDrawStates(current, previous)) << b.what;
    }
}

// What a node's draw saw on the device: its id, the SH vectors, "_LightColor0" and the scissor.
struct DrawSeen
{
    int32_t node;
    Vector4f shAr, shC, lightColor;
    bool scissor;
    RectInt scissorRect;
};

std::vector<DrawSeen>& DrawsSeen()
{
    static std::vector<DrawSeen> s_Seen;
    return s_Seen;
}

Vector4f BuiltinVector(const char* name)
{
    const int32_t index = GetBuiltinPropertyIndex(FastPropertyName(name));
    return GetGfxDevice()->GetBuiltinParamValues().vectors[index];
}

void RecordDraw(const RenderNode& node, int32_t materialIndex)
{
    batchertest::LogDraw(node, materialIndex);
    GfxDevice& device = *GetGfxDevice();
    DrawsSeen().push_back({node.instanceID, BuiltinVector("kestu_SHAr"), BuiltinVector("kestu_SHC"), BuiltinVector("_LightColor0"),
        device.IsScissorEnabled(), device.GetScissorRect()});
}

class ForwardJobTest : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        ForwardLoopTest::SetUp();
        SetGfxDevice(&m_Device);
        batchertest::DrawLog().clear();
        DrawsSeen().clear();
        m_Shader = batchertest::BuildShader(batchertest::OnePassShader(std::string(), 0x19));
        ASSERT_NE(nullptr, batchertest::FirstPass(m_Shader));
        m_Material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        m_Material->shader = m_Shader;
        m_NodeMaterial.sharedData = m_Material;
        m_NodeMaterial.customValue = -1;
        m_Job = KESTU_NEW(ForwardShaderRenderLoop, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
        m_Job->context = CreateRenderLoopContext(MakeCamera(), *m_Shared, *m_Loop);
        m_Job->flags = ForwardShaderRenderLoop::kDynamicBatching;
        // The camera's pixel rectangle as its render step would have set it.
        m_Job->context->pixelRect = Rectf(0.0f, 0.0f, 1000.0f, 500.0f);
    }
    void TearDown() override
    {
        for (RenderNode& node : m_Shared->queue.GetNodes())
            node.materials = nullptr;
        if (m_Job != nullptr)
            m_Job->Release();
        for (SharedLightData* light : m_Lights)
            light->Release();
        if (m_Material != nullptr)
            m_Material->Release();
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        SetGfxDevice(nullptr);
        ForwardLoopTest::TearDown();
    }

    // A light of the type whose colour is (level, level, level, 1), over the left quarter of the
    // view's lower half.
    const ActiveLight* MakeLight(int32_t type, float level)
    {
        SharedLightData* light = KESTU_NEW(SharedLightData, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
        light->m_Type = type;
        light->m_LightRecord.color = ColorRGBAf(level, level, level, 1.0f);
        m_Lights.push_back(light);
        ActiveLight& active = m_ActiveLights[m_Lights.size() - 1];
        active.light = light;
        active.type = type;
        active.screenRects[0] = active.screenRects[1] = Rectf(0.0f, 0.0f, 0.25f, 0.5f);
        return &active;
    }

    // A node drawing with the test material, its object and its light block.
    void AddDrawnObject(const ActiveLight* mainLight, std::initializer_list<const ActiveLight*> pixelLights = {}, float lastFade = 1.0f,
        const SHShaderConstants& sh = kDefaultSHShaderConstants)
    {
        const int32_t index = int32_t(m_Shared->queue.GetNodes().size());
        RenderNode& node = m_Shared->queue.GetNodes().push_back();
        batchertest::MakeLoggingNode(node, index + 1);
        node.drawCallback = &RecordDraw;
        node.materials = &m_NodeMaterial;
        node.materialCount = 1;
        node.probeVolumeIndex = RenderNode::kNoProbe;
        RenderObjectData object = {};
        object.shader = m_Shader;
        object.nodeIndex = uint32_t(index);
        object.subShaderIndex = -1;
        object.renderQueue = m_NextQueue;
        m_Job->objects.push_back(object);

        ForwardLightsBlock header = {};
        header.sh = sh;
        header.mainLight = mainLight;
        header.pixelLightCount = int32_t(pixelLights.size());
        header.lastPixelLightFade = lastFade;
        header.lastVertexLightFade = 1.0f;
        const size_t offset = m_Job->lightBlocks.size();
        m_Job->lightBlocks.resize_initialized(offset + header.GetSize(), 0);
        std::memcpy(m_Job->lightBlocks.data() + offset, &header, sizeof(header));
        ForwardLightsBlock& block = *reinterpret_cast<ForwardLightsBlock*>(m_Job->lightBlocks.data() + offset);
        int32_t i = 0;
        for (const ActiveLight* light : pixelLights)
        {
            const_cast<const ActiveLight**>(block.GetLights())[i] = light;
            const_cast<float*>(block.GetOcclusionFactors())[i++] = 1.0f;
        }
        m_Job->lightBlockOffsets.push_back(int32_t(offset));
    }

    void AddItem(uint32_t objectIndex, int32_t passType)
    {
        m_Job->passItems.push_back({batchertest::FirstPass(m_Shader), objectIndex, ForwardPassItem::MakeWord(0, uint32_t(passType), true, false, false)});
    }

    // One job over every item (the opaque range unless transparent).
    void RunJob(bool transparent = false, bool last = true)
    {
        ShaderPassContext passContext;
        ForwardShaderRenderLoopScratch* scratch =
            KESTU_NEW(ForwardShaderRenderLoopScratch, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, *m_Job->context, passContext);
        scratch->endItem = uint32_t(m_Job->passItems.size());
        scratch->isLastJob = last;
        scratch->firstCallbackNode = m_Shared->queue.GetCallbackNodeStart();
        scratch->currentQueue = scratch->queueRangeStart = transparent ? 2501 : 0;
        scratch->queueRangeEnd = transparent ? 5000 : 2501;
        ForwardShaderRenderLoop::ExecuteDrawJob(scratch, m_Job);
        scratch->Release();
    }

    // Callback nodes that log "callback <queue>" where the draws log their runs.
    static void LogCallbackNode(RenderNodeQueue& queue, uint32_t index, ShaderPassContext&)
    {
        batchertest::DrawLog().push_back("callback " + std::to_string(queue.GetNodes()[index].callbackQueue));
    }
    void AddCallbacks(std::initializer_list<int32_t> queues)
    {
        for (int32_t q : queues)
            m_Shared->queue.AddCallbackNode(q, &LogCallbackNode, nullptr);
    }

    int16_t m_NextQueue = 0;

    GfxDeviceRecorder m_Device;
    Shader* m_Shader = nullptr;
    SharedMaterialData* m_Material = nullptr;
    RenderNodeMaterial m_NodeMaterial = {};
    ForwardShaderRenderLoop* m_Job = nullptr;
    std::vector<SharedLightData*> m_Lights;
    ActiveLight m_ActiveLights[4];
};

// The suite holds fixture-less tests too, so these share its plain test type id.
#define FORWARD_JOB_TEST(name) GTEST_TEST_(ForwardJobs, name, ForwardJobTest, ::testing::internal::GetTestTypeId())

constexpr int32_t kAlways = 0;
constexpr int32_t kForwardBase = 4;
constexpr int32_t kForwardAdd = 5;

FORWARD_JOB_TEST(EqualStatesJoinOneRunAndAnotherMainLightStartsAnother)
{
    const ActiveLight* first = MakeLight(kLightDirectional, 1.0f);
    const ActiveLight* second = MakeLight(kLightDirectional, 0.5f);
    AddDrawnObject(first);
    AddDrawnObject(first);
    AddDrawnObject(second);
    AddDrawnObject(second);
    for (uint32_t i = 0; i < 4; ++i)
        AddItem(i, kForwardBase);
    RunJob();
    EXPECT_EQ((std::vector<std::string>{"run 1:0 2:0 mask 19 dynamic 1", "run 3:0 4:0 mask 19 dynamic 1"}), batchertest::DrawLog());
}

FORWARD_JOB_TEST(AdditiveLightsDrawOneByOneUnderTheirScissorAndTheLastTakesItsFade)
{
    const ActiveLight* lights[3] = {MakeLight(kLightPoint, 1.0f), MakeLight(kLightDirectional, 0.5f), MakeLight(kLightSpot, 0.8f)};
    AddDrawnObject(nullptr, {lights[0], lights[1], lights[2]}, 0.25f);
    AddDrawnObject(nullptr, {lights[0], lights[1], lights[2]}, 0.25f);
    AddItem(0, kForwardBase);
    AddItem(0, kForwardAdd);
    // Equal to object 0's base state, but after an additive pass: applied again, drawn on its own.
    AddItem(1, kForwardBase);
    const RectInt saved(1, 2, 30, 40);
    m_Device.SetScissorRect(saved);
    m_Device.ClearLines();
    RunJob();
    // The base pass, each light's additive pass, and the base pass again.
    EXPECT_EQ(5u, m_Device.CountCalls("AddSetPassCallStat"));

    const std::vector<DrawSeen>& seen = DrawsSeen();
    ASSERT_EQ(5u, seen.size());
    // The light's quarter of the 1000 x 500 pixel rectangle is 250 x 250.
    const RectInt lightRect(0, 0, 250, 250);
    const struct
    {
        int32_t node;
        float light;
        bool scissorIsLight;
    } expected[] = {{1, 0.0f, false}, {1, 1.0f, true}, {1, 0.5f, false}, {1, 0.8f * 0.25f, true}, {2, 0.0f, false}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].node, seen[i].node) << i;
        EXPECT_NEAR(expected[i].light, seen[i].lightColor.x, 1e-6f) << i;
        const RectInt want = expected[i].scissorIsLight ? lightRect : saved;
        EXPECT_TRUE(seen[i].scissor) << i;
        EXPECT_EQ(want.x, seen[i].scissorRect.x) << i;
        EXPECT_EQ(want.width, seen[i].scissorRect.width) << i;
        EXPECT_EQ(want.height, seen[i].scissorRect.height) << i;
    }
    EXPECT_TRUE(m_Device.IsScissorEnabled());
    EXPECT_EQ(saved.width, m_Device.GetScissorRect().width);
    EXPECT_EQ(saved.x, m_Device.GetScissorRect().x);
}

FORWARD_JOB_TEST(OnlyTheBasePassTakesTheBlocksSHAndOtherPassesTheZeroProbe)
{
    SHShaderConstants sh = kDefaultSHShaderConstants;
    sh.vectors[0] = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    sh.vectors[6] = Vector4f(0.5f, 0.6f, 0.7f, 1.0f);
    AddDrawnObject(nullptr, {}, 1.0f, sh);
    AddDrawnObject(nullptr, {}, 1.0f, sh);
    AddItem(0, kForwardBase);
    AddItem(1, kAlways);
    RunJob();
    const std::vector<DrawSeen>& seen = DrawsSeen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(sh.vectors[0], seen[0].shAr);
    EXPECT_EQ(sh.vectors[6], seen[0].shC);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), seen[1].shAr);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), seen[1].shC);
}

FORWARD_JOB_TEST(AnEmptyRangeStillRestoresTheScissorAndClearsInstancing)
{
    m_Device.DisableScissor();
    RunJob();
    EXPECT_FALSE(m_Device.IsScissorEnabled());
    EXPECT_TRUE(batchertest::DrawLog().empty());
}

FORWARD_JOB_TEST(CallbackNodesRunBetweenTheItemsTheirQueueLiesBetween)
{
    for (int16_t q : {int16_t(2000), int16_t(2300)})
    {
        m_NextQueue = q;
        AddDrawnObject(nullptr);
    }
    AddCallbacks({2450, 1000, 2200});
    AddItem(0, kAlways);
    AddItem(1, kAlways);
    RunJob();
    EXPECT_EQ((std::vector<std::string>{"callback 1000", "draw 1 0", "callback 2200", "draw 2 0", "callback 2450"}),
        batchertest::DrawLog());
}

// After the last item only the last job runs what is left of its range: below 2501 for the
// opaque list, below 5000 for the transparent one, nothing under the range's start (2501 for the
// transparent list); an empty range runs them too.
FORWARD_JOB_TEST(TheLastJobRunsTheTrailingCallbacksOfItsRange)
{
    struct Case
    {
        const char* what;
        bool transparent, last, withItem;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"opaque", false, true, true, {"callback 100", "draw 1 0", "callback 2400", "callback 2500"}},
        {"transparent", true, true, true, {"draw 1 0", "callback 2501", "callback 3000", "callback 4999"}},
        {"not the last job", false, false, true, {"callback 100", "draw 1 0"}},
        {"empty opaque range", false, true, false, {"callback 100", "callback 2400", "callback 2500"}},
        {"empty transparent range", true, true, false, {"callback 2501", "callback 3000", "callback 4999"}},
    };
    m_NextQueue = 2000;
    AddDrawnObject(nullptr);
    AddCallbacks({100, 2400, 2500, 2501, 3000, 4999, 5000});
    for (const Case& c : cases)
    {
        m_Job->passItems.clear();
        if (c.withItem)
            AddItem(0, kAlways);
        batchertest::DrawLog().clear();
        RunJob(c.transparent, c.last);
        EXPECT_EQ(c.log, batchertest::DrawLog()) << c.what;
    }
}

// A device that splits the draws into as many jobs as it can.
class FourJobRecorder : public GfxDeviceRecorder
{
public:
    int32_t GetRenderJobCount(int32_t) override { return 4; }
};

// 300 items in three jobs of 128, 128 and 44 (queues 2000, 2100, 2300): the start-finding job
// gives each job the callbacks its items have not passed, so each runs once, in queue order, at
// its place among the draws.
FORWARD_JOB_TEST(SeveralJobsShareTheCallbacksByWhereTheirItemsStart)
{
    for (int i = 0; i < 300; ++i)
    {
        m_NextQueue = int16_t(i < 128 ? 2000 : i < 256 ? 2100 : 2300);
        AddDrawnObject(nullptr);
        AddItem(uint32_t(i), kAlways);
    }
    AddCallbacks({2400, 1000, 2200, 2050});
    cullingtest::WorkerScope workers(2);
    FourJobRecorder device;
    SetGfxDevice(&device);
    JobGroupHandle sorted;
    ShaderPassContext passContext;
    ForwardShaderRenderLoop::ScheduleDrawJobs(*m_Job, sorted, true, true, passContext);
    SetGfxDevice(&m_Device);
    std::vector<std::string> log;
    for (const std::string& entry : batchertest::DrawLog())
    {
        const std::string kind = entry.rfind("callback", 0) == 0 ? entry : "draws";
        if (log.empty() || kind != "draws" || log.back() != "draws")
            log.push_back(kind);
    }
    EXPECT_EQ((std::vector<std::string>{"callback 1000", "draws", "callback 2050", "draws", "callback 2200", "draws", "callback 2400"}), log);
}

// The forward calls' camera events, with a step that records each event before running the
// camera's own step, and render callbacks that record their codes.
std::vector<std::string>& ForwardEventLog()
{
    static std::vector<std::string> log;
    return log;
}

void LogForwardEvent(Camera& camera, int32_t event)
{
    ForwardEventLog().push_back("event " + std::to_string(event));
    ExecuteCameraEventCommandBuffers(camera, event);
}

void LogRenderCallback(Camera&, void* code)
{
    ForwardEventLog().push_back("callback " + std::to_string(reinterpret_cast<intptr_t>(code)));
}

class ForwardEvents : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        ForwardLoopTest::SetUp();
        SetGfxDevice(&m_Device);
        m_SavedSteps = GetRenderLoopSteps();
        GetRenderLoopSteps().cameraEvent = &LogForwardEvent;
        m_OwnPassContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnPassContext)
            CreateGlobalShaderPassContext();
        ForwardEventLog().clear();
    }
    void TearDown() override
    {
        if (m_Lightmaps != nullptr)
        {
            SetManagerPtrInContext(kLightmapSettings, m_PreviousLightmaps);
            DestroySingleObject(m_Lightmaps);
        }
        if (m_OwnPassContext)
            DestroyGlobalShaderPassContext();
        GetRenderLoopSteps() = m_SavedSteps;
        SetGfxDevice(nullptr);
        ForwardLoopTest::TearDown();
    }

    // One forward call over an empty list.
    void Run(Camera& camera, bool opaque, bool mainOpaquePass)
    {
        RenderLoopContext& context = *CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
        RenderObjectDataList objects(MemLabelIdentifier::TempJobAlloc);
        CullResults results;
        m_Device.ClearLines();
        RunForwardShaderRenderLoop(context, objects, results, opaque, false, mainOpaquePass, 0);
    }

    void UseLightmapSettings()
    {
        m_PreviousLightmaps = GetManagerPtrFromContext(kLightmapSettings);
        m_Lightmaps = ProduceObject<LightmapSettings>();
        SetManagerPtrInContext(kLightmapSettings, m_Lightmaps);
    }

    GfxDeviceRecorder m_Device;
    RenderLoopSteps m_SavedSteps = {};
    bool m_OwnPassContext = false;
    Object* m_PreviousLightmaps = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
};

// The opaque call fires 10 then 11, the transparent call 16 then 17; the camera's render
// callbacks of codes 1 (event 10), 0 (event 16) and 2 (event 17) run inside their events.
TEST_F(ForwardEvents, EachCallFiresItsEventsAroundTheDrawsWithTheCamerasCallbacks)
{
    const struct
    {
        bool opaque;
        std::vector<std::string> expected;
    } cases[] = {
        {true, {"event 10", "callback 1", "event 11"}},
        {false, {"event 16", "callback 0", "event 17", "callback 2"}},
    };
    Camera& camera = MakeCamera();
    for (intptr_t code = 0; code < 3; ++code)
        camera.AddRenderCallback(&LogRenderCallback, reinterpret_cast<void*>(code), int32_t(code));
    for (const auto& c : cases)
    {
        ForwardEventLog().clear();
        Run(camera, c.opaque, false);
        EXPECT_EQ(c.expected, ForwardEventLog()) << (c.opaque ? "opaque" : "transparent");
    }
}

// Only the main opaque pass clears the camera target, with the camera's clear flags.
TEST_F(ForwardEvents, OnlyTheMainOpaquePassClears)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(kCameraClearSolidColor);
    const struct
    {
        bool opaque, mainOpaquePass;
        size_t clears;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, false, 0}};
    for (const auto& c : cases)
    {
        Run(camera, c.opaque, c.mainOpaquePass);
        EXPECT_EQ(c.clears, m_Device.CountCalls("Clear")) << c.opaque << " " << c.mainOpaquePass;
    }
}

// Before its draws every call writes the shadow fade centre and type (1 for a spherical fade)
// from the context's shadow culling into the device's built-ins; without shadow records the
// camera's set-up is not run again.
TEST_F(ForwardEvents, TheCallWritesTheShadowFadeCentreAndType)
{
    int32_t slot = -1;
    ASSERT_TRUE(BuiltinPropertyNameIndex::FindVector("kestu_ShadowFadeCenterAndType", &slot));
    const struct
    {
        bool sphere;
        Vector4f expected;
    } cases[] = {{true, Vector4f(1, 2, 3, 1)}, {false, Vector4f(1, 2, 3, 0)}};
    Camera& camera = MakeCamera();
    for (const auto& c : cases)
    {
        RenderLoopContext& context = *CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
        context.shadowCullData.cullSphereCentre = Vector3f(1, 2, 3);
        context.shadowCullData.useCullSphere = c.sphere;
        RenderObjectDataList objects(MemLabelIdentifier::TempJobAlloc);
        CullResults results;
        m_Device.ClearLines();
        RunForwardShaderRenderLoop(context, objects, results, true, false, false, 0);
        EXPECT_EQ(c.expected, m_Device.GetBuiltinParamValues().vectors[slot]) << c.sphere;
        EXPECT_EQ(0u, m_Device.CountCalls("SetViewport")) << "no second camera set-up";
    }
}

// Every call sets the lightmap decode values on the pass context: a scene without lightmaps
// decodes its lightmaps as plain colour (1, 1, 0, 0).
TEST_F(ForwardEvents, TheCallSetsTheLightmapDecodeValues)
{
    UseLightmapSettings();
    ShaderPropertySheet& properties = GetGlobalShaderPassContext()->properties;
    properties.SetVector(FastPropertyName("kestu_Lightmap_HDR"), Vector4f(0, 0, 0, 0));
    Run(MakeCamera(), false, false);
    const int index = properties.FindVectorProperty(FastPropertyName("kestu_Lightmap_HDR"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), properties.GetVector(index));
    EXPECT_GE(properties.FindVectorProperty(FastPropertyName("kestu_DynamicLightmap_HDR")), 0);
}
} // namespace
