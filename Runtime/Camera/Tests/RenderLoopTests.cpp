// The render-loop dispatch: records built from render nodes (queues, slots, submeshes, keys),
// sort distances by mode, sorting groups, replacement sub-shaders, and the frame's order of loops,
// events and projections with recording steps; the context's references.
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A shader of sub-shaders, each with its tags (name, value); sub-shader 0 active.
Shader* MakeShader(std::initializer_list<std::initializer_list<std::pair<const char*, const char*>>> subShaders)
{
    Shader* shader = ProduceObject<Shader>();
    ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
    for (const auto& tags : subShaders)
    {
        ShaderLab::SubShader* subShader = KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, 0);
        for (const auto& tag : tags)
            subShader->SetTag(GetShaderTagID(tag.first), GetShaderTagID(tag.second));
        subShader->Resolve(shader);
        runtime->AddSubShader(subShader);
    }
    runtime->ResolveActiveSubShader(shader);
    shader->SetShaderLabShader(runtime);
    return shader;
}

struct Slot
{
    SharedMaterialData* material;
    int32_t customQueue;
};

const TestModules kRenderLoopModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true, .activeScene = true, .registerModules = true};

class RenderLoopTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kRenderLoopModules; }

    void SetUp() override
    {
        CameraTest::SetUp();
        m_Shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
        m_Loop = CreateRenderLoop();
    }

    void TearDown() override
    {
        DeleteRenderLoop(m_Loop);
        if (m_Shared != nullptr)
            ReleaseSharedRenderData(m_Shared);
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        CameraTest::TearDown();
    }

    Shader* Keep(Shader* shader)
    {
        m_Objects.push_back(shader);
        return shader;
    }

    // Material data of the shader with the instance ID (the fixture holds one reference).
    SharedMaterialData* MakeMaterial(Shader* shader, int32_t instanceID = 1, bool instancing = false)
    {
        SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        material->shader = shader;
        material->materialInstanceID = instanceID;
        material->enableInstancing = instancing;
        m_Materials.push_back(material);
        return material;
    }

    // A node at the centre with the slots (each slot holds a reference, as node fills do).
    RenderNode& AddNode(std::initializer_list<Slot> slots, const Vector3f& centre = Vector3f(0.0f, 0.0f, 0.0f))
    {
        std::vector<RenderNodeMaterial>& materials = m_SlotStorage.emplace_back();
        for (const Slot& slot : slots)
        {
            slot.material->AddRef();
            materials.push_back(RenderNodeMaterial{slot.material, slot.customQueue});
        }
        RenderNode& node = m_Shared->queue.GetNodes().push_back();
        node = RenderNode{};
        node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.materialCount = int32_t(materials.size());
        node.materials = materials.empty() ? nullptr : materials.data();
        return node;
    }

    // The context of a render of the camera, its parameters set up.
    RenderLoopContext& Context(Camera& camera)
    {
        RenderLoopContext& context = *CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
        SetupRenderLoopCameraParameters(*m_Loop, false);
        return context;
    }

    SharedRenderData* m_Shared = nullptr;
    RenderLoop* m_Loop = nullptr;

private:
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<Object*> m_Objects;
    std::deque<std::vector<RenderNodeMaterial>> m_SlotStorage;
};

using RenderLoopLists = RenderLoopTest;
using RenderLoopSortDistance = RenderLoopTest;
using RenderLoopSortingGroups = RenderLoopTest;
using RenderLoopReplacement = RenderLoopTest;

TEST_F(RenderLoopLists, QueuesSplitAtTwentyFiveHundredAndACustomQueueWins)
{
    struct
    {
        const char* shaderQueue;
        int32_t customQueue;
        bool opaque;
        int32_t queue;
    } const cases[] = {
        {"Geometry+500", -1, true, 2500},
        {"Geometry+501", -1, false, 2501},
        {"Overlay", -1, false, 4000},
        {"Transparent", 0, true, 0}, // the material's 0, not the shader's 3000
    };
    Camera& camera = MakeCamera();
    for (const auto& c : cases)
        AddNode({{MakeMaterial(Keep(MakeShader({{{"Queue", c.shaderQueue}}}))), c.customQueue}});
    RenderLoopContext& context = Context(camera);
    BuildRenderObjectLists(context, ReplacementShaderRequest());
    uint32_t opaque = 0, transparent = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        const RenderObjectDataList& list = c.opaque ? context.opaqueObjects : context.transparentObjects;
        const RenderObjectData& record = list[c.opaque ? opaque++ : transparent++];
        EXPECT_EQ(i, record.nodeIndex);
        EXPECT_EQ(c.queue, record.renderQueue) << c.shaderQueue;
        EXPECT_EQ(-1, record.subShaderIndex);
    }
    EXPECT_EQ(2u, context.opaqueObjects.size());
    EXPECT_EQ(2u, context.transparentObjects.size());
}

TEST_F(RenderLoopLists, ShadowsOnlyRenderersAndEmptyNodesMakeNoRecords)
{
    Camera& camera = MakeCamera();
    SharedMaterialData* material = MakeMaterial(Keep(MakeShader({{{"Queue", "Geometry"}}})));
    for (uint32_t mode = 0; mode < 4; ++mode)
        AddNode({{material, -1}}).rendererData.flags = mode << BaseRendererData::kCastShadowsShift;
    AddNode({});
    RenderLoopContext& context = Context(camera);
    BuildRenderObjectLists(context, ReplacementShaderRequest());
    ASSERT_EQ(3u, context.opaqueObjects.size());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, context.opaqueObjects[i].nodeIndex);
}

TEST_F(RenderLoopLists, SlotsGiveMaterialIndicesSubmeshesAndOneSortDistance)
{
    struct
    {
        uint16_t first;
        uint16_t count;
        uint16_t submeshes[3];
    } const cases[] = {
        {4, 2, {4, 5, 5}}, // a static batch with fewer submeshes than materials
        {0, 0, {0, 1, 2}},
    };
    Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    SharedMaterialData* material = MakeMaterial(Keep(MakeShader({{{"Queue", "Geometry"}}})));
    for (const auto& c : cases)
    {
        RenderNode& node = AddNode({{material, -1}, {material, -1}, {material, -1}}, Vector3f(1.0f, 2.0f, 3.0f));
        node.rendererData.staticBatchFirstSubMesh = c.first;
        node.rendererData.staticBatchSubMeshCount = c.count;
    }
    RenderLoopContext& context = Context(camera);
    BuildRenderObjectLists(context, ReplacementShaderRequest());
    ASSERT_EQ(6u, context.opaqueObjects.size());
    // (1, 2, 13) from the camera: 174 squared.
    for (size_t n = 0; n < std::size(cases); ++n)
        for (size_t j = 0; j < 3; ++j)
        {
            const RenderObjectData& record = context.opaqueObjects[n * 3 + j];
            EXPECT_EQ(j * 2, record.materialIndex);
            EXPECT_EQ(cases[n].submeshes[j], record.subMeshIndex) << n << " " << j;
            EXPECT_FLOAT_EQ(-174.0f, record.sortDistance);
            EXPECT_FLOAT_EQ(13.0f, record.viewDistance);
            EXPECT_EQ(BaseRendererData::kDefaultSortKey, record.sortingKey);
        }
}

TEST_F(RenderLoopLists, MaterialAndInstancingKeysFollowTheMaterialsInstancing)
{
    Camera& camera = MakeCamera();
    Shader* shader = Keep(MakeShader({{{"Queue", "Geometry"}}}));
    for (bool instancing : {false, true})
    {
        RenderNode& node = AddNode({{MakeMaterial(shader, 7, instancing), -1}});
        // A single property block: its hash in bits 1-31 of the word (the low 20 bits 0xDE123).
        node.customPropertiesFlags = 0xABCDE123u << 1;
        node.rendererKindValue = 0x2A;
        node.rendererData.staticBatchFirstSubMesh = 3;
        node.rendererData.staticBatchSubMeshCount = 1;
    }
    RenderLoopContext& context = Context(camera);
    BuildRenderObjectLists(context, ReplacementShaderRequest());
    ASSERT_EQ(2u, context.opaqueObjects.size());
    EXPECT_EQ((7u << 20) | 0xDE123u, context.opaqueObjects[0].materialSortKey);
    EXPECT_EQ(0u, context.opaqueObjects[0].instancingKey);
    EXPECT_EQ(7u << 20, context.opaqueObjects[1].materialSortKey);
    EXPECT_EQ((0x2Au << 16) | 3u, context.opaqueObjects[1].instancingKey);
}

TEST_F(RenderLoopSortDistance, EachModeMeasuresItsWay)
{
    struct
    {
        bool orthographic;
        int32_t mode;
        Vector3f axis;
        Vector3f centre;
        float fudge;
        float expected;
    } const cases[] = {
        // Perspective: minus the squared distance, the fudge moving the distance first.
        {false, 1, {}, {0.0f, 3.0f, -10.0f}, 0.0f, -9.0f},
        {false, 1, {}, {0.0f, 3.0f, -10.0f}, -5.0f, 4.0f},
        {false, 1, {}, {0.0f, 3.0f, -10.0f}, 1.0f, -16.0f},
        // Orthographic: the view-space z (the camera at z = -10 looks along +z: z = 5 is -15).
        {true, 2, {}, {0.0f, 0.0f, 5.0f}, 0.0f, -15.0f},
        {true, 2, {}, {0.0f, 0.0f, 5.0f}, 2.0f, -17.0f},
        // A custom axis: minus the projection and the fudge.
        {false, 3, {0.0f, 1.0f, 0.0f}, {4.0f, 6.0f, 1.0f}, 0.5f, -6.5f},
        // The default mode by projection; a value a script stored out of range sorts as perspective.
        {true, 0, {}, {0.0f, 0.0f, 5.0f}, 0.0f, -15.0f},
        {false, 0, {}, {0.0f, 3.0f, -10.0f}, 0.0f, -9.0f},
        {true, 77, {}, {0.0f, 3.0f, -10.0f}, 0.0f, -9.0f},
    };
    Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    for (const auto& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetTransparencySortMode(c.mode);
        camera.SetTransparencySortAxis(c.axis);
        RenderLoopContext& context = Context(camera);
        EXPECT_EQ(c.mode == 0 ? (c.orthographic ? 2 : 1) : c.mode == 77 ? 1 : c.mode, context.transparencySortMode);
        float sortDistance = 0.0f;
        float viewZ = 0.0f;
        ComputeSortDistance(context, c.centre, sortDistance, viewZ, c.fudge);
        EXPECT_FLOAT_EQ(c.expected, sortDistance) << c.mode << " fudge " << c.fudge;
        EXPECT_FLOAT_EQ(-(c.centre.z + 10.0f), viewZ);
    }
}

TEST_F(RenderLoopSortDistance, ImplicitSettingsFollowTheGraphicsSettingsUntilAScriptSetsAMode)
{
    GraphicsSettings* settings = ProduceObject<GraphicsSettings>();
    settings->Reset();
    settings->m_TransparencySortMode = 3;
    settings->m_TransparencySortAxis = Vector3f(1.0f, 0.0f, 0.0f);
    Object* previous = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, settings);
    Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    ASSERT_TRUE(camera.m_ImplicitTransparencySortSettings);
    RenderLoopContext& context = Context(camera);
    EXPECT_EQ(3, context.transparencySortMode);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), context.sortAxis);
    camera.SetTransparencySortMode(2);
    EXPECT_EQ(2, Context(camera).transparencySortMode);
    SetManagerPtrInContext(kGraphicsSettings, previous);
    DestroySingleObject(settings);
}

TEST_F(RenderLoopSortingGroups, AGroupLendsItsPositionAndKeyButNotItsWord)
{
    Camera& camera = MakeCamera("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    camera.SetOrthographic(true);
    m_Shared->sortingGroups.resize_initialized(8, SortingGroupSortRecord{});
    m_Shared->sortingGroups[5] = SortingGroupSortRecord{Vector3f(0.0f, 0.0f, 30.0f), {0.0f, 0.0f}, 0x80058001u};
    SharedMaterialData* material = MakeMaterial(Keep(MakeShader({{{"Queue", "Transparent"}}})));
    const uint32_t words[] = {(5u << 12) | 7u, (9u << 12) | 2u, BaseRendererData::kDefaultSortingGroupWord};
    for (uint32_t word : words)
    {
        RenderNode& node = AddNode({{material, -1}}, Vector3f(0.0f, 0.0f, 2.0f));
        node.rendererData.sortingGroupWord = word;
        node.rendererData.sortKey = 0x80008003u;
    }
    RenderLoopContext& context = Context(camera);
    BuildRenderObjectLists(context, ReplacementShaderRequest());
    ASSERT_EQ(3u, context.transparentObjects.size());
    const struct
    {
        uint32_t key;
        float sortDistance;
    } expected[] = {{0x80058001u, -40.0f}, {0x80008003u, -12.0f}, {0x80008003u, -12.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].key, context.transparentObjects[i].sortingKey) << i;
        EXPECT_FLOAT_EQ(expected[i].sortDistance, context.transparentObjects[i].sortDistance) << i;
        EXPECT_EQ(words[i], context.transparentObjects[i].sortingGroup) << i;
    }
}

TEST_F(RenderLoopReplacement, TheTagPicksTheSubShaderOrLeavesTheMaterialOut)
{
    Shader* replacement = Keep(MakeShader({{{"RenderType", "Opaque"}, {"Queue", "Background"}}, {{"RenderType", "Transparent"}, {"Queue", "Transparent+500"}}}));
    Shader* opaqueShader = Keep(MakeShader({{{"RenderType", "Opaque"}, {"Queue", "Geometry"}}}));
    Shader* untagged = Keep(MakeShader({{{"Queue", "Geometry"}}}));
    SharedMaterialData* opaque = MakeMaterial(opaqueShader, 1);
    SharedMaterialData* plain = MakeMaterial(untagged, 2);
    SharedMaterialData* overridden = MakeMaterial(opaqueShader, 3);
    overridden->stringTagMap.push_back(std::make_pair(GetShaderTagID("RenderType"), GetShaderTagID("Transparent")));

    const struct
    {
        const char* tag;
        int32_t opaque;
        int32_t plain;
        int32_t overridden;
    } cases[] = {
        {"", 0, 0, 0},
        {"RenderType", 0, -1, 1},
    };
    for (const auto& c : cases)
    {
        ReplacementShaderRequest request;
        request.shader = replacement;
        request.tag = GetShaderTagID(c.tag);
        EXPECT_EQ(c.opaque, SelectReplacementSubShader(opaque, opaqueShader, request)) << c.tag;
        EXPECT_EQ(c.plain, SelectReplacementSubShader(plain, untagged, request)) << c.tag;
        EXPECT_EQ(c.overridden, SelectReplacementSubShader(overridden, opaqueShader, request)) << c.tag;
    }
    EXPECT_EQ(0, SelectReplacementSubShader(plain, untagged, ReplacementShaderRequest())) << "no replacement: the active sub-shader";

    // Through the lists: the untagged material is left out, the others take the replacement's
    // shader, sub-shader and queue.
    Camera& camera = MakeCamera();
    AddNode({{opaque, -1}, {plain, -1}, {overridden, -1}});
    RenderLoopContext& context = Context(camera);
    ReplacementShaderRequest request;
    request.shader = replacement;
    request.tag = GetShaderTagID("RenderType");
    BuildRenderObjectLists(context, request);
    ASSERT_EQ(1u, context.opaqueObjects.size());
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(replacement, context.opaqueObjects[0].shader);
    EXPECT_EQ(0, context.opaqueObjects[0].subShaderIndex);
    EXPECT_EQ(1000, context.opaqueObjects[0].renderQueue);
    EXPECT_EQ(1, context.transparentObjects[0].subShaderIndex);
    EXPECT_EQ(3500, context.transparentObjects[0].renderQueue);
    EXPECT_EQ(4u, context.transparentObjects[0].materialIndex);
}

// --- the frame's sequence ---

std::vector<std::string> s_Calls;
Matrix4x4f s_TransparentProjection;

std::string Flags(bool a, bool b, bool c, uint32_t d)
{
    return std::to_string(int(a)) + std::to_string(int(b)) + std::to_string(int(c)) + " " + std::to_string(d);
}

void RecordForward(RenderLoopContext& context, RenderObjectDataList& objects, CullResults&, bool opaque, bool disableBatching, bool mainOpaque,
    uint32_t flags)
{
    if (flags == 0)
        EXPECT_EQ(opaque ? &context.opaqueObjects : &context.transparentObjects, &objects);
    if (!opaque)
        s_TransparentProjection = GetGfxDevice()->GetProjectionMatrix();
    s_Calls.push_back("forward " + Flags(opaque, disableBatching, mainOpaque, flags) + " n" + std::to_string(objects.size()));
}

void RecordEvent(Camera&, int32_t event)
{
    s_Calls.push_back("event " + std::to_string(event));
}

void RecordSkybox(Camera&, Material&)
{
    s_Calls.push_back("skybox");
}

void RecordTarget(Camera&, int32_t flags)
{
    s_Calls.push_back("target " + std::to_string(flags));
}

void RecordDepth(RenderLoopContext&, RenderObjectDataList&, const ReplacementShaderRequest&)
{
    s_Calls.push_back("depth");
}

// Recording steps and a recording device while it lives.
class RenderLoopSequence : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        InitializeGfxDevice();
        m_Saved = GetRenderLoopSteps();
        RenderLoopSteps& steps = GetRenderLoopSteps();
        steps.forward = &RecordForward;
        steps.cameraEvent = &RecordEvent;
        steps.skybox = &RecordSkybox;
        steps.setupCameraTarget = &RecordTarget;
        steps.depthPass = &RecordDepth;
        s_Calls.clear();
        m_Settings = ProduceObject<RenderSettings>();
        m_Settings->Reset();
        m_Previous = GetManagerPtrFromContext(kRenderSettings);
        SetManagerPtrInContext(kRenderSettings, m_Settings);
    }

    void TearDown() override
    {
        SetManagerPtrInContext(kRenderSettings, m_Previous);
        DestroySingleObject(m_Settings);
        GetRenderLoopSteps() = m_Saved;
        RenderLoopTest::TearDown();
        DestroyGfxDevice();
    }

    // One render of the camera: a context, the dispatch, the release.
    void Render(Camera& camera, int32_t path = 1)
    {
        CullResults results;
        results.cullingParameters.cameraType = 1;
        CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
        DoRenderLoop(*m_Loop, path, &results, nullptr);
    }

    RenderSettings* m_Settings = nullptr;

private:
    GfxDeviceRecorderScope m_Factory;
    RenderLoopSteps m_Saved;
    Object* m_Previous = nullptr;
};

TEST_F(RenderLoopSequence, AForwardCameraRunsItsStepsInOrder)
{
    Material* skybox = ProduceObject<Material>();
    m_Settings->m_SkyboxMaterial = skybox;
    SharedMaterialData* opaque = MakeMaterial(Keep(MakeShader({{{"Queue", "Geometry"}}})));
    SharedMaterialData* transparent = MakeMaterial(Keep(MakeShader({{{"Queue", "Transparent"}}})));
    AddNode({{opaque, -1}, {transparent, -1}});
    const struct
    {
        uint32_t clearFlags;
        bool material;
        bool skybox;
    } cases[] = {{1, true, true}, {2, true, false}, {1, false, false}};
    Camera& camera = MakeCamera();
    camera.m_DepthTextureMode = 1;
    for (const auto& c : cases)
    {
        camera.SetClearFlags(c.clearFlags);
        m_Settings->m_SkyboxMaterial = c.material ? skybox : nullptr;
        s_Calls.clear();
        Render(camera);
        std::vector<std::string> expected = {"forward 101 0 n1"};
        if (c.skybox)
            expected.insert(expected.end(), {"event 14", "skybox", "event 15"});
        expected.insert(expected.end(), {"event 12", "target 4", "event 13", "forward 000 0 n1"});
        // A forward camera gets no depth targets back: no depth pass for the transparent list.
        EXPECT_EQ(expected, s_Calls) << c.clearFlags << " " << c.material;
        ReleaseRenderLoopContext(*m_Loop);
    }
    DestroySingleObject(skybox);
}

TEST_F(RenderLoopSequence, TheWireframeFlagComesBackEvenWithoutALoop)
{
    GetRenderLoopSteps().forward = nullptr;
    Camera& camera = MakeCamera();
    GfxDevice& device = *GetGfxDevice();
    for (bool wireframe : {false, true})
    {
        device.SetWireframe(wireframe);
        Render(camera);
        EXPECT_EQ(wireframe, device.GetWireframe());
        ReleaseRenderLoopContext(*m_Loop);
    }
}

TEST_F(RenderLoopSequence, ADeferredPathWithoutItsLoopDrawsTheOpaqueListForward)
{
    GetRenderLoopSteps().deferredShading = nullptr;
    Camera& camera = MakeCamera();
    AddNode({{MakeMaterial(Keep(MakeShader({{{"Queue", "Geometry"}}}))), -1}});
    Render(camera, 3);
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ("forward 101 0 n1", s_Calls.front());
}

// The deferred loop without the built-in deferred shader: an error (once a process) instead of a
// silently blank scene, and the opaque objects are neither drawn deferred nor forward.
TEST_F(RenderLoopSequence, ADeferredCameraWithoutItsShaderSaysWhyItsOpaqueObjectsAreMissing)
{
    ASSERT_NE(nullptr, GetRenderLoopSteps().deferredShading);
    if (GetGlobalShaderPassContext() == nullptr)
        CreateGlobalShaderPassContext();
    Camera& camera = MakeCamera();
    AddNode({{MakeMaterial(Keep(MakeShader({{{"Queue", "Geometry"}}}))), -1}});
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    for (int render = 0; render < 2; ++render)
    {
        s_Calls.clear();
        Render(camera, 3);
        ReleaseRenderLoopContext(*m_Loop);
        for (const std::string& call : s_Calls)
            EXPECT_NE(0u, call.rfind("forward 1", 0)) << "the opaque list was drawn forward: " << call;
    }
    int reports = 0;
    for (const std::string& message : log.Messages())
        reports += message.rfind("Deferred shading material is missing: camera '", 0) == 0 &&
                   message.find("on rendering path 3 draws its clear, skybox and transparent objects; its opaque objects are not drawn") != std::string::npos;
    EXPECT_EQ(1, reports);
}

// Only the OpenGL ES device types resolve the depth into a "Deferred Depth" texture of the stack.
TEST_F(RenderLoopSequence, OnlyOpenGLESDevicesCopyTheDeferredDepth)
{
    GfxDeviceRecorder& device = static_cast<GfxDeviceRecorder&>(*GetGfxDevice());
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    Camera& camera = MakeCamera();
    const struct
    {
        GfxDeviceRenderer renderer;
        bool copies;
    } cases[] = {{kGfxRendererMetal, false}, {kGfxRendererOpenGLES3x, true}, {kGfxRendererOpenGLES30, true}, {kGfxRendererNull, false}};
    for (const auto& c : cases)
    {
        device.SetRenderer(c.renderer);
        device.ClearLines();
        RenderTexture* texture = nullptr;
        TextureID id = 0;
        bool owned = true;
        {
            CameraStackRenderingScope stack(camera);
            EXPECT_EQ(c.copies, CreateDeferredDepthCopy(device, nullptr, 2, texture, id, owned)) << c.renderer;
            EXPECT_EQ(c.copies, texture != nullptr);
            EXPECT_FALSE(owned);
            EXPECT_EQ(c.copies ? 1u : 0u, device.CountCalls("ResolveDepthIntoTexture"));
            if (texture != nullptr)
            {
                EXPECT_STREQ("Deferred Depth", texture->GetName());
                EXPECT_EQ(texture->GetTextureID(), id);
                EXPECT_EQ(kTexFilterNearest, texture->GetFilterMode());
            }
        }
    }
    device.SetRenderer(kGfxRendererNull);
    if (madePool)
        DestroyRenderBufferManager();
}

// A deferred camera's frame with the built-in deferred shader (two passes, no programs: nothing
// draws, the clears and events are what the loop decides): clear flags 4 clear only the
// G-buffer's colour; an HDR target is the light buffer itself and only the final pass's events
// run, without its clear.
TEST_F(RenderLoopSequence, TheDeferredLoopClearsItsGBufferAndEndsByTheTarget)
{
    GfxDeviceRecorder& device = static_cast<GfxDeviceRecorder&>(*GetGfxDevice());
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    if (GetGlobalShaderPassContext() == nullptr)
        CreateGlobalShaderPassContext();
    GraphicsSettings* graphics = ProduceObject<GraphicsSettings>();
    graphics->SmartReset();
    Object* previousGraphics = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, graphics);
    Shader* shader = Keep(ProduceObject<Shader>());
    {
        ShaderLab::RuntimeShader* runtime = KESTU_NEW(ShaderLab::RuntimeShader, MemLabelIdentifier::Shader);
        ShaderLab::SubShader* subShader = KESTU_NEW(ShaderLab::SubShader, MemLabelIdentifier::Shader, 0);
        for (int p = 0; p < 2; ++p)
            subShader->AddPass(KESTU_NEW(ShaderLab::Pass, MemLabelIdentifier::Shader, ShaderLab::kPassNormal));
        subShader->Resolve(shader);
        runtime->AddSubShader(subShader);
        runtime->ResolveActiveSubShader(shader);
        shader->SetShaderLabShader(runtime);
    }
    graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(shader);
    Camera& camera = MakeCamera();
    // Clear flags 1 colour, 7 colour, depth and stencil.
    const struct
    {
        uint32_t clearFlags;
        bool hdr;
        std::vector<std::string> clears;
    } cases[] = {
        // The G-buffer, then the final pass's colour-only clear of the camera target.
        {2, false, {"Clear(7", "Clear(1"}},
        // Nothing to clear: the G-buffer's colour only, and the final pass clears nothing.
        {4, false, {"Clear(1"}},
        // The HDR camera target cleared with the background first, then the G-buffer; no final pass.
        {2, true, {"Clear(7", "Clear(7"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clearFlags * 10 + c.hdr);
        camera.SetClearFlags(c.clearFlags);
        s_Calls.clear();
        device.ClearLines();
        {
            CameraStackRenderingScope stack(camera);
            camera.m_UsingHDRTarget = c.hdr;
            Render(camera, 3);
            ReleaseRenderLoopContext(*m_Loop);
        }
        std::vector<std::string> clears;
        for (const std::string& line : device.GetLines())
            if (line.rfind("Clear(", 0) == 0)
                clears.push_back(line.substr(0, 7));
        EXPECT_EQ(c.clears, clears);
        std::vector<std::string> events;
        for (const std::string& call : s_Calls)
            if (call.rfind("event ", 0) == 0)
                events.push_back(call);
        const std::vector<std::string> expected = {"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"};
        EXPECT_TRUE(std::search(events.begin(), events.end(), expected.begin(), expected.end()) != events.end()) << ::testing::PrintToString(events);
    }
    SetManagerPtrInContext(kGraphicsSettings, previousGraphics);
    DestroySingleObject(graphics);
    if (madePool)
        DestroyRenderBufferManager();
}

std::string s_LegacyDepthName;
bool s_LegacyResolved = false;

// The light-prepass loop itself, its depth target noted while the stack still holds it.
void RecordLegacyDeferred(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults& results,
    RenderTexture*& depth, RenderTexture*& depthNormals, bool& resolved)
{
    RenderLegacyDeferredLighting(context, objects, leftovers, results, depth, depthNormals, resolved);
    s_LegacyDepthName = depth != nullptr ? depth->GetName() : "none";
    s_LegacyResolved = resolved;
}

// The light-prepass loop's depth target by device: OpenGL ES 2 draws the base-pass depth into a
// target of its own, ES 3 copies the camera's depth, others keep the normals-and-specular target
// (whose depth is the camera's) without a resolved depth.
TEST_F(RenderLoopSequence, TheLightPrepassDepthTargetFollowsTheDevice)
{
    GfxDeviceRecorder& device = static_cast<GfxDeviceRecorder&>(*GetGfxDevice());
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    if (GetGlobalShaderPassContext() == nullptr)
        CreateGlobalShaderPassContext();
    GetRenderLoopSteps().legacyDeferred = &RecordLegacyDeferred;
    Camera& camera = MakeCamera();
    const struct
    {
        GfxDeviceRenderer renderer;
        const char* depth;
        bool resolved;
    } cases[] = {
        {kGfxRendererOpenGLES20, "Deferred BasePassDepth", true},
        {kGfxRendererOpenGLES3x, "Deferred Depth", true},
        {kGfxRendererMetal, "Deferred NormalsSpec", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        device.SetRenderer(c.renderer);
        s_LegacyDepthName.clear();
        s_LegacyResolved = !c.resolved;
        {
            CameraStackRenderingScope stack(camera);
            Render(camera, 2);
            ReleaseRenderLoopContext(*m_Loop);
        }
        EXPECT_EQ(c.depth, s_LegacyDepthName);
        EXPECT_EQ(c.resolved, s_LegacyResolved);
    }
    device.SetRenderer(kGfxRendererNull);
    if (madePool)
        DestroyRenderBufferManager();
}

TEST_F(RenderLoopSequence, TheTransparentPassTakesTheNonJitteredProjectionWhenAsked)
{
    Camera& camera = MakeCamera();
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    camera.SetAspect(2.0f);
    // A script-held projection the non-jittered one does not follow (element (2, 0) set).
    glm::mat4 jittered = glm::perspective(glm::radians(60.0f), 2.0f, 0.5f, 100.0f);
    jittered[0][2] = 0.25f;
    camera.SetProjectionMatrix(cameratest::FromGlm(jittered));
    const glm::mat4 plain = glm::perspective(glm::radians(60.0f), 2.0f, 0.5f, 100.0f);
    for (bool useJittered : {true, false})
    {
        camera.SetJitteredProjectionForTransparent(useJittered);
        Render(camera);
        cameratest::ExpectMatrixNear(useJittered ? jittered : plain, s_TransparentProjection, 1e-5f);
        // After the transparent pass the regular projection is back.
        cameratest::ExpectMatrixNear(jittered, GetGfxDevice()->GetProjectionMatrix(), 1e-5f);
        ReleaseRenderLoopContext(*m_Loop);
    }
}

TEST_F(RenderLoopSequence, TheContextIsFreedByItsLastHolder)
{
    Camera& camera = MakeCamera();
    AddNode({{MakeMaterial(Keep(MakeShader({{{"Queue", "Transparent"}}}))), -1}});
    ASSERT_EQ(1, m_Shared->refCount.load());
    Render(camera);
    RenderLoopContext* context = m_Loop->context;
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(&m_Loop->context, context->ownerSlot);
    EXPECT_EQ(2, m_Shared->refCount.load());
    // A job's reference outlives the camera's.
    RetainRenderLoopContext(*context);
    ReleaseRenderLoopContext(*m_Loop);
    EXPECT_EQ(nullptr, m_Loop->context);
    EXPECT_EQ(1, context->refCount.load());
    EXPECT_EQ(1u, context->transparentObjects.size());
    EXPECT_EQ(2, m_Shared->refCount.load());
    ReleaseRenderLoopContextReference(context);
    EXPECT_EQ(1, m_Shared->refCount.load());
    // The last reference of the shared results may be the context's too.
    Render(camera);
    SharedRenderData* shared = m_Shared;
    m_Shared = nullptr;
    ReleaseSharedRenderData(shared);
    ReleaseRenderLoopContext(*m_Loop);
}

TEST_F(RenderLoopSequence, NothingRunsWithoutCullingResults)
{
    Camera& camera = MakeCamera();
    CreateRenderLoopContext(camera, *m_Shared, *m_Loop);
    DoRenderLoop(*m_Loop, 1, nullptr, nullptr);
    EXPECT_TRUE(s_Calls.empty());
    ReleaseRenderLoopContext(*m_Loop);
    CullResults results;
    DoRenderLoop(*m_Loop, 1, &results, nullptr);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(RenderLoopSequence, TheTraceListsTheTransparentRecords)
{
    Camera& camera = MakeOrthographicCamera();
    SharedMaterialData* material = MakeMaterial(Keep(MakeShader({{{"Queue", "Transparent"}}})));
    const int32_t orders[] = {2, 0, 1};
    for (int32_t order : orders)
        AddNode({{material, -1}}, Vector3f(0.0f, 0.0f, 0.0f)).rendererData.sortKey = (0x8000u << 16) | uint32_t(order + 0x8000);
    SetRenderLoopTrace(true);
    LogCollector log(LogCollector::kQuietConsole);
    Render(camera);
    SetRenderLoopTrace(false);
    ReleaseRenderLoopContext(*m_Loop);
    std::vector<std::string> lines;
    for (const auto& entry : log.Entries())
        lines.push_back(entry.message);
    // Then the device's frame statistics once the camera has drawn (nothing on this device).
    EXPECT_EQ((std::vector<std::string>{"RLD 80008002 3000 -10", "RLD 80008000 3000 -10", "RLD 80008001 3000 -10",
                  "RLS draws 0 batches 0 triangles 0 vertices 0 dynamic batches 0 meshes 0"}),
        lines);
}
} // namespace

int s_LeftoverCount = 0;
std::vector<bool> s_FogDuringForward;

// A deferred loop that leaves the first s_LeftoverCount records to the forward loop.
void RecordDeferred(RenderLoopContext&, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults&, RenderTexture*& depth,
    RenderTexture*& depthNormals, bool& resolved)
{
    s_Calls.push_back("deferred n" + std::to_string(objects.size()));
    for (int i = 0; i < s_LeftoverCount && size_t(i) < objects.size(); ++i)
        leftovers.push_back(objects[size_t(i)]);
    depth = nullptr;
    depthNormals = nullptr;
    resolved = false;
}

void RecordForwardFog(RenderLoopContext& context, RenderObjectDataList& objects, CullResults& results, bool opaque, bool disableBatching,
    bool mainOpaque, uint32_t flags)
{
    s_FogDuringForward.push_back(GetRenderSettingsPtr()->m_Fog);
    RecordForward(context, objects, results, opaque, disableBatching, mainOpaque, flags);
}

TEST_F(RenderLoopSequence, DeferredLeftoversAloneAreDrawnForwardWithoutFog)
{
    GetRenderLoopSteps().deferredShading = &RecordDeferred;
    GetRenderLoopSteps().forward = &RecordForwardFog;
    Shader* opaqueShader = Keep(MakeShader({{{"Queue", "Geometry"}}}));
    AddNode({{MakeMaterial(opaqueShader), -1}, {MakeMaterial(opaqueShader), -1}, {MakeMaterial(Keep(MakeShader({{{"Queue", "Transparent"}}}))), -1}});
    Camera& camera = MakeCamera();
    m_Settings->SetFogEnabled(true);
    for (int leftovers : {1, 0})
    {
        s_LeftoverCount = leftovers;
        s_Calls.clear();
        s_FogDuringForward.clear();
        Render(camera, 3);
        std::vector<std::string> expected = {"deferred n2"};
        std::vector<bool> fog = {true};
        if (leftovers != 0)
        {
            expected.push_back("forward 110 128 n1");
            fog.insert(fog.begin(), false);
        }
        expected.insert(expected.end(), {"event 12", "target 4", "event 13", "forward 000 0 n1"});
        EXPECT_EQ(expected, s_Calls) << leftovers;
        EXPECT_EQ(fog, s_FogDuringForward) << leftovers;
        EXPECT_TRUE(m_Settings->m_Fog);
        ReleaseRenderLoopContext(*m_Loop);
    }
}

// --- a culled scene ---

class RenderLoopCulledScene : public RenderLoopSequence
{
protected:
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        RenderLoopSequence::TearDown();
    }

    // A per-frame renderer at the centre drawing with the material, in sorting order.
    void MakeRenderer(const Vector3f& centre, Material& material, int16_t order)
    {
        IntermediateRenderer* renderer = new IntermediateRenderer();
        Matrix4x4f world = Matrix4x4f::identity;
        world.Get(0, 3) = centre.x;
        world.Get(1, 3) = centre.y;
        world.Get(2, 3) = centre.z;
        renderer->Initialize(world, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)), material.GetInstanceID(), 0, 0, false);
        renderer->GetRendererData().sortKey = (0x8000u << 16) | uint32_t(order + 0x8000);
        GetRendererScene().GetIntermediateRenderers().Add(renderer, SceneNode::kDefaultSceneMask);
    }
};

TEST_F(RenderLoopCulledScene, AnOrthographicCamerasSpritesBecomeTransparentRecordsInNodeOrder)
{
    Camera& camera = MakeOrthographicCamera();
    Shader* shader = Keep(MakeShader({{{"Queue", "Transparent"}}}));
    Material* material = Material::CreateMaterial(shader, 0);
    const int16_t orders[] = {2, 0, 1};
    for (size_t i = 0; i < 3; ++i)
        MakeRenderer(Vector3f(float(i), 0.0f, float(i)), *material, orders[i]);
    // Behind the camera: culled.
    MakeRenderer(Vector3f(0.0f, 0.0f, -30.0f), *material, 5);

    CullResults results;
    cullingtest::CullWithCamera(camera, results);
    SharedRenderData* shared = GetOrCreateSharedRenderData(results);
    ASSERT_NE(nullptr, shared);
    // The camera's own loop: its destruction releases the context.
    RenderLoop& loop = *camera.GetRenderLoop();
    CreateRenderLoopContext(camera, *shared, loop);
    DoRenderLoop(loop, 1, &results, nullptr);
    const RenderLoopContext& context = *loop.context;
    EXPECT_EQ(2, context.transparencySortMode);
    EXPECT_TRUE(context.opaqueObjects.empty());
    ASSERT_EQ(3u, context.transparentObjects.size());
    const uint32_t keys[] = {0x80008002u, 0x80008000u, 0x80008001u};
    for (size_t i = 0; i < 3; ++i)
    {
        const RenderObjectData& record = context.transparentObjects[i];
        EXPECT_EQ(keys[i], record.sortingKey) << i;
        EXPECT_EQ(3000, record.renderQueue);
        EXPECT_EQ(shader, record.shader);
        // The camera at z = -10: view z of the centre is -(z + 10).
        EXPECT_FLOAT_EQ(-(float(i) + 10.0f), record.sortDistance);
        EXPECT_EQ(material->GetInstanceID(), context.nodes->GetNodes()[record.nodeIndex].materials[0].sharedData->materialInstanceID);
    }
    EXPECT_EQ((std::vector<std::string>{"forward 101 0 n0", "event 12", "target 4", "event 13", "forward 000 0 n3"}), s_Calls);
    DestroySingleObject(material);
}
