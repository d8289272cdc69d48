// Sprite benchmarks, each against its anchor in the same run:
//   BM_UpdateTextureCoordinates_1000 / BM_AffineMapLoop_1000: texture coordinates of a 1,000-vertex
//     mesh recomputed from its positions against a plain loop computing the same two affine maps.
//   BM_MakeSharedMeshDataExclusive / BM_MemcpyMeshBytes: the deep copy that unshares a mesh a
//     render node still holds (1,000 vertices, 3,000 indices) against memcpy of its bytes.
//   BM_LoadSprites_1000 / BM_MemcpySpriteBytes_1000: 1,000 quad sprites read from their layout
//     bytes against memcpy of the same bytes.
//   BM_TransformAABB_1024 / BM_GlmCornerHull_1024: a sprite box placed by 1,024 world matrices
//     against glm transforming its eight corners and taking their hull.
//   BM_SpriteDrawRun_1000 / BM_SpriteDrawEach_1000: 1,000 quad sprite nodes drawn as one run
//     (dynamic batches) against one dynamic draw per sprite, on the recorder device (not
//     recording): the CPU side of both paths.
//   BM_GlesSpriteRun_1000 / BM_GlesRawQuads_1000 / BM_GlesSpriteEach_1000: the same 1,000 nodes
//     drawn as one run on the real OpenGL ES 3 device (surfaceless Mesa) against the plain GL
//     sequence drawing the same 1,000 quads from one prepared array (glBufferSubData and one
//     glDrawElements) and against one dynamic draw per sprite; each frame waits for the GPU.
//   BM_SpriteBuildNodes_10000/1, /2, /4: the render nodes of 10,000 visible sprite renderers
//     built by the job builder on 1, 2 and 4 workers (the scaling: 2 and 4 workers against 1).
//   BM_AtlasGetRenderData_10000 / BM_UnorderedMapLookup_10000: an atlas's record lookup for each
//     of 10,000 packed sprites against std::unordered_map keyed by the same 24 key bytes.
//   BM_TiledGeneration_10000 / BM_PlainQuadLoop_10000: a tiled mesh of 100 x 100 tiles generated
//     into its vertex and index arrays against a plain loop writing the same quads, one value a
//     store (quads built on the stack and copied run five times slower at -O2).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteSlicedMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include <GLES3/gl3.h>
#include <cstdio>
#include <memory>
#include <optional>
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr uint32_t kVertices = 1000;
constexpr uint32_t kIndices = 3000;
constexpr int kSprites = 1000;

Texture2D* s_Texture = nullptr;

// A mesh of kVertices positions on a grid and kIndices indices, on the 256 x 128 texture.
void FillMesh(SpriteRenderData& data)
{
    data.texture = s_Texture;
    data.uvTransform = Vector4f(16, 80, 16, 40);
    SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
    ResizeSpriteVertexData(*mesh, kVertices);
    ResizeSpriteIndexBuffer(*mesh, kVertices);
    uint32_t stride = 0;
    uint8_t* position = mesh->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    for (uint32_t i = 0; i < kVertices; ++i)
    {
        const float xyz[3] = {float(i % 40) * 0.05f - 1.0f, float(i / 40) * 0.04f - 0.5f, 0.0f};
        std::memcpy(position + size_t(i) * stride, xyz, sizeof(xyz));
    }
    mesh->indexData.resize_initialized(size_t(kIndices) * 2);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh->indexData.data());
    for (uint32_t i = 0; i < kIndices; ++i)
        indices[i] = uint16_t(i % kVertices);
    mesh->Release();
}

void BM_UpdateTextureCoordinates_1000(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    const Vector2f pivot(0.5f, 0.5f);
    const Rectf rect(0, 0, 32, 16);
    for (auto _ : state)
    {
        data.UpdateTextureCoordinates(true, pivot, rect);
        benchmark::DoNotOptimize(data.GetSharedMeshData()->vertices.GetDataPtr());
    }
}
BENCHMARK(BM_UpdateTextureCoordinates_1000);

void BM_AffineMapLoop_1000(benchmark::State& state)
{
    std::vector<float> positions(size_t(kVertices) * 3), uvs(size_t(kVertices) * 2);
    for (uint32_t i = 0; i < kVertices; ++i)
    {
        positions[i * 3] = float(i % 40) * 0.05f - 1.0f;
        positions[i * 3 + 1] = float(i / 40) * 0.04f - 0.5f;
    }
    const float w = 256, h = 128;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            uvs[i * 2] = (positions[i * 3] * 16 + 80) / w;
            uvs[i * 2 + 1] = (positions[i * 3 + 1] * 16 + 40) / h;
        }
        benchmark::DoNotOptimize(uvs.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AffineMapLoop_1000);

void BM_MakeSharedMeshDataExclusive(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    for (auto _ : state)
    {
        SpriteMeshData* held = data.AcquireSharedMeshData();
        data.MakeSharedMeshDataExclusive();
        benchmark::DoNotOptimize(data.GetSharedMeshData());
        state.PauseTiming();
        held->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MakeSharedMeshDataExclusive);

void BM_MemcpyMeshBytes(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    const SpriteMeshData& mesh = *data.GetSharedMeshData();
    const size_t vertexBytes = size_t(mesh.vertices.GetDataSize());
    const size_t indexBytes = mesh.indexData.size();
    for (auto _ : state)
    {
        std::vector<uint8_t> vertices(vertexBytes), indices(indexBytes);
        std::memcpy(vertices.data(), mesh.vertices.GetDataPtr(), vertexBytes);
        std::memcpy(indices.data(), mesh.indexData.data(), indexBytes);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_MemcpyMeshBytes);

struct SpriteBytes
{
    std::vector<Sprite*> sprites;
    std::vector<std::vector<uint8_t>> bytes;
};
SpriteBytes* s_Sprites = nullptr;

void BM_LoadSprites_1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            const std::vector<uint8_t>& bytes = s_Sprites->bytes[size_t(i)];
            transfertest::MemoryData data(bytes);
            LayoutBinaryReader reader(kNoTransferFlags);
            reader.BeginReading(data.Cacher(), 0, bytes.size());
            reader.TransferObject(*s_Sprites->sprites[size_t(i)]);
            reader.EndReading();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadSprites_1000);

void BM_MemcpySpriteBytes_1000(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> copies(s_Sprites->bytes.size());
    for (size_t i = 0; i < copies.size(); ++i)
        copies[i].resize(s_Sprites->bytes[i].size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < copies.size(); ++i)
            std::memcpy(copies[i].data(), s_Sprites->bytes[i].data(), copies[i].size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySpriteBytes_1000);

// --- sprite boxes ---

constexpr int64_t kBoxes = 1024;
const AABB kSpriteBox(Vector3f(0.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.5f, 0.1f));

std::vector<Matrix4x4f> MakeWorldMatrices()
{
    std::vector<Matrix4x4f> matrices(kBoxes);
    for (int64_t i = 0; i < kBoxes; ++i)
    {
        const float angle = float(i) * 0.01f;
        matrices[size_t(i)].SetTRS(Vector3f(float(i & 31), float(i >> 5), 0.0f), Quaternionf(0.0f, 0.0f, std::sin(angle), std::cos(angle)),
            Vector3f(1.0f + float(i & 3), 1.0f, 1.0f));
    }
    return matrices;
}

void BM_TransformAABB_1024(benchmark::State& state)
{
    const std::vector<Matrix4x4f> matrices = MakeWorldMatrices();
    std::vector<AABB> out(kBoxes);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kBoxes; ++i)
            TransformAABB(kSpriteBox, matrices[size_t(i)], out[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformAABB_1024);

void BM_GlmCornerHull_1024(benchmark::State& state)
{
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : MakeWorldMatrices())
        matrices.push_back(glm::make_mat4(m.GetPtr()));
    const glm::vec3 c(kSpriteBox.m_Center.x, kSpriteBox.m_Center.y, kSpriteBox.m_Center.z);
    const glm::vec3 e(kSpriteBox.m_Extent.x, kSpriteBox.m_Extent.y, kSpriteBox.m_Extent.z);
    std::vector<glm::vec3> centres(kBoxes), extents(kBoxes);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kBoxes; ++i)
        {
            const glm::mat4& m = matrices[size_t(i)];
            glm::vec3 min(std::numeric_limits<float>::infinity()), max(-std::numeric_limits<float>::infinity());
            for (int k = 0; k < 8; ++k)
            {
                const glm::vec3 sign((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
                const glm::vec3 p = glm::vec3(m * glm::vec4(c + sign * e, 1.0f));
                min = glm::min(min, p);
                max = glm::max(max, p);
            }
            centres[size_t(i)] = (min + max) * 0.5f;
            extents[size_t(i)] = (max - min) * 0.5f;
        }
        benchmark::DoNotOptimize(centres.data());
        benchmark::DoNotOptimize(extents.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmCornerHull_1024);

// --- sprite runs ---

// 1,000 quad nodes over one mesh, in a row.
struct SpriteRun
{
    SpriteMeshData* mesh = nullptr;
    std::vector<SpriteNodeData> data;
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeRunItem> items;
};
SpriteRun* s_Run = nullptr;

void BM_SpriteDrawRun_1000(benchmark::State& state)
{
    for (auto _ : state)
        SpriteDrawRun(s_Run->nodes.data(), s_Run->items.data(), int32_t(s_Run->items.size()), 0x19, true);
}
BENCHMARK(BM_SpriteDrawRun_1000);

void BM_SpriteDrawEach_1000(benchmark::State& state)
{
    for (auto _ : state)
        SpriteDrawRun(s_Run->nodes.data(), s_Run->items.data(), int32_t(s_Run->items.size()), 0x19, false);
}
BENCHMARK(BM_SpriteDrawEach_1000);
// --- the same runs on the OpenGL ES device ---

constexpr int kGlesSide = 64;
std::unique_ptr<glestest::SurfacelessContext> s_GlesContext;

// The device over a 64 x 64 offscreen target, drawing with the tinted texture program through
// an orthographic view that holds the row of sprites; the process's device while it lives.
struct GlesSpriteBench
{
    GlesSpriteBench()
        : previous(GetUncheckedGfxDevice()), previousReal(GetUncheckedRealGfxDevice()), scope(*s_GlesContext), device(*scope.Device())
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        framebuffer = glestest::MakeColorDepthFramebuffer(kGlesSide, kGlesSide, renderbuffers);
        GetCurrentGLESContextState()->backBufferFramebuffer = framebuffer;
        GetCurrentGLESContextState()->activeFramebuffer = framebuffer;
        device.InvalidateState();
        device.SetViewport(RectInt(0, 0, kGlesSide, kGlesSide));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(raster));
        const char* text = glestest::kTintedTextureProgram;
        program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(text), std::strlen(text), &output);
        texture = device.CreateTextureID();
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        device.UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 2, kFormatRGBA8_UNorm, 1, 0, 0);
        Matrix4x4f projection;
        projection.SetOrtho(-1.0f, float(kSprites) * 0.1f + 1.0f, -4.0f, 4.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
    }
    ~GlesSpriteBench()
    {
        glFinish();
        if (texture != 0)
            device.DeleteTexture(texture);
        if (program != nullptr)
            device.DestroyGpuProgram(program);
        GetCurrentGLESContextState()->backBufferFramebuffer = 0;
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        device.InvalidateState();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        SetRealGfxDevice(previousReal);
        SetGfxDevice(previous);
    }
    void BindPass()
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureWithID(FastPropertyName("_MainTex"), texture, kTexDim2D);
        GfxStageProgram stage;
        stage.parameters = output.parameters;
        stage.program = program;
        GfxPassPrograms pass;
        pass.stages[kShaderVertex] = &stage;
        SetShaders(device, &pass, &sheet, nullptr);
    }
    GLuint GLProgram() const { return static_cast<GlslGpuProgramGLES*>(program)->GetCurrentVariant()->program; }

    GfxDevice* previous;
    GfxDevice* previousReal;
    glestest::DeviceScope scope;
    GfxDeviceGLES& device;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    TextureID texture = 0;
};

// The bench, or null (the benchmark skipped) without a context or a program.
std::unique_ptr<GlesSpriteBench> StartGlesSpriteBench(benchmark::State& state)
{
    if (!s_GlesContext->Available())
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return nullptr;
    }
    auto bench = std::make_unique<GlesSpriteBench>();
    if (bench->program == nullptr)
    {
        state.SkipWithError("no GLSL program");
        return nullptr;
    }
    return bench;
}

void GlesSpriteFrames(benchmark::State& state, bool dynamicBatching)
{
    const std::unique_ptr<GlesSpriteBench> started = StartGlesSpriteBench(state);
    if (started == nullptr)
        return;
    GlesSpriteBench& bench = *started;
    for (auto _ : state)
    {
        bench.BindPass();
        SpriteDrawRun(s_Run->nodes.data(), s_Run->items.data(), int32_t(s_Run->items.size()), 0x19, dynamicBatching);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_GlesSpriteRun_1000(benchmark::State& state) { GlesSpriteFrames(state, true); }
BENCHMARK(BM_GlesSpriteRun_1000)->Unit(benchmark::kMicrosecond);

void BM_GlesSpriteEach_1000(benchmark::State& state) { GlesSpriteFrames(state, false); }
BENCHMARK(BM_GlesSpriteEach_1000)->Unit(benchmark::kMicrosecond);

// Position, colour and UV 0 of one vertex, as the sprite run writes them.
struct RawSpriteVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(RawSpriteVertex) == 24, "the sprite run's vertex layout");

void BM_GlesRawQuads_1000(benchmark::State& state)
{
    const std::unique_ptr<GlesSpriteBench> started = StartGlesSpriteBench(state);
    if (started == nullptr)
        return;
    GlesSpriteBench& bench = *started;
    // The quads already placed, as the run would write them.
    std::vector<RawSpriteVertex> vertices;
    std::vector<uint16_t> indices;
    const float corners[4][4] = {{-1, -0.5f, 0, 0}, {1, -0.5f, 1, 0}, {-1, 0.5f, 0, 1}, {1, 0.5f, 1, 1}};
    for (int i = 0; i < kSprites; ++i)
    {
        const uint16_t base = uint16_t(vertices.size());
        for (const auto& corner : corners)
            vertices.push_back(RawSpriteVertex{{corner[0] + float(i) * 0.1f, corner[1], 0}, {255, 255, 255, 255}, {corner[2], corner[3]}});
        for (uint16_t index : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(base + index));
    }
    bench.BindPass();
    // Past the device from here: its cache is told afterwards.
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(RawSpriteVertex)), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    const GLuint program = bench.GLProgram();
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    const GLint color = glGetAttribLocation(program, "in_COLOR0");
    const GLint uv = glGetAttribLocation(program, "in_TEXCOORD0");
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    for (GLint attribute : {position, color, uv})
        if (attribute >= 0)
            glEnableVertexAttribArray(GLuint(attribute));
    if (position >= 0)
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    if (color >= 0)
        glVertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<const void*>(12));
    if (uv >= 0)
        glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, bench.framebuffer);
    for (auto _ : state)
    {
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(RawSpriteVertex)), vertices.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    bench.device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_GlesRawQuads_1000)->Unit(benchmark::kMicrosecond);

// --- node building on job workers ---

constexpr int kBuiltRenderers = 10000;

// 10,000 sprite renderers of one quad sprite, all visible in the dynamic node list.
struct SpriteNodeScene
{
    std::vector<GameObject*> objects;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];

    explicit SpriteNodeScene(Sprite* sprite)
    {
        const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
        for (int i = 0; i < kBuiltRenderers; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("Sprite", components);
            objects.push_back(object);
            SpriteRenderer* renderer = object->QueryComponent<SpriteRenderer>();
            renderer->SetSprite(sprite);
            SceneNode node;
            node.renderer = renderer;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(float(i) * 0.1f, 0, 0), Vector3f(1, 0.5f, 0)));
            indices.push_back(i);
        }
        lists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
        visible[kDynamicSceneNodes] = IndexList{indices.data(), kBuiltRenderers, kBuiltRenderers};
        // The first build prepares the render data on the main thread; later ones run in jobs.
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        FinishRenderNodes(PrepareRenderNodes(queue, visible, lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        queue.Clear(true);
    }
    ~SpriteNodeScene()
    {
        for (GameObject* object : objects)
            DestroyObjectHighLevel(object);
    }
};
SpriteNodeScene* s_NodeScene = nullptr;

void BM_SpriteBuildNodes_10000(benchmark::State& state)
{
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    size_t built = 0;
    for (auto _ : state)
    {
        FinishRenderNodes(PrepareRenderNodes(queue, s_NodeScene->visible, s_NodeScene->lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        built = queue.GetNodes().size();
        queue.Clear(true);
    }
    DestroyJobQueue();
    if (built != size_t(kBuiltRenderers))
        state.SkipWithError("not every renderer made a node");
    state.SetItemsProcessed(state.iterations() * kBuiltRenderers);
}
BENCHMARK(BM_SpriteBuildNodes_10000)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

constexpr int kPackedSprites = 10000;

struct PackedSprites
{
    SpriteAtlas* atlas = nullptr;
    std::vector<Sprite*> sprites;
};
PackedSprites* s_Packed = nullptr;

void BM_AtlasGetRenderData_10000(benchmark::State& state)
{
    const SpriteAtlas& atlas = *s_Packed->atlas;
    for (auto _ : state)
        for (const Sprite* sprite : s_Packed->sprites)
            benchmark::DoNotOptimize(atlas.GetRenderData(sprite));
}
BENCHMARK(BM_AtlasGetRenderData_10000);

// The anchor's key: the same 24 bytes, hashed by the standard library.
struct KeyBytes
{
    uint8_t bytes[24];
    bool operator==(const KeyBytes& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }
};
struct KeyBytesHash
{
    size_t operator()(const KeyBytes& key) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(key.bytes), sizeof(key.bytes)));
    }
};
KeyBytes BytesOf(const SpriteRenderDataKey& key)
{
    KeyBytes bytes;
    std::memcpy(bytes.bytes, key.first.data, 16);
    std::memcpy(bytes.bytes + 16, &key.second, 8);
    return bytes;
}

void BM_UnorderedMapLookup_10000(benchmark::State& state)
{
    std::unordered_map<KeyBytes, SpriteAtlasData, KeyBytesHash> map;
    for (const Sprite* sprite : s_Packed->sprites)
        map.emplace(BytesOf(sprite->GetRenderDataKey()), SpriteAtlasData());
    for (auto _ : state)
        for (const Sprite* sprite : s_Packed->sprites)
        {
            auto found = map.find(BytesOf(sprite->GetRenderDataKey()));
            benchmark::DoNotOptimize(found != map.end() ? &found->second : nullptr);
        }
}
BENCHMARK(BM_UnorderedMapLookup_10000);

constexpr int kTileSide = 100;

void BM_TiledGeneration_10000(benchmark::State& state)
{
    SpriteMeshData* mesh = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
    SliceJobData job;
    job.mesh = mesh;
    job.drawMode = 2;
    job.spriteSize = Vector2f(1, 1);
    job.uvRect = Vector4f(0, 0, 1, 1);
    ComputeSliceCells(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(kTileSide, kTileSide), job.spriteSize, job.cells, job.cellCount);
    ResizeSpriteVertexData(*mesh, 4 * kTileSide * kTileSide);
    mesh->indexData.resize_initialized(size_t(6 * kTileSide * kTileSide) * 2);
    for (auto _ : state)
    {
        GenerateSlicedMesh(job);
        benchmark::DoNotOptimize(mesh->indexData.data());
        benchmark::ClobberMemory();
    }
    mesh->Release();
}
BENCHMARK(BM_TiledGeneration_10000);

void BM_PlainQuadLoop_10000(benchmark::State& state)
{
    std::vector<float> vertices(size_t(4 * kTileSide * kTileSide) * 5);
    std::vector<uint16_t> indices(size_t(6 * kTileSide * kTileSide));
    for (auto _ : state)
    {
        float* v = vertices.data();
        uint16_t* i = indices.data();
        uint32_t o = 0;
        for (int r = 0; r < kTileSide; ++r)
            for (int c = 0; c < kTileSide; ++c, o += 4)
            {
                const float x0 = float(c), y0 = float(r), x1 = float(c + 1), y1 = float(r + 1);
                v[0] = x0, v[1] = y0, v[2] = 0, v[3] = 0, v[4] = 0;
                v[5] = x1, v[6] = y0, v[7] = 0, v[8] = 1, v[9] = 0;
                v[10] = x1, v[11] = y1, v[12] = 0, v[13] = 1, v[14] = 1;
                v[15] = x0, v[16] = y1, v[17] = 0, v[18] = 0, v[19] = 1;
                v += 20;
                i[0] = uint16_t(o), i[1] = uint16_t(o + 2), i[2] = uint16_t(o + 1), i[3] = uint16_t(o), i[4] = uint16_t(o + 3), i[5] = uint16_t(o + 2);
                i += 6;
            }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainQuadLoop_10000);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules({.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Graphics", "Misc", "Physics2D"},
        .gameObjects = true,
        .messageHandlers = [](MessageHandler&) {
            Renderer::InitializeClass();
            SpriteRenderer::InitializeClass();
        },
        .activeScene = true,
        .registerModules = true,
        .loadModules = true});
    s_GlesContext = std::make_unique<glestest::SurfacelessContext>();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        SetGfxDevice(&device);
        s_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        s_Texture->InitTexture(256, 128, kTexFormatRGBA32);
        SpriteBytes sprites;
        for (int i = 0; i < kSprites; ++i)
        {
            Sprite* sprite = ProduceObject<Sprite>();
            sprite->SetRect(Rectf(0, 0, 32, 16));
            sprite->GetRenderData().texture = s_Texture;
            SpriteMeshData* mesh = sprite->GetRenderData().AcquireWritableSharedMeshData();
            SetSpriteQuadMesh(*mesh, -1, -0.5f, 1, 0.5f);
            mesh->Release();
            dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
            WriteObjectLayout(*sprite, written);
            sprites.bytes.emplace_back(written.begin(), written.end());
            sprites.sprites.push_back(sprite);
        }
        s_Sprites = &sprites;
        device.EnableDynamicVBO();
        InitializeSpriteDrawing();
        SpriteRun run;
        run.mesh = sprites.sprites[0]->GetRenderData().AcquireSharedMeshData();
        run.data.assign(kSprites, SpriteNodeData{nullptr, run.mesh, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, nullptr});
        run.nodes.resize(kSprites);
        for (int i = 0; i < kSprites; ++i)
        {
            RenderNode& node = run.nodes[size_t(i)];
            node.rendererData.worldMatrix.SetTranslate(Vector3f(float(i) * 0.1f, 0.0f, 0.0f));
            node.rendererKindData = &run.data[size_t(i)];
            node.customProperties = nullptr;
            node.customPropertiesFlags = 0;
            node.drawCallback = &SpriteDrawDynamic;
            run.items.push_back(RenderNodeRunItem{i, 0});
        }
        s_Run = &run;
        std::optional<SpriteNodeScene> nodeScene(std::in_place, sprites.sprites[0]);
        s_NodeScene = &*nodeScene;
        PackedSprites packed;
        packed.atlas = ProduceObject<SpriteAtlas>();
        for (int i = 0; i < kPackedSprites; ++i)
        {
            Sprite* sprite = ProduceObject<Sprite>();
            const SpriteRenderDataKey key = {GUID(uint32_t(i) * 2654435761u, 7, uint32_t(i), 9), int64_t(i) * 21};
            sprite->SetRenderDataKey(key);
            packed.atlas->AddRenderData(key, SpriteAtlasData());
            packed.sprites.push_back(sprite);
        }
        s_Packed = &packed;
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_UpdateTextureCoordinates_1000", "BM_AffineMapLoop_1000");
            reporter.PrintRatio("BM_MakeSharedMeshDataExclusive", "BM_MemcpyMeshBytes");
            reporter.PrintRatio("BM_LoadSprites_1000", "BM_MemcpySpriteBytes_1000");
            reporter.PrintRatio("BM_TransformAABB_1024", "BM_GlmCornerHull_1024");
            reporter.PrintRatio("BM_SpriteDrawRun_1000", "BM_SpriteDrawEach_1000");
            reporter.PrintRatio("BM_SpriteBuildNodes_10000/2/real_time", "BM_SpriteBuildNodes_10000/1/real_time");
            reporter.PrintRatio("BM_SpriteBuildNodes_10000/4/real_time", "BM_SpriteBuildNodes_10000/1/real_time");
            if (s_GlesContext->Available())
            {
                reporter.PrintRatio("BM_GlesSpriteRun_1000", "BM_GlesRawQuads_1000");
                reporter.PrintRatio("BM_GlesSpriteRun_1000", "BM_GlesSpriteEach_1000");
            }
            reporter.PrintRatio("BM_AtlasGetRenderData_10000", "BM_UnorderedMapLookup_10000");
            reporter.PrintRatio("BM_TiledGeneration_10000", "BM_PlainQuadLoop_10000");
        });
        run.mesh->Release();
        nodeScene.reset();
        s_NodeScene = nullptr;
        CleanupSpriteDrawing();
        for (Sprite* sprite : packed.sprites)
            DestroySingleObject(sprite);
        DestroySingleObject(packed.atlas);
        for (Sprite* sprite : sprites.sprites)
            DestroySingleObject(sprite);
        DestroySingleObject(s_Texture);
        SetGfxDevice(nullptr);
    }
    s_GlesContext.reset();
    return Kestu::Bench::FinishBenchmarks();
}
