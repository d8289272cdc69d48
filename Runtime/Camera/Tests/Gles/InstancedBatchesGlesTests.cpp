// Instanced batches on the real OpenGL ES 3 device (Mesa, surfaceless EGL): four mesh nodes of
// one quad mesh under a material whose pass has an instanced variant are drawn by the batcher in
// one instanced draw, each instance placed by the object-to-world matrix the fill wrote into the
// instancing uniform block; the pixels read back against the squares the matrices put on the
// target. Per-object values the caches write between the adds (SH, property blocks) travel with
// each instance of one batch.
#include <memory>
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/Tests/Gles/BatcherGlesTestSupport.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace instancedgles
{
constexpr int kSide = 32;
constexpr int kInstances = 4;
using batchertest::Pixel;

// The plain variant draws nothing visible; the instanced one places each instance by its own
// matrix of the block, from the draw's base instance on.
const char* kPlainProgram = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
layout(location = 0) out mediump vec4 out_Color;
void main() { out_Color = vec4(0.0); }
#endif
)";

const char* kInstancedProgram = R"(#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_MatrixVP;
uniform highp float kestu_BaseInstanceID;
struct KestuInstanceData { highp mat4 kestu_ObjectToWorldArray; };
layout(std140) uniform KestuInstancingDraw { KestuInstanceData kestu_Instances[4]; };
in highp vec4 in_POSITION0;
void main()
{
    highp mat4 world = kestu_Instances[gl_InstanceID + int(kestu_BaseInstanceID)].kestu_ObjectToWorldArray;
    gl_Position = kestu_MatrixVP * (world * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 out_Color;
void main() { out_Color = _Color; }
#endif
)";

// The pass: the plain variant, and the instanced one under INSTANCING_ON, which names its
// instancing block (256 bytes: four matrices) the way baked shaders do.
SerializedShader InstancedShader()
{
    SerializedShader parsed = batchertest::OnePassShader(kPlainProgram, 0x1, false, ShaderKeyword(kInstancingOnKeyword));
    SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    pass.m_HasInstancingVariant = true;
    SerializedSubProgram& instanced = pass.m_Programs[1].m_SubPrograms[1];
    const std::string code = kInstancedProgram;
    instanced.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    instanced.m_Channels.m_Channels.resize_uninitialized(1);
    instanced.m_Channels.m_SourceMap = 0x1;
    ConstantBuffer block;
    block.m_Name.assign("KestuInstancingDraw");
    block.m_Size = 64 * kInstances;
    instanced.m_Parameters.m_ConstantBuffers.push_back(block);
    return parsed;
}

// Sprite instances: each takes its matrix, renderer colour and flips from its own element of the
// block (std140: 96 bytes an element) and mirrors its local position by the flips.
const char* kSpriteMembers = "highp mat4 kestu_ObjectToWorldArray; highp vec4 kestu_SpriteRendererColorArray; highp vec2 kestu_SpriteFlipArray;";
const char* kSpriteBody = R"(    v_Color = instance.kestu_SpriteRendererColorArray;
    gl_Position = kestu_MatrixVP * (instance.kestu_ObjectToWorldArray * vec4(in_POSITION0.xy * instance.kestu_SpriteFlipArray, in_POSITION0.z, 1.0));
)";

// The fragment stage of the instanced variants that pass on their vertex colour.
const char* kVertexColourFragment = R"(#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 v_Color;
layout(location = 0) out mediump vec4 out_Color;
void main() { out_Color = v_Color; }
#endif
)";

// The instanced shader with another instanced vertex stage: each instance's struct of the given
// members (96 bytes in std140), read as "instance" by the body, which sets v_Color and
// gl_Position; the colour is passed on.
SerializedShader InstancedVertexColourShader(const char* members, const char* body)
{
    SerializedShader parsed = InstancedShader();
    SerializedSubProgram& instanced = parsed.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[1];
    const std::string code = std::string("#ifdef VERTEX\n#version 300 es\nuniform highp mat4 kestu_MatrixVP;\nuniform highp float kestu_BaseInstanceID;\n") +
        "struct KestuInstanceData { " + members + " };\n" +
        "layout(std140) uniform KestuInstancingDraw { KestuInstanceData kestu_Instances[4]; };\n" +
        "in highp vec4 in_POSITION0;\nout mediump vec4 v_Color;\nvoid main()\n{\n" +
        "    KestuInstanceData instance = kestu_Instances[gl_InstanceID + int(kestu_BaseInstanceID)];\n" + body + "}\n#endif\n" + kVertexColourFragment;
    instanced.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    instanced.m_Parameters.m_ConstantBuffers[0].m_Size = 96 * kInstances;
    return parsed;
}

// Four mesh nodes of one square of side 0.25 around the origin, node i placed at
// x = -0.75 + 0.5 i, y = 0.5 i - 0.75, asking for instancing.
struct SquareNodes
{
    bool Make()
    {
        const Vector3f vertices[] = {{-0.125f, -0.125f, 0}, {-0.125f, 0.125f, 0}, {0.125f, 0.125f, 0}, {0.125f, -0.125f, 0}};
        const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        if (!mesh.SetVertices(vertices, 4) || !mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0))
            return false;
        mesh.PostLoad(0);
        // The nodes draw what the mesh holds once uploaded, as a renderer's snapshot does.
        data = std::make_unique<MeshRenderingData>(&mesh);
        queue.GetNodes().resize_initialized(kInstances, RenderNode());
        for (int i = 0; i < kInstances; ++i)
        {
            RenderNode& node = queue.GetNodes()[size_t(i)];
            batchertest::MakeLoggingNode(node, i + 1);
            node.rendererData.Init(kRendererMesh);
            node.rendererKindValue = int32_t(mesh.GetMeshID());
            node.rendererKindData = data.get();
            node.runFlags = kNodeDynamicBatching | kNodeInstancing;
            node.instancedPrepareCallback = &PrepareMeshInstancedGeometry;
            node.rendererData.worldMatrix.SetTranslate(Vector3f(-0.75f + 0.5f * float(i), 0.5f * float(i) - 0.75f, 0));
        }
        return true;
    }

    Mesh mesh;
    std::unique_ptr<MeshRenderingData> data;
    RenderNodeQueue queue{MemLabelIdentifier::Renderer};
};

// Pixels that differ from what the squares put on the target: pixel x covers NDC
// (x + 0.5) / 16 - 1, square i covers |ndc - centre_i| < 0.125 in x and y and shows colours[i];
// the rest is the clear colour. A miscount of covered pixels counts as wrong too.
int WrongSquarePixels(const std::vector<Pixel>& pixels, const std::array<Pixel, kInstances>& colours)
{
    const Pixel clear{0, 0, 255, 255};
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const double ndcX = (x + 0.5) / (kSide / 2.0) - 1.0;
            const double ndcY = (y + 0.5) / (kSide / 2.0) - 1.0;
            Pixel expected = clear;
            for (int i = 0; i < kInstances; ++i)
                if (std::fabs(ndcX - (-0.75 + 0.5 * i)) < 0.125 && std::fabs(ndcY - (0.5 * i - 0.75)) < 0.125)
                {
                    expected = colours[size_t(i)];
                    ++covered;
                }
            wrong += pixels[size_t(y * kSide + x)] != expected;
        }
    return wrong + std::abs(covered - 4 * 4 * kInstances);
}

// Each instance shows its own SHAr in red and blue and its own colour in green.
const char* kProbeMembers = "highp mat4 kestu_ObjectToWorldArray; highp vec4 kestu_SHArArray; highp vec4 _Color;";
const char* kProbeBody = R"(    v_Color = vec4(instance.kestu_SHArArray.r, instance._Color.g, instance.kestu_SHArArray.b, 1.0);
    gl_Position = kestu_MatrixVP * (instance.kestu_ObjectToWorldArray * vec4(in_POSITION0.xyz, 1.0));
)";

// Shaders and materials over the modules the batcher's drawing reads; a description of its own,
// so that the suite runs after others in one process.
const TestModules kInstancedGlesModules = {.modules = {"Camera", "Transform", "GI", "Shaders", "Graphics", "Mesh", "Misc"}, .gameObjects = true};

class InstancedBatchesGles : public batchertest::BatcherGlesTest
{
protected:
    InstancedBatchesGles() : BatcherGlesTest(kSide) {}
    void SetUp() override
    {
        BatcherGlesTest::SetUp();
        SetUpTestModules(kInstancedGlesModules);
        // What the device's finished capabilities give instancing on this device.
        m_SavedCaps = GetInstancingCaps();
        if (HasDevice())
            UpdateInstancingCaps();
    }
    void TearDown() override
    {
        SetInstancingCaps(m_SavedCaps);
        BatcherGlesTest::TearDown();
    }

    // The shader built from its parsed form, its first pass, and a material of it that enables
    // instancing, its "_Color" the given colour; null when a step fails. The caller releases the
    // shared data.
    SharedMaterialData* MakeInstancedMaterial(const SerializedShader& parsed, const ColorRGBAf& color, ShaderLab::Pass*& pass)
    {
        m_Shader = batchertest::BuildShader(parsed);
        pass = batchertest::FirstPass(m_Shader);
        m_Material = pass != nullptr ? Material::CreateMaterial(m_Shader, 0) : nullptr;
        if (m_Material == nullptr)
            return nullptr;
        m_Material->SetColor(FastPropertyName("_Color"), color);
        SharedMaterialData* material = m_Material->AcquireSharedMaterialData();
        material->enableInstancing = true;
        return material;
    }

    InstancingCaps m_SavedCaps;
};
} // namespace instancedgles

using instancedgles::InstancedBatchesGles;
using instancedgles::kInstances;
using instancedgles::kSide;
using instancedgles::Pixel;

TEST_F(InstancedBatchesGles, FourMeshNodesDrawInOneInstancedDrawAtTheirOwnMatrices)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(IsGPUInstancingSupported());
    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    ShaderLab::Pass* pass = nullptr;
    SharedMaterialData* material = MakeInstancedMaterial(instancedgles::InstancedShader(), ColorRGBAf(color[0], color[1], color[2], color[3]), pass);
    ASSERT_NE(nullptr, material);

    instancedgles::SquareNodes squares;
    ASSERT_TRUE(squares.Make());
    RenderNodeQueue& queue = squares.queue;
    const uint32_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    {
        DrawBatcher batcher(queue, true, true, false);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, pass, 0, kNodeDynamicBatching | kNodeInstancing, false, false);
        ASSERT_TRUE(batcher.IsPassInstanced());
        EXPECT_EQ(1u << 14, batcher.GetInstancedBuiltinMask());
        EXPECT_EQ(kInstances, batcher.GetInstancedLayout().GetMaxInstances());
        for (int32_t i = 0; i < kInstances; ++i)
            batcher.Add({i, 0});
        batcher.End();
    }
    queue.SyncFences();
    material->Release();
    EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls - drawsBefore) << "one instanced draw";
    EXPECT_TRUE(batchertest::DrawLog().empty()) << "no node was drawn alone";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    const std::vector<batchertest::Pixel> pixels = ReadBack();
    const batchertest::Pixel drawn{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), 255};
    EXPECT_EQ(0, instancedgles::WrongSquarePixels(pixels, {drawn, drawn, drawn, drawn}));
    EXPECT_EQ(drawn, pixels[size_t(2 * kSide + 2)]) << "instance 0's square";
    EXPECT_EQ(drawn, pixels[size_t(26 * kSide + 26)]) << "instance 3's square";
    batchertest::DrawLog().clear();
}

// Four sprite nodes of one sprite mesh (a quad from x 0 to 0.25 and y 0 to 0.125) under an
// instanced material: one instanced draw from the sprite's static buffers, each instance at its
// own matrix, in its renderer colour, mirrored by its own flips.
TEST_F(InstancedBatchesGles, FourSpriteNodesDrawInOneInstancedDrawWithTheirColoursAndFlips)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(IsGPUInstancingSupported());
    ShaderLab::Pass* pass = nullptr;
    SharedMaterialData* material =
        MakeInstancedMaterial(instancedgles::InstancedVertexColourShader(instancedgles::kSpriteMembers, instancedgles::kSpriteBody), ColorRGBAf(1, 1, 1, 1), pass);
    ASSERT_NE(nullptr, material);

    SpriteRenderData sprite;
    SpriteMeshData* mesh = sprite.AcquireWritableSharedMeshData();
    SetSpriteQuadMesh(*mesh, 0.0f, 0.0f, 0.25f, 0.125f);
    mesh->Release();
    sprite.UploadBuffers();
    ASSERT_NE(nullptr, sprite.GetBuffers()->vertexFormat);

    struct Instance
    {
        float x, y;
        uint8_t flipX, flipY;
        std::array<uint8_t, 4> colour;
    };
    const Instance instances[kInstances] = {
        {-0.75f, -0.5f, 0, 0, {40, 200, 0, 255}},
        {-0.25f, 0.0f, 1, 0, {100, 140, 60, 255}},
        {0.25f, 0.5f, 0, 1, {160, 80, 120, 255}},
        {0.75f, -0.25f, 1, 1, {220, 20, 180, 255}},
    };
    SpriteNodeData data[kInstances];
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    queue.GetNodes().resize_initialized(kInstances, RenderNode());
    for (int i = 0; i < kInstances; ++i)
    {
        const Instance& instance = instances[i];
        data[i] = SpriteNodeData{sprite.GetBuffers(), sprite.GetSharedMeshData(),
            ColorRGBAf(instance.colour[0] / 255.0f, instance.colour[1] / 255.0f, instance.colour[2] / 255.0f, 1.0f), instance.flipX, instance.flipY, 0,
            nullptr};
        RenderNode& node = queue.GetNodes()[size_t(i)];
        node.rendererData.Init(kRendererSprite);
        node.rendererKindValue = 7;
        node.rendererKindData = &data[i];
        node.drawCallback = &SpriteDrawDynamic;
        node.runCallback = &SpriteDrawRun;
        node.runFlags = kSpriteRunFlagsBuilt;
        node.instancedPrepareCallback = &PrepareSpriteInstancedGeometry;
        node.rendererData.worldMatrix.SetTranslate(Vector3f(instance.x, instance.y, 0));
    }
    LogCollector log(LogCollector::kQuietConsole);
    const uint32_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    {
        DrawBatcher batcher(queue, true, true, false);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, pass, 0, kSpriteRunFlagsBuilt, false, false);
        ASSERT_TRUE(batcher.IsPassInstanced());
        EXPECT_EQ((1u << 2) | (1u << 3) | (1u << 14), batcher.GetInstancedBuiltinMask());
        for (int32_t i = 0; i < kInstances; ++i)
            batcher.Add({i, 0});
        batcher.End();
    }
    queue.SyncFences();
    material->Release();
    EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls - drawsBefore) << "one instanced draw";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_TRUE(log.Entries().empty());

    // Pixel x covers NDC (x + 0.5) / 16 - 1. Instance i covers x from its origin to 0.25 past it
    // (before it when flipped in x) and y likewise over 0.125.
    const std::vector<batchertest::Pixel> pixels = ReadBack();
    const batchertest::Pixel clear{0, 0, 255, 255};
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const double ndcX = (x + 0.5) / (kSide / 2.0) - 1.0;
            const double ndcY = (y + 0.5) / (kSide / 2.0) - 1.0;
            batchertest::Pixel expected = clear;
            for (const Instance& instance : instances)
            {
                const double dx = (ndcX - instance.x) * (instance.flipX ? -1.0 : 1.0);
                const double dy = (ndcY - instance.y) * (instance.flipY ? -1.0 : 1.0);
                if (dx > 0 && dx < 0.25 && dy > 0 && dy < 0.125)
                {
                    expected = batchertest::Pixel{instance.colour[0], instance.colour[1], instance.colour[2], 255};
                    ++covered;
                }
            }
            wrong += pixels[size_t(y * kSide + x)] != expected;
        }
    EXPECT_EQ(4 * 2 * kInstances, covered);
    EXPECT_EQ(0, wrong);
    // Instance 1 (flipped in x) lies left of its origin: pixels 10 and 11 of row 16.
    EXPECT_EQ((batchertest::Pixel{100, 140, 60, 255}), pixels[size_t(16 * kSide + 11)]);
    batchertest::DrawLog().clear();
}

// The per-object values the caches write between the adds travel with each instance: four nodes,
// each with its own SH constants and two with their own property blocks, stay one batch and are
// drawn with one instanced draw, each square in its own SHAr and colour. A block the layout
// cannot instance would end the batch; the light colour cache puts the fade into SHC's w for
// the instances instead of drawing what is pending.
TEST_F(InstancedBatchesGles, PerObjectProbeValuesAndBlocksTravelWithEachInstance)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(IsGPUInstancingSupported());
    ShaderLab::Pass* pass = nullptr;
    SharedMaterialData* material =
        MakeInstancedMaterial(instancedgles::InstancedVertexColourShader(instancedgles::kProbeMembers, instancedgles::kProbeBody), ColorRGBAf(0.0f, 0.6f, 0.0f, 1.0f), pass);
    ASSERT_NE(nullptr, material);
    instancedgles::SquareNodes squares;
    ASSERT_TRUE(squares.Make());
    RenderNodeQueue& queue = squares.queue;

    // Nodes 1 and 3 have blocks of their own colour; 0 and 2 take the material's. Every channel is a
    // multiple of 0.2, which unorm conversion maps exactly (51 steps).
    const float red[kInstances] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float green[kInstances] = {0.6f, 0.2f, 0.6f, 1.0f};
    const float blue[kInstances] = {1.0f, 0.8f, 0.4f, 0.0f};
    ShaderPropertySheet blocks[2] = {ShaderPropertySheet(MemLabelIdentifier::TempAlloc), ShaderPropertySheet(MemLabelIdentifier::TempAlloc)};
    for (int b = 0; b < 2; ++b)
    {
        const int i = 2 * b + 1;
        blocks[b].SetVector(FastPropertyName("_Color"), Vector4f(0.0f, green[i], 0.0f, 1.0f));
        queue.GetNodes()[size_t(i)].customProperties = &blocks[b];
        queue.GetNodes()[size_t(i)].customPropertiesFlags = 0x100u * uint32_t(i);
    }
    ShaderPropertySheet textured(MemLabelIdentifier::TempAlloc);
    textured.SetTextureWithID(FastPropertyName("_MainTex"), 1, 2);

    ShaderPassContext& context = *GetGlobalShaderPassContext();
    const uint32_t flags = kNodeDynamicBatching | kNodeInstancing;
    const uint32_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    {
        DrawBatcher batcher(queue, true, true, false);
        SHConstantsState sh;
        sh.Init(&batcher, batcher.GetBuiltins(), context.keywords, nullptr);
        LightColorCache lightColor;
        lightColor.Init(batcher);
        batcher.ApplyShaderPass(context, *material, m_Shader, pass, 0, flags, false, true);
        ASSERT_TRUE(batcher.IsPassInstanced());
        EXPECT_EQ((1u << 4) | (1u << 14), batcher.GetInstancedBuiltinMask());
        EXPECT_TRUE(batcher.IsProbeOcclusionSetPerDraw()) << "per-instance built-ins, but no probe occlusion among them";
        const int32_t kind = DrawBatcher::GetNodeKind(queue.GetNodes()[0]);
        for (int32_t i = 0; i < kInstances; ++i)
        {
            SHShaderConstants constants = kDefaultSHShaderConstants;
            constants.vectors[0] = Vector4f(red[i], 0.0f, blue[i], 0.0f);
            SetSHConstants(sh, constants, true);
            const RenderNode& node = queue.GetNodes()[size_t(i)];
            if (i > 0)
                EXPECT_EQ(kDrawStateUnchanged,
                    batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, 0), flags, kind, DrawBatcher::GetCustomProperties(node, 0)))
                    << i;
            batcher.Add({i, 0});
        }
        EXPECT_EQ(size_t(kInstances), batcher.GetPendingCount()) << "nothing was drawn between the adds";
        EXPECT_EQ(kDrawStateNotInstanceable, batcher.CanJoin(0x7000, flags, kind, &textured));

        ForwardLightsBlock lights{};
        lights.mainLightOcclusion = 0.375f;
        lightColor.Set(lights);
        EXPECT_EQ(size_t(kInstances), batcher.GetPendingCount()) << "the fade travels per instance";
        EXPECT_EQ(0.375f, batcher.GetBuiltins().vectors[GetBuiltinPropertyIndex(FastPropertyName("kestu_SHC"))].w);
        // After the pass applied, the main light's colour unscaled: the shader scales it by w.
        SharedLightData* light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        light->m_FinalColor = ColorRGBAf(0.5f, 1.0f, 0.25f, 1.0f);
        ActiveLight active;
        active.light = light;
        lights.mainLight = &active;
        lightColor.ApplyInstanced(lights);
        EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.25f, 1.0f), batcher.GetBuiltins().vectors[GetBuiltinPropertyIndex(FastPropertyName("_LightColor0"))]);
        EXPECT_EQ(size_t(kInstances), batcher.GetPendingCount());
        batcher.End();
        light->Release();
    }
    queue.SyncFences();
    for (int i : {1, 3})
        queue.GetNodes()[size_t(i)].customProperties = nullptr;
    material->Release();
    EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls - drawsBefore) << "one instanced draw";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::array<Pixel, kInstances> colours;
    for (int i = 0; i < kInstances; ++i)
        colours[size_t(i)] = Pixel{passapplytest::Unorm(red[i]), passapplytest::Unorm(green[i]), passapplytest::Unorm(blue[i]), 255};
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(0, instancedgles::WrongSquarePixels(pixels, colours));
    for (int i = 0; i < kInstances; ++i)
    {
        const int centre = 4 + 8 * i;
        EXPECT_EQ(colours[size_t(i)], pixels[size_t(centre * kSide + centre)]) << "square " << i;
    }
    batchertest::DrawLog().clear();
}

// A property block the layout cannot instance (it holds a texture) starts a batch of its own,
// which the nodes sharing that block join; the next node without it starts another. Each batch
// is one instanced draw, its instances still reading their values from their blocks.
TEST_F(InstancedBatchesGles, ABlockThatCannotBeInstancedKeepsItsBatchToTheNodesSharingIt)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(IsGPUInstancingSupported());
    ShaderLab::Pass* pass = nullptr;
    SharedMaterialData* material =
        MakeInstancedMaterial(instancedgles::InstancedVertexColourShader(instancedgles::kProbeMembers, instancedgles::kProbeBody), ColorRGBAf(0.0f, 0.6f, 0.0f, 1.0f), pass);
    ASSERT_NE(nullptr, material);
    instancedgles::SquareNodes squares;
    ASSERT_TRUE(squares.Make());
    RenderNodeQueue& queue = squares.queue;
    ShaderPropertySheet textured(MemLabelIdentifier::TempAlloc);
    textured.SetVector(FastPropertyName("_Color"), Vector4f(0.0f, 0.2f, 0.0f, 1.0f));
    textured.SetTextureWithID(FastPropertyName("_MainTex"), 0, 2);
    for (int i : {0, 1})
    {
        queue.GetNodes()[size_t(i)].customProperties = &textured;
        queue.GetNodes()[size_t(i)].customPropertiesFlags = 0x10;
    }
    const uint32_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    {
        DrawBatcher batcher(queue, true, true, false);
        batcher.ApplyShaderPass(*GetGlobalShaderPassContext(), *material, m_Shader, pass, 0, kNodeDynamicBatching | kNodeInstancing, false, false);
        ASSERT_TRUE(batcher.IsPassInstanced());
        for (int32_t i = 0; i < kInstances; ++i)
            batcher.Add({i, 0});
        EXPECT_EQ(kDrawStateNotInstanceable, batcher.GetLastFlushReason());
        EXPECT_EQ(2u, batcher.GetPendingCount());
        batcher.End();
    }
    queue.SyncFences();
    for (int i : {0, 1})
        queue.GetNodes()[size_t(i)].customProperties = nullptr;
    material->Release();
    EXPECT_EQ(2u, Device().GetFrameStats().counters.drawCalls - drawsBefore) << "one instanced draw per batch";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const Pixel fromBlock{0, 51, 0, 255};
    const Pixel fromMaterial{0, 153, 0, 255};
    EXPECT_EQ(0, instancedgles::WrongSquarePixels(ReadBack(), {fromBlock, fromBlock, fromMaterial, fromMaterial}));
    batchertest::DrawLog().clear();
}
