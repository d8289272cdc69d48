// The dispatch's list building against a plain loop, per node, in thread processor time: 10,000
// sprite-like nodes (one transparent material each, no sorting groups) seen by an orthographic
// camera become 10,000 transparent records, into lists that start empty every frame as a new
// render's do. Then the forward loop's transparent call over those records (preparation, the
// sort job, one draw job, each node one draw on the recording device) against std::sort of
// 10,000 64-bit keys plus as many direct draws, each at its node's world matrix, on the same
// device. Last, the copy blit of a 1024 x 1024 render texture into another on the OpenGL ES
// device (Mesa), through the built-in copy shader, against one glBlitFramebuffer between two
// framebuffers of the same size, both waited for with glFinish, in wall-clock time (llvmpipe
// rasterises on threads of its own).
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kAnchor = "std::vector";
constexpr int kNodeCount = 10000;

SharedRenderData* s_Shared = nullptr;
SharedMaterialData* s_Material = nullptr;
std::vector<RenderNodeMaterial> s_Slots;

const char* const kListsCase = "records of 10,000 nodes";
const char* const kForwardCase = "forward transparent, 10,000 nodes";
const char* const kForwardAnchor = "std::sort + direct draws";

void Record(benchmark::State& state, const char* caseName, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, caseName, side, Kestu::Bench::ThreadCpuNanoseconds() - start, kNodeCount);
}

// The view of a camera at (0, 0, -10) looking along +z.
Matrix4x4f CameraView()
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(2, 2) = -1.0f;
    view.Get(2, 3) = -10.0f;
    return view;
}

void BM_RenderObjectLists_Kestu(benchmark::State& state)
{
    RenderLoopContext* context = KESTU_NEW(RenderLoopContext, MemLabelIdentifier::TempJobAlloc);
    context->nodes = &s_Shared->queue;
    context->sharedCullResults = s_Shared;
    context->worldToCamera = CameraView();
    context->transparencySortMode = kTransparencySortOrthographic;
    const ReplacementShaderRequest none;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        context->opaqueObjects = RenderObjectDataList(MemLabelIdentifier::TempJobAlloc);
        context->transparentObjects = RenderObjectDataList(MemLabelIdentifier::TempJobAlloc);
        BuildRenderObjectLists(*context, none);
        benchmark::DoNotOptimize(context->transparentObjects.data());
    }
    Record(state, kListsCase, kEngine, start);
    context->sharedCullResults = nullptr;
    KESTU_DELETE(context, MemLabelIdentifier::TempJobAlloc);
}
BENCHMARK(BM_RenderObjectLists_Kestu);

// The anchor: the same fields in a plain struct per node, the same record per node.
struct PlainNode
{
    Vector3f centre;
    uint32_t sortKey;
    uint32_t sortingGroup;
    int32_t rendererPriority;
    int32_t materialInstanceID;
    int32_t queue;
};

void BM_RenderObjectLists_Vector(benchmark::State& state)
{
    std::vector<PlainNode> nodes(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i)
        nodes[size_t(i)] = PlainNode{Vector3f(float(i % 100), float(i / 100), float(i % 7)), 0x80008000u + uint32_t(i % 16), 0xFFFFF000u, 0, 5, 3000};
    const Matrix4x4f view = CameraView();
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        std::vector<RenderObjectData> opaque;
        std::vector<RenderObjectData> transparent;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const PlainNode& node = nodes[i];
            const float viewZ = view.Get(2, 0) * node.centre.x + view.Get(2, 1) * node.centre.y + view.Get(2, 2) * node.centre.z + view.Get(2, 3);
            std::vector<RenderObjectData>& list = node.queue <= kOpaqueQueueEnd ? opaque : transparent;
            list.push_back(RenderObjectData{nullptr, uint32_t(node.materialInstanceID) << 20, uint32_t(i), int16_t(node.queue), 0, -1, node.rendererPriority, 0,
                viewZ, -viewZ, 0, node.sortKey, node.sortingGroup});
        }
        benchmark::DoNotOptimize(transparent.data());
    }
    Record(state, kListsCase, kAnchor, start);
}
BENCHMARK(BM_RenderObjectLists_Vector);

// The forward benchmarks' device and each node's draw: one draw call on the recorder.
GfxDeviceRecorder* s_Recorder = nullptr;
Camera* s_Camera = nullptr;
RenderLoop* s_Loop = nullptr;

void DrawOne(const RenderNode&, int32_t)
{
    s_Recorder->DrawNullGeometry(kPrimitiveTriangles, 6, 1);
}

void BM_ForwardTransparent_Kestu(benchmark::State& state)
{
    RenderLoopContext* lists = KESTU_NEW(RenderLoopContext, MemLabelIdentifier::TempJobAlloc);
    lists->nodes = &s_Shared->queue;
    lists->sharedCullResults = s_Shared;
    lists->worldToCamera = CameraView();
    lists->transparencySortMode = kTransparencySortOrthographic;
    BuildRenderObjectLists(*lists, ReplacementShaderRequest());
    CullResults results;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        RenderLoopContext& context = *CreateRenderLoopContext(*s_Camera, *s_Shared, *s_Loop);
        context.worldToCamera = lists->worldToCamera;
        RunForwardShaderRenderLoop(context, lists->transparentObjects, results, false, false, false, 0);
        s_Recorder->ClearLines();
    }
    Record(state, kForwardCase, kEngine, start);
    lists->sharedCullResults = nullptr;
    KESTU_DELETE(lists, MemLabelIdentifier::TempJobAlloc);
}
BENCHMARK(BM_ForwardTransparent_Kestu);

// The anchor: the records' keys sorted with std::sort, then one direct draw per node at its world
// matrix (as any caller placing its own objects sets it).
void BM_ForwardTransparent_Anchor(benchmark::State& state)
{
    const dynamic_array<RenderNode>& nodes = s_Shared->queue.GetNodes();
    std::mt19937_64 random(7);
    std::vector<uint64_t> keys(kNodeCount);
    for (uint64_t& key : keys)
        key = random();
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        std::vector<uint64_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        for (const RenderNode& node : nodes)
        {
            s_Recorder->SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
            s_Recorder->DrawNullGeometry(kPrimitiveTriangles, 6, 1);
        }
        s_Recorder->ClearLines();
        benchmark::DoNotOptimize(sorted.data());
    }
    Record(state, kForwardCase, kForwardAnchor, start);
}
BENCHMARK(BM_ForwardTransparent_Anchor);

constexpr int kBlitSide = 1024;
const char* const kBlitCase = "blit 1024 x 1024 on OpenGL ES";
const char* const kBlitAnchor = "glBlitFramebuffer";
glestest::SurfacelessContext* s_Context = nullptr;

double WallNanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

RenderTexture* MakeBlitTarget()
{
    RenderTexture* texture = CreateRenderTextureFromCode(0, MemLabelIdentifier::Texture);
    texture->SetWidth(kBlitSide);
    texture->SetHeight(kBlitSide);
    texture->SetDepthFormat(0);
    texture->Create();
    return texture;
}

void BM_Blit1024_Kestu(benchmark::State& state)
{
    if (s_Context == nullptr || !s_Context->Available())
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    glestest::DeviceScope scope(*s_Context);
    GfxDevice* previousReal = GetRealGfxDevice();
    SetGfxDevice(scope.Device());
    SetRealGfxDevice(scope.Device());
    ScriptMapper* mapper = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
    SetManagerPtrInContext(kScriptMapper, mapper);
    passapplytest::PassRecord copy;
    copy.cull = 0;
    copy.zWrite = 0;
    copy.zTest = 8;
    copy.channels = 0x11;
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    *shader->GetParsedForm() = passapplytest::OnePassShader("Hidden/BlitCopy", passapplytest::ReadShaderText("Internal-BlitCopy.glsl"),
        {{"_MainTex", kSerializedPropertyTexture, {}}}, copy);
    shader->ParseAndBuild();
    shader->PostParse();
    mapper->AddShader(PPtr<Shader>(shader), "Hidden/BlitCopy");
    RenderTexture* source = MakeBlitTarget();
    RenderTexture* destination = MakeBlitTarget();
    RenderTexture::SetActive(source);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    scope.Device()->Clear(kGfxClearColor, color, 1.0f, 0);
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    const Vector2f one(1.0f, 1.0f), zero(0.0f, 0.0f);
    // Once before the timing: the material and programs are made.
    Material* material = GetBlitMaterial(kBlitCopy);
    SharedMaterialData* data = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    const int32_t drawn =
        data != nullptr ? BlitWithShaderPasses(context, source, destination, 0, *data, "", material->GetShader(), -1, kBlitBindDestination, -1, one, zero) : 0;
    if (data != nullptr)
        data->Release();
    glFinish();
    // A skipped run does not enter the loop.
    if (drawn != 1)
        state.SkipWithError("the copy blit drew nothing");
    const double start = WallNanoseconds();
    for (auto _ : state)
    {
        Blit(context, source, destination, 0, one, zero, kBlitBindDestination);
        glFinish();
    }
    if (drawn == 1)
        Kestu::Bench::RecordMeasuredTime(state, kBlitCase, kEngine, WallNanoseconds() - start, 1);
    RenderTexture::SetActive(nullptr);
    ForgetBlitMaterials();
    DestroySingleObject(source);
    DestroySingleObject(destination);
    DestroySingleObject(shader);
    SetManagerPtrInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    SetRealGfxDevice(previousReal);
    SetGfxDevice(s_Recorder);
}
BENCHMARK(BM_Blit1024_Kestu)->Unit(benchmark::kMicrosecond);

// The anchor: two RGBA8 textures in framebuffers of their own, one glBlitFramebuffer.
void BM_Blit1024_GlBlitFramebuffer(benchmark::State& state)
{
    if (s_Context == nullptr || !s_Context->Available())
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    EAGLContext::setCurrentContext(s_Context->Context());
    GLuint textures[2] = {}, framebuffers[2] = {};
    glGenTextures(2, textures);
    glGenFramebuffers(2, framebuffers);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kBlitSide, kBlitSide);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glBlitFramebuffer(0, 0, kBlitSide, kBlitSide, 0, 0, kBlitSide, kBlitSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();
    const double start = WallNanoseconds();
    for (auto _ : state)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        glBlitFramebuffer(0, 0, kBlitSide, kBlitSide, 0, 0, kBlitSide, kBlitSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    Kestu::Bench::RecordMeasuredTime(state, kBlitCase, kBlitAnchor, WallNanoseconds() - start, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
}
BENCHMARK(BM_Blit1024_GlBlitFramebuffer)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules({.modules = {"Camera", "Transform", "GI", "Shaders", "Graphics"}, .gameObjects = true, .activeScene = true, .registerModules = true});
    Texture::InitializeClass();
    glestest::SurfacelessContext glesContext;
    s_Context = &glesContext;
    GfxDeviceRecorder recorder;
    s_Recorder = &recorder;
    SetGfxDevice(&recorder);
    CreateGlobalShaderPassContext();
    // A one-pass transparent shader of the content builder's form; its program draws nothing here.
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    *shader->GetParsedForm() = passapplytest::OnePassShader("Bench/Transparent", std::string(), {}, passapplytest::PassRecord());
    shader->ParseAndBuild();
    shader->PostParse();
    const char* const components[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObjectWithComponents("Camera", components);
    s_Camera = cameraObject->QueryComponent<Camera>();
    s_Loop = CreateRenderLoop();
    s_Shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
    s_Material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
    s_Material->materialInstanceID = 5;
    s_Material->shader = shader;
    s_Slots.assign(kNodeCount, RenderNodeMaterial{s_Material, 3000});
    dynamic_array<RenderNode>& nodes = s_Shared->queue.GetNodes();
    for (int i = 0; i < kNodeCount; ++i)
    {
        s_Material->AddRef();
        RenderNode& node = nodes.push_back();
        node = RenderNode{};
        node.rendererData.worldAABB = AABB(Vector3f(float(i % 100), float(i / 100), float(i % 7)), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.sortKey = 0x80008000u + uint32_t(i % 16);
        node.materialCount = 1;
        node.materials = &s_Slots[size_t(i)];
        node.drawCallback = &DrawOne;
        node.probeVolumeIndex = RenderNode::kNoProbe;
    }
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    DeleteRenderLoop(s_Loop);
    for (RenderNode& node : nodes)
        node.drawCallback = nullptr;
    ReleaseSharedRenderData(s_Shared);
    s_Material->shader = nullptr;
    s_Material->Release();
    DestroyObjectHighLevel(cameraObject);
    DestroySingleObject(shader);
    DestroyGlobalShaderPassContext();
    SetGfxDevice(nullptr);
    return Kestu::Bench::FinishBenchmarks();
}
