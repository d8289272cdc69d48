// Instanced batches on the real OpenGL ES 3 device (Mesa, surfaceless EGL): four mesh nodes of
// one quad mesh under a material whose pass has an instanced variant are drawn by the batcher in
// one instanced draw, each instance placed by the object-to-world matrix the fill wrote into the
// instancing uniform block; the pixels read back against the squares the matrices put on the
// target.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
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
const char* kInstancedSpriteProgram = R"(#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_MatrixVP;
uniform highp float kestu_BaseInstanceID;
struct KestuInstanceData { highp mat4 kestu_ObjectToWorldArray; highp vec4 kestu_SpriteRendererColorArray; highp vec2 kestu_SpriteFlipArray; };
layout(std140) uniform KestuInstancingDraw { KestuInstanceData kestu_Instances[4]; };
in highp vec4 in_POSITION0;
out mediump vec4 v_Color;
void main()
{
    KestuInstanceData instance = kestu_Instances[gl_InstanceID + int(kestu_BaseInstanceID)];
    v_Color = instance.kestu_SpriteRendererColorArray;
    gl_Position = kestu_MatrixVP * (instance.kestu_ObjectToWorldArray * vec4(in_POSITION0.xy * instance.kestu_SpriteFlipArray, in_POSITION0.z, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 v_Color;
layout(location = 0) out mediump vec4 out_Color;
void main() { out_Color = v_Color; }
#endif
)";

SerializedShader InstancedSpriteShader()
{
    SerializedShader parsed = InstancedShader();
    SerializedSubProgram& instanced = parsed.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[1];
    const std::string code = kInstancedSpriteProgram;
    instanced.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    instanced.m_Parameters.m_ConstantBuffers[0].m_Size = 96 * kInstances;
    return parsed;
}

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

    InstancingCaps m_SavedCaps;
};
} // namespace instancedgles

using instancedgles::InstancedBatchesGles;
using instancedgles::kInstances;
using instancedgles::kSide;

TEST_F(InstancedBatchesGles, FourMeshNodesDrawInOneInstancedDrawAtTheirOwnMatrices)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(IsGPUInstancingSupported());
    m_Shader = batchertest::BuildShader(instancedgles::InstancedShader());
    ShaderLab::Pass* pass = batchertest::FirstPass(m_Shader);
    ASSERT_NE(nullptr, pass);
    m_Material = Material::CreateMaterial(m_Shader, 0);
    ASSERT_NE(nullptr, m_Material);
    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    m_Material->SetColor(FastPropertyName("_Color"), ColorRGBAf(color[0], color[1], color[2], color[3]));
    SharedMaterialData* material = m_Material->AcquireSharedMaterialData();
    material->enableInstancing = true;

    // A square of side 0.25 around the origin, placed by each node at x = -0.75 + 0.5 i, y = 0.5 i - 0.75.
    Mesh mesh;
    const Vector3f vertices[] = {{-0.125f, -0.125f, 0}, {-0.125f, 0.125f, 0}, {0.125f, 0.125f, 0}, {0.125f, -0.125f, 0}};
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetVertices(vertices, 4));
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    mesh.PostLoad(0);
    MeshRenderingData data(&mesh);
    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    queue.GetNodes().resize_initialized(kInstances, RenderNode());
    for (int i = 0; i < kInstances; ++i)
    {
        RenderNode& node = queue.GetNodes()[size_t(i)];
        batchertest::MakeLoggingNode(node, i + 1);
        node.rendererData.Init(kRendererMesh);
        node.rendererKindValue = int32_t(mesh.GetMeshID());
        node.rendererKindData = &data;
        node.runFlags = kNodeDynamicBatching | kNodeInstancing;
        node.instancedPrepareCallback = &PrepareMeshInstancedGeometry;
        node.rendererData.worldMatrix.SetTranslate(Vector3f(-0.75f + 0.5f * float(i), 0.5f * float(i) - 0.75f, 0));
    }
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

    // Pixel x covers NDC (x + 0.5) / 16 - 1; square i covers |ndc - centre_i| < 0.125 in x and y.
    const std::vector<batchertest::Pixel> pixels = ReadBack();
    const batchertest::Pixel drawn{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), 255};
    const batchertest::Pixel clear{0, 0, 255, 255};
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const double ndcX = (x + 0.5) / (kSide / 2.0) - 1.0;
            const double ndcY = (y + 0.5) / (kSide / 2.0) - 1.0;
            bool inside = false;
            for (int i = 0; i < kInstances; ++i)
                inside = inside || (std::fabs(ndcX - (-0.75 + 0.5 * i)) < 0.125 && std::fabs(ndcY - (0.5 * i - 0.75)) < 0.125);
            covered += inside;
            wrong += pixels[size_t(y * kSide + x)] != (inside ? drawn : clear);
        }
    EXPECT_EQ(4 * 4 * kInstances, covered);
    EXPECT_EQ(0, wrong);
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
    m_Shader = batchertest::BuildShader(instancedgles::InstancedSpriteShader());
    ShaderLab::Pass* pass = batchertest::FirstPass(m_Shader);
    ASSERT_NE(nullptr, pass);
    m_Material = Material::CreateMaterial(m_Shader, 0);
    ASSERT_NE(nullptr, m_Material);
    SharedMaterialData* material = m_Material->AcquireSharedMaterialData();
    material->enableInstancing = true;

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
