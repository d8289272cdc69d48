// The depth pass (which materials reach it, the pass it draws, its key and its job split), the
// replacement pass (the sub-shader a material's tag picks, every pass of it in order) and the
// motion-vector pass (which objects are drawn again, their per-draw values, the job split, the
// texture of a multisampled camera), over the recording device with nodes that log their draws.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const TestModules kDepthPassModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true, .activeScene = true, .registerModules = true};

struct PassLayout
{
    const char* lightMode;
};

struct SubShaderLayout
{
    std::vector<PassLayout> passes;
    const char* renderType = nullptr;
};

// The depth state the recorder last bound: each test pass has a depth test of its own, so this
// names the pass.
std::string LastProgram()
{
    const std::vector<std::string>& lines = static_cast<GfxDeviceRecorder*>(GetGfxDevice())->GetLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("SetDepthState(", 0) == 0)
            return it->substr(std::strlen("SetDepthState("));
    return "none";
}

// "draw <node id> <pass's depth state>".
void LogDrawWithProgram(const RenderNode& node, int32_t)
{
    batchertest::DrawLog().push_back("draw " + std::to_string(node.instanceID) + " " + LastProgram());
}

// A device that splits draws into up to 16 jobs and remembers how ExecuteAsync shared them.
class ManyJobRecorder : public GfxDeviceRecorder
{
public:
    int32_t GetRenderJobCount(int32_t) override { return 16; }
    void ExecuteAsync(int32_t count, GfxAsyncCommandFunction function, GfxAsyncCommandArgs** arguments, void* userData, JobGroupHandle& fence) override
    {
        jobItemCounts.clear();
        for (int32_t i = 0; i < count; ++i)
            jobItemCounts.push_back(static_cast<DepthOrReplacementPassScratch*>(arguments[i])->itemCount);
        GfxDeviceRecorder::ExecuteAsync(count, function, arguments, userData, fence);
    }
    std::vector<int32_t> jobItemCounts;
};

class DepthPassTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kDepthPassModules; }

    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&m_Device);
        batchertest::DrawLog().clear();
        m_Shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
    }
    void TearDown() override
    {
        for (RenderNode& node : m_Shared->queue.GetNodes())
            node.materials = nullptr;
        ReleaseSharedRenderData(m_Shared);
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }

    // Sub-shaders of passes with the light modes, each pass its own depth test.
    Shader* MakeShader(const std::vector<SubShaderLayout>& subShaders, const char* queue = nullptr)
    {
        const SerializedShader base = batchertest::OnePassShader(std::string(), 0x1);
        SerializedShader form;
        form.m_Name.assign("Test/Depth");
        form.m_PropInfo = base.m_PropInfo;
        for (const SubShaderLayout& layout : subShaders)
        {
            SerializedSubShader subShader;
            if (layout.renderType != nullptr)
                subShader.m_Tags.Set(GetBuiltinShaderTags().renderType, GetShaderTagID(layout.renderType));
            if (queue != nullptr)
                subShader.m_Tags.Set(GetBuiltinShaderTags().queue, GetShaderTagID(queue));
            for (const PassLayout& pass : layout.passes)
            {
                SerializedPass made = base.m_SubShaders[0].m_Passes[0];
                made.m_State.m_Tags.Set(GetBuiltinShaderTags().lightMode, GetShaderTagID(pass.lightMode));
                made.m_State.zTest = SerializedShaderFloatValue(float(1 + m_NextProgram++ % 8));
                subShader.m_Passes.push_back(made);
            }
            form.m_SubShaders.push_back(subShader);
        }
        Shader* shader = batchertest::BuildShader(form);
        m_Objects.push_back(shader);
        return shader;
    }

    SharedMaterialData* MakeMaterial(Shader* shader, const char* renderType = nullptr)
    {
        SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        material->shader = shader;
        if (renderType != nullptr)
            material->stringTagMap.push_back({GetBuiltinShaderTags().renderType, GetShaderTagID(renderType)});
        m_Materials.push_back(material);
        return material;
    }

    // A logging node with one material slot (customQueue -1: the shader's queue).
    RenderNode& AddNode(SharedMaterialData* material, int32_t customQueue = -1, float z = 0.0f)
    {
        const int32_t index = int32_t(m_Shared->queue.GetNodes().size());
        RenderNode& node = m_Shared->queue.GetNodes().push_back();
        batchertest::MakeLoggingNode(node, index + 1);
        node.drawCallback = &LogDrawWithProgram;
        node.runFlags = 0;
        node.rendererData.worldAABB = AABB(Vector3f(0.0f, 0.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
        m_Slots.emplace_back(new RenderNodeMaterial{material, customQueue});
        node.materials = m_Slots.back().get();
        node.materialCount = 1;
        node.probeVolumeIndex = RenderNode::kNoProbe;
        return node;
    }

    void RunDepthPass(const ReplacementShaderRequest& replacement = ReplacementShaderRequest())
    {
        ShaderPassContext passContext;
        RenderDepthPassForCullResults(*m_Shared, replacement, false, passContext);
    }

    std::vector<std::string> DrawnNodes() const
    {
        std::vector<std::string> nodes;
        for (const std::string& line : batchertest::DrawLog())
            nodes.push_back(line.substr(0, line.find(' ', 5)));
        return nodes;
    }

    // The sort jobs run on a worker.
    cullingtest::WorkerScope m_Workers{1};
    GfxDeviceRecorder m_Device;
    SharedRenderData* m_Shared = nullptr;
    std::vector<std::unique_ptr<RenderNodeMaterial>> m_Slots;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<Object*> m_Objects;
    int32_t m_NextProgram = 0;
};

// The suite spans this file and the render tests of CameraRenderingTests.cpp.
#define DEPTH_TEXTURES_TEST(name) GTEST_TEST_(DepthTextures, name, DepthPassTest, ::testing::internal::GetTestTypeId())
#define REPLACEMENT_PASS_TEST(name) GTEST_TEST_(ReplacementPass, name, DepthPassTest, ::testing::internal::GetTypeId<DepthPassTest>())
#define MOTION_VECTORS_TEST(name) GTEST_TEST_(MotionVectors, name, DepthPassTest, ::testing::internal::GetTypeId<DepthPassTest>())
} // namespace

// Opaque queues only (the material's own queue, else the shader's); shadows-only renderers are
// left out of the visible nodes' pass.
DEPTH_TEXTURES_TEST(OnlyOpaqueQueuesReachTheDepthPass)
{
    Shader* opaque = MakeShader({{{{"ALWAYS"}, {"SHADOWCASTER"}}}});
    Shader* transparent = MakeShader({{{{"ALWAYS"}, {"SHADOWCASTER"}}}}, "Transparent");
    const struct
    {
        Shader* shader;
        int32_t customQueue;
        uint32_t castShadows;
        bool drawn;
    } cases[] = {
        {opaque, -1, 1, true},
        {opaque, 2500, 1, true},
        {opaque, 2501, 1, false},
        {opaque, 3000, 1, false},
        {transparent, -1, 1, false},
        {transparent, 2000, 1, true},
        {opaque, -1, 3, false},
    };
    for (const auto& c : cases)
    {
        RenderNode& node = AddNode(MakeMaterial(c.shader), c.customQueue);
        node.rendererData.flags = (node.rendererData.flags & ~BaseRendererData::kCastShadowsMask) | (c.castShadows << BaseRendererData::kCastShadowsShift);
    }
    RunDepthPass();
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].drawn)
            expected.push_back("draw " + std::to_string(i + 1));
    EXPECT_EQ(expected, DrawnNodes());
}

// The "SHADOWCASTER" pass is what draws; a sub-shader without one draws nothing.
DEPTH_TEXTURES_TEST(ASubShaderWithoutAShadowCasterPassDrawsNothing)
{
    Shader* withCaster = MakeShader({{{{"ALWAYS"}, {"SHADOWCASTER"}}}});
    Shader* without = MakeShader({{{{"ALWAYS"}, {"FORWARDBASE"}}}});
    AddNode(MakeMaterial(without));
    AddNode(MakeMaterial(withCaster));
    RunDepthPass();
    ASSERT_EQ(1u, batchertest::DrawLog().size());
    const std::string drawn = batchertest::DrawLog()[0];
    EXPECT_EQ("draw 2", drawn.substr(0, 6));

    // Pass 1 drawn directly binds the same state: the depth pass drew the shadow-caster pass, not
    // pass 0.
    batchertest::DrawLog().clear();
    m_Device.ClearLines();
    ShaderPassContext context;
    DrawBatcher batcher(m_Shared->queue, false, false, true);
    batcher.RenderSingle(context, *m_Materials[1], withCaster, batchertest::PassOf(withCaster, 1), 1, DrawBatchItem{1, 0}, false);
    batcher.End();
    ASSERT_EQ(1u, batchertest::DrawLog().size());
    EXPECT_EQ(drawn, batchertest::DrawLog()[0]);
}

// min(device jobs, n / 256 + 1) jobs of n / count items, the last taking the rest: 600 items on
// a device of 16 jobs are three jobs of 200.
DEPTH_TEXTURES_TEST(TheItemsAreSharedAmongAtMostNOver256PlusOneJobs)
{
    const struct
    {
        int32_t items, deviceJobs, jobs, perJob;
    } cases[] = {{600, 16, 3, 200}, {600, 2, 2, 300}, {600, 1, 1, 600}, {255, 16, 1, 255}, {256, 16, 2, 128}, {1, 16, 1, 1}, {0, 16, 1, 0}};
    for (const auto& c : cases)
    {
        const DepthPassJobSplit split = ComputeDepthPassJobSplit(c.items, c.deviceJobs);
        EXPECT_EQ(c.jobs, split.jobCount) << c.items << " " << c.deviceJobs;
        EXPECT_EQ(c.perJob, split.itemsPerJob) << c.items << " " << c.deviceJobs;
    }

    ManyJobRecorder device;
    SetGfxDevice(&device);
    Shader* shader = MakeShader({{{{"SHADOWCASTER"}}}});
    SharedMaterialData* material = MakeMaterial(shader);
    for (int32_t i = 0; i < 601; ++i)
        AddNode(material);
    RunDepthPass();
    EXPECT_EQ((std::vector<int32_t>{200, 200, 201}), device.jobItemCounts);
    EXPECT_EQ(601u, batchertest::DrawLog().size());
    SetGfxDevice(&m_Device);
}

// Low half: batch identity, first static submesh, sort index >> 1; high half: bits 22-31 of the
// depth, the batch identity or all ones, the sub-shader. Nearer depths sort first.
DEPTH_TEXTURES_TEST(TheSortKeyPacksDepthBatchAndSubShader)
{
    RenderNode node{};
    node.rendererData.staticBatchFirstSubMesh = 3;
    const uint64_t key = ComputeDepthPassSortKey(node, 0x41, 2.0f, 5);
    uint32_t depthBits;
    const float depth = 2.0f;
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    EXPECT_EQ((uint64_t(5) << 56) | (uint64_t(0x3FFF) << 42) | (uint64_t(depthBits >> 22) << 32) | (uint64_t(0x20) << 24) | (uint64_t(3) << 16), key);
    EXPECT_LT(ComputeDepthPassSortKey(node, 0, 1.0f, 0), ComputeDepthPassSortKey(node, 0, 4.0f, 0));
    node.rendererData.staticBatchSubMeshCount = 2;
    node.rendererKindValue = 0x1234;
    EXPECT_EQ(uint64_t(0x1234) | (uint64_t(0x1234) << 42), ComputeDepthPassSortKey(node, 0, 0.0f, 0) & ((uint64_t(0x3FFF) << 42) | 0xFFFF));
    EXPECT_EQ(4, GetNodeSubMeshForMaterial(node, 1));
    EXPECT_EQ(4, GetNodeSubMeshForMaterial(node, 7)) << "clamped to the last static submesh";
}

// A material whose "RenderType" the replacement offers no sub-shader for is not drawn; a
// matching sub-shader of two passes draws every object with pass 0, then pass 1; a transparent
// material is drawn too.
REPLACEMENT_PASS_TEST(TheTagPicksTheSubShaderAndEveryPassOfItDraws)
{
    Shader* replacement = MakeShader({{{{"ALWAYS"}, {"ALWAYS"}}, "Opaque"}, {{{"ALWAYS"}}, "Transparent"}});
    Shader* own = MakeShader({{{{"FORWARDBASE"}}, "Opaque"}});
    Shader* transparent = MakeShader({{{{"FORWARDBASE"}}, "Transparent"}}, "Transparent");
    AddNode(MakeMaterial(own));
    AddNode(MakeMaterial(own, "Cutout"));
    AddNode(MakeMaterial(transparent));
    AddNode(MakeMaterial(own));
    ShaderPassContext passContext;
    RenderReplacementPassForCullResults(*m_Shared, replacement, "RenderType", passContext);

    const std::vector<std::string>& log = batchertest::DrawLog();
    ASSERT_EQ(5u, log.size());
    // Nodes 1 and 4 with the opaque sub-shader's two passes in order, then (the sub-shader sorts
    // in the key's top byte) node 3 with the transparent one's single pass; node 2's "Cutout" has
    // no sub-shader.
    auto program = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    EXPECT_EQ("draw 1", log[0].substr(0, 6));
    EXPECT_EQ("draw 1", log[1].substr(0, 6));
    EXPECT_EQ("draw 4", log[2].substr(0, 6));
    EXPECT_EQ("draw 4", log[3].substr(0, 6));
    EXPECT_EQ("draw 3", log[4].substr(0, 6));
    EXPECT_NE(program(log[0]), program(log[1]));
    EXPECT_EQ(program(log[0]), program(log[2]));
    EXPECT_EQ(program(log[1]), program(log[3]));
    EXPECT_NE(program(log[4]), program(log[0]));
    EXPECT_NE(program(log[4]), program(log[1]));
}

// A replacement without a tag draws everything with its first sub-shader; no replacement
// shader draws nothing.
REPLACEMENT_PASS_TEST(WithoutATagTheFirstSubShaderDrawsAndWithoutAShaderNothing)
{
    Shader* replacement = MakeShader({{{{"ALWAYS"}}, "Other"}});
    AddNode(MakeMaterial(MakeShader({{{{"FORWARDBASE"}}, "Opaque"}})));
    ShaderPassContext passContext;
    RenderReplacementPassForCullResults(*m_Shared, nullptr, "RenderType", passContext);
    EXPECT_TRUE(batchertest::DrawLog().empty());
    RenderReplacementPassForCullResults(*m_Shared, replacement, "", passContext);
    EXPECT_EQ(1u, batchertest::DrawLog().size());
}

// Mode 0 never; last-position data always; a move in this transform frame beyond 0.00001;
// otherwise a "MOTIONVECTORS" pass of its own or mode 2.
MOTION_VECTORS_TEST(WhichObjectsAreDrawnAgain)
{
    const struct
    {
        const char* what;
        uint32_t mode;
        bool lastPosition, ownPass;
        int32_t frame;
        float moved;
        bool drawn;
    } cases[] = {
        {"static, unmoved, no pass", 1, false, false, 7, 0.0f, false},
        {"with its own pass", 1, false, true, 7, 0.0f, true},
        {"forced no motion", 2, false, false, 7, 0.0f, true},
        {"last-position data", 1, true, false, 7, 0.0f, true},
        {"moved this frame", 1, false, false, 7, 0.5f, true},
        {"moved within the tolerance", 1, false, false, 7, 0.000005f, false},
        {"moved in an earlier frame", 1, false, false, 6, 0.5f, false},
        {"camera motion only", 0, true, true, 7, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        RenderNode node{};
        node.rendererData.flags = (c.mode << BaseRendererData::kMotionVectorsShift) | (c.lastPosition ? kNodeHasLastPositionData : 0u);
        node.rendererData.motionFrame = c.frame;
        node.rendererData.worldMatrix.Get(0, 3) = c.moved;
        EXPECT_EQ(c.drawn, NeedsMotionVectorRedraw(node, c.ownPass, 7)) << c.what;
    }
}

// The per-draw values: "_ForceNoMotion" 1 in mode 2, "_HasLastPositionData" 1 with the data,
// the depth bias under dynamic batching, the item's matrices.
MOTION_VECTORS_TEST(EachDrawTakesItsNodesValues)
{
    MotionVectorItem item;
    item.previousWorldToClip = Matrix4x4f::identity;
    item.previousWorldToClip.Get(0, 3) = 2.0f;
    item.nonJitteredViewProjection = Matrix4x4f::identity;
    item.previousLocalToWorld = Matrix4x4f::identity;
    item.previousLocalToWorld.Get(1, 3) = 3.0f;
    const struct
    {
        uint32_t flags;
        bool batching;
        float hasLast, forceNoMotion, bias;
    } cases[] = {
        {2u << BaseRendererData::kMotionVectorsShift, false, 0.0f, 1.0f, 0.0f},
        {(1u << BaseRendererData::kMotionVectorsShift) | kNodeHasLastPositionData, true, 1.0f, 0.0f, -0.001f},
    };
    for (const auto& c : cases)
    {
        RenderNode node{};
        node.rendererData.flags = c.flags;
        ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
        SetMotionVectorDrawProperties(sheet, item, node, c.batching);
        EXPECT_EQ(c.hasLast, sheet.GetFloat(sheet.FindFloatProperty(FastPropertyName("_HasLastPositionData"))));
        EXPECT_EQ(c.forceNoMotion, sheet.GetFloat(sheet.FindFloatProperty(FastPropertyName("_ForceNoMotion"))));
        EXPECT_EQ(c.bias, sheet.GetFloat(sheet.FindFloatProperty(FastPropertyName("_MotionVectorDepthBias"))));
    }
}

// One job per worker (one without workers), n / count + 1 items each, at least 128.
MOTION_VECTORS_TEST(TheDrawJobsFollowTheWorkerCount)
{
    const struct
    {
        uint32_t items, workers;
        int32_t jobs;
        uint32_t perJob;
    } cases[] = {{1000, 4, 4, 251}, {1000, 0, 1, 1001}, {100, 4, 1, 128}, {300, 8, 3, 128}, {0, 3, 1, 128}};
    for (const auto& c : cases)
    {
        const MotionVectorJobSplit split = ComputeMotionVectorJobSplit(c.items, c.workers);
        EXPECT_EQ(c.jobs, split.jobCount) << c.items << " " << c.workers;
        EXPECT_EQ(c.perJob, split.itemsPerJob) << c.items << " " << c.workers;
    }
}

namespace
{
// The depth state bound just before the first immediate-mode quad of the recorder's lines.
std::string DepthStateBeforeQuad(const std::vector<std::string>& lines)
{
    std::string state = "none";
    for (const std::string& line : lines)
    {
        if (line.rfind("SetDepthState(", 0) == 0)
            state = line.substr(std::strlen("SetDepthState("));
        if (line.rfind("ImmediateBegin(", 0) == 0)
            return state;
    }
    return "no quad";
}
} // namespace

namespace
{
// The graphics settings, caps, pool and global context the motion-vector pass needs, put back
// after the test.
struct MotionVectorScope
{
    explicit MotionVectorScope(std::vector<Object*>& keep) : savedCaps(GetGraphicsCaps())
    {
        settings = ProduceObject<GraphicsSettings>();
        settings->Reset();
        keep.push_back(settings);
        previousSettings = GetManagerPtrFromContext(kGraphicsSettings);
        SetManagerPtrInContext(kGraphicsSettings, settings);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.formatUsages[kFormatRG16_SFloat] |= 1u << kFormatUsageRender;
        caps.maxRenderTextureSize = 4096;
        static bool s_TexturesInitialized = false;
        if (!s_TexturesInitialized)
        {
            Texture::InitializeClass();
            s_TexturesInitialized = true;
        }
        ownPool = !RenderBufferManagerExists();
        if (ownPool)
            CreateRenderBufferManager();
        ownContext = GetGlobalShaderPassContext() == nullptr;
        if (ownContext)
            CreateGlobalShaderPassContext();
    }
    ~MotionVectorScope()
    {
        if (ownContext)
            DestroyGlobalShaderPassContext();
        if (ownPool)
            DestroyRenderBufferManager();
        GetGraphicsCaps() = savedCaps;
        SetManagerPtrInContext(kGraphicsSettings, previousSettings);
    }
    const GraphicsCaps savedCaps;
    GraphicsSettings* settings = nullptr;
    Object* previousSettings = nullptr;
    bool ownPool = false;
    bool ownContext = false;
};
} // namespace

// The camera-motion quad: a multisampled target or none (the back buffer) gives the texture a
// depth of its own and draws pass 2; a plain texture target lends its depth and pass 1 draws.
// The texture is published and the camera's matrix of this frame stored.
MOTION_VECTORS_TEST(AMultisampledTargetGetsItsOwnDepthAndPassTwo)
{
    MotionVectorScope scope(m_Objects);
    Shader* shader = MakeShader({{{{"ALWAYS"}, {"ALWAYS"}, {"ALWAYS"}, {"MOTIONVECTORS"}}}});
    scope.settings->m_MotionVectors.m_Shader = shader;
    ASSERT_TRUE(MotionVectorsSupported());
    Material* probe = Material::CreateMaterial(shader, 0);
    m_Objects.push_back(probe);
    ShaderPassContext probeContext;
    std::string passState[3];
    for (int32_t pass : {1, 2})
    {
        m_Device.ClearLines();
        probe->SetPass(pass, probeContext);
        passState[pass] = LastProgram();
    }
    ASSERT_NE(passState[1], passState[2]);

    Camera& camera = MakeCamera();
    camera.m_DepthTextureMode = 5;
    const struct
    {
        const char* what;
        bool target;
        int32_t antiAliasing;
        bool ownDepth;
    } cases[] = {{"multisampled", true, 4, true}, {"plain texture", true, 1, false}, {"back buffer", false, 1, true}};
    for (const auto& c : cases)
    {
        RenderTexture* target = c.target ? GetRenderBufferManager().GetTempBuffer(64, 64, 2, 0, 1, 0, c.antiAliasing) : nullptr;
        {
            CameraStackRenderingScope scope(camera);
            camera.SetCurrentTarget(target);
            RenderLoop* loop = CreateRenderLoop();
            CreateRenderLoopContext(camera, *m_Shared, *loop);
            m_Device.ClearLines();
            CullResults results;
            RenderCameraMotionVectors(*loop->context, results);
            RenderTexture* texture = GetRenderManager().GetCurrentCameraStack()->GetCachedBuiltinRT(15);
            ASSERT_NE(nullptr, texture) << c.what;
            EXPECT_EQ(c.ownDepth ? 2 : 0, texture->GetRenderTextureDesc().depthFormat) << c.what;
            EXPECT_EQ(passState[c.ownDepth ? 2 : 1], DepthStateBeforeQuad(m_Device.GetLines())) << c.what;
            EXPECT_EQ(texture->GetTextureID(), GetGlobalShaderPassContext()->properties.FindTextureID(FastPropertyName("_CameraMotionVectorsTexture")))
                << c.what;
            DeleteRenderLoop(loop);
            camera.SetCurrentTarget(nullptr);
        }
        if (target != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(target);
    }
    const Matrix4x4f stored = ComputeNonJitteredViewProjection(camera, kCameraEyeMono);
    EXPECT_EQ(0, std::memcmp(stored.m_Data, camera.GetCurrentWorldToClip().m_Data, sizeof(stored.m_Data)));

}

// Without depth and motion-vector bits, or without the built-in shader, nothing is drawn and no
// texture is published.
MOTION_VECTORS_TEST(WithoutTheModeBitsOrTheShaderThePassIsSkipped)
{
    Camera& camera = MakeCamera();
    camera.m_DepthTextureMode = 4;
    RenderLoop* loop = CreateRenderLoop();
    CreateRenderLoopContext(camera, *m_Shared, *loop);
    m_Device.ClearLines();
    CullResults results;
    RenderCameraMotionVectors(*loop->context, results);
    camera.m_DepthTextureMode = 5;
    RenderCameraMotionVectors(*loop->context, results);
    EXPECT_EQ(0u, m_Device.CountCalls("ImmediateBegin"));
    DeleteRenderLoop(loop);
}

// Through the whole pass: a static, unmoved object without a "MOTIONVECTORS" pass is not drawn
// again; in mode 2 it is, with the built-in pass; an object with a pass of its own draws with it;
// an object with last-position data is drawn; mode 0 never.
MOTION_VECTORS_TEST(TheOpaqueObjectsThatMovedOrMustWriteMotionAreDrawnAgain)
{
    MotionVectorScope scope(m_Objects);
    Shader* builtin = MakeShader({{{{"ALWAYS"}, {"ALWAYS"}, {"ALWAYS"}, {"MOTIONVECTORS"}}}});
    scope.settings->m_MotionVectors.m_Shader = builtin;
    Shader* plain = MakeShader({{{{"FORWARDBASE"}}}});
    Shader* ownMotion = MakeShader({{{{"FORWARDBASE"}, {"MOTIONVECTORS"}}}});
    const struct
    {
        Shader* shader;
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {plain, 1u << BaseRendererData::kMotionVectorsShift, false},
        {plain, 2u << BaseRendererData::kMotionVectorsShift, true},
        {ownMotion, 1u << BaseRendererData::kMotionVectorsShift, true},
        {plain, (1u << BaseRendererData::kMotionVectorsShift) | kNodeHasLastPositionData, true},
        {ownMotion, kNodeHasLastPositionData, false},
    };
    Camera& camera = MakeCamera();
    camera.m_DepthTextureMode = 5;
    CameraStackRenderingScope stack(camera);
    RenderLoop* loop = CreateRenderLoop();
    RenderLoopContext& context = *CreateRenderLoopContext(camera, *m_Shared, *loop);
    for (const auto& c : cases)
    {
        RenderNode& node = AddNode(MakeMaterial(c.shader));
        node.rendererData.flags = c.flags;
        RenderObjectData object = {};
        object.shader = c.shader;
        object.nodeIndex = uint32_t(m_Shared->queue.GetNodes().size() - 1);
        object.renderQueue = 2000;
        context.opaqueObjects.push_back(object);
    }
    CullResults results;
    RenderCameraMotionVectors(context, results);
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].drawn)
            expected.push_back("draw " + std::to_string(i + 1));
    EXPECT_EQ(expected, DrawnNodes());
    // The own pass is not the built-in one.
    ASSERT_EQ(3u, batchertest::DrawLog().size());
    EXPECT_NE(batchertest::DrawLog()[0].substr(7), batchertest::DrawLog()[1].substr(7));
    EXPECT_EQ(batchertest::DrawLog()[0].substr(7), batchertest::DrawLog()[2].substr(7));
    DeleteRenderLoop(loop);
}
