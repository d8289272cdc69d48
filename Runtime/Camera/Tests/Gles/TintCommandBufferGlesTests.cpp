// The drawing commands of command buffers on the real OpenGL ES 3 device (Mesa): a mesh entry
// drawn with a material of additive passes that each add 0.25 to a black 8 x 8 target. The
// expected bytes are round(255 x passes x 0.25).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandStreamTestWriter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace commandbufferdrawtest
{
using passapplytest::Pixel;

const char* const kAddTintProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Tint;\n"
    "layout(location = 0) out mediump vec4 out_Color;\nvoid main() { out_Color = _Tint; }\n#endif\n";

class CommandBufferExecute : public glestest::GLESTargetTest
{
protected:
    CommandBufferExecute() : GLESTargetTest(8, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(spritetest::kSpriteRendererTestModules);
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        ClearLogMessageOnceSet();
        Device().BeginFrame();
        m_Buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Test");
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            m_Buffer->Release();
            m_Queue.Clear(false);
            RenderTexture::SetActive(nullptr);
            for (GameObject* gameObject : m_GameObjects)
                DestroyObjectHighLevel(gameObject);
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    // Two additive passes of 0.25 grey, listed as material 0.
    void ListTwoPassMaterial()
    {
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.zTest = 8;
        record.destination = 1;
        SerializedShader parsed = passapplytest::OnePassShader("AddTint", kAddTintProgram, {{"_Tint", kSerializedPropertyColor, {0.25f, 0.25f, 0.25f, 0.25f}}}, record);
        parsed.m_SubShaders[0].m_Passes.push_back(parsed.m_SubShaders[0].m_Passes[0]);
        Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        ASSERT_TRUE(shader->IsSupported());
        Material* material = Keep(Material::CreateMaterial(shader, 0));
        material->SetColor(FastPropertyName("_Tint"), ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f));
        m_Buffer->GetMaterialIDs().push_back(material->GetInstanceID());
    }

    // A quad over the whole clip space as node entry 0.
    void ListQuadMesh()
    {
        Mesh* mesh = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
        const Vector3f corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        ASSERT_TRUE(mesh->SetVertices(corners, 4));
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
        m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{0, mesh->GetInstanceID(), 0, 0});
    }

    RenderTexture* BlackTarget()
    {
        RenderTexture* texture = Keep(CreateRenderTextureFromCode(0, MemLabelIdentifier::Texture));
        texture->SetWidth(8);
        texture->SetHeight(8);
        texture->SetDepthFormat(0);
        EXPECT_TRUE(texture->Create());
        RenderTexture::SetActive(texture);
        const float black[4] = {0, 0, 0, 0};
        Device().Clear(kGfxClearColor, black, 1.0f, 0);
        // The view-projection product is made when the view is set.
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity);
        return texture;
    }

    // Pixels with a channel more than one step from the value.
    int CountNot(uint8_t value)
    {
        std::vector<Pixel> pixels(64);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels[0].data()));
        int wrong = 0;
        for (const Pixel& pixel : pixels)
            for (int c = 0; c < 4; ++c)
                wrong += std::abs(int(pixel[size_t(c)]) - int(value)) > 1;
        return wrong;
    }

    // Pixel columns whose bytes are not the value (rows alike).
    std::vector<int> ColumnsNot(const std::vector<uint8_t>& values)
    {
        std::vector<Pixel> pixels(64);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels[0].data()));
        std::vector<int> wrong;
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                if (std::abs(int(pixels[size_t(y * 8 + x)][0]) - int(values[size_t(x)])) > 1)
                {
                    wrong.push_back(x);
                    break;
                }
        return wrong;
    }

    std::vector<GameObject*> m_GameObjects;
    RenderingCommandBuffer* m_Buffer = nullptr;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
    std::vector<Object*> m_Objects;
};

// Pass -1 draws both passes (0.5), pass 1 one (0.25); pass 5 of 2 logs once and draws nothing.
TEST_F(CommandBufferExecute, DrawMeshPassesAndAnInvalidPassIndex)
{
    if (!HasDevice())
        return;
    ListTwoPassMaterial();
    ListQuadMesh();
    const struct
    {
        int16_t pass;
        uint32_t draws;
        uint8_t value;
    } cases[] = {{-1, 2, 128}, {1, 1, 64}, {5, 0, 0}, {5, 0, 0}};
    LogCollector log(LogCollector::kQuietConsole);
    for (const auto& c : cases)
    {
        m_Buffer->GetCommandStream().clear();
        commandstreamtest::CommandStreamWriter(*m_Buffer).DrawMesh(commandstreamtest::kIdentity, 0, 0, c.pass, -1, 0);
        RenderTexture* target = BlackTarget();
        const uint32_t before = Device().GetFrameStats().counters.drawCalls;
        m_Buffer->Execute(*GetGlobalShaderPassContext(), m_Queue, 0, kCommandQueueGraphics);
        EXPECT_EQ(0u, unsigned(glGetError())) << c.pass;
        EXPECT_EQ(c.draws, Device().GetFrameStats().counters.drawCalls - before) << c.pass;
        RenderTexture::SetActive(target);
        EXPECT_EQ(0, CountNot(c.value)) << c.pass;
        m_Queue.Clear(false);
    }
    EXPECT_EQ(std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 5 in DrawMesh"}, log.Messages());
}

// A mesh renderer of three submeshes, each a column band of clip space (pixels 0-1, 2-3, 6-7):
// submesh 7 is clamped to the last, so pass 0 (0.25) lands on pixels 6 and 7 only.
TEST_F(CommandBufferExecute, DrawRendererClampsTheSubmeshToTheRenderersLast)
{
    if (!HasDevice())
        return;
    ListTwoPassMaterial();
    Mesh* mesh = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
    const float bands[3][2] = {{-1.0f, -0.5f}, {-0.5f, 0.0f}, {0.5f, 1.0f}};
    Vector3f corners[12];
    for (int b = 0; b < 3; ++b)
    {
        corners[b * 4 + 0] = Vector3f(bands[b][0], -1, 0);
        corners[b * 4 + 1] = Vector3f(bands[b][1], -1, 0);
        corners[b * 4 + 2] = Vector3f(bands[b][1], 1, 0);
        corners[b * 4 + 3] = Vector3f(bands[b][0], 1, 0);
    }
    ASSERT_TRUE(mesh->SetVertices(corners, 12));
    mesh->SetSubMeshCount(3, false);
    for (uint32_t b = 0; b < 3; ++b)
    {
        const uint32_t triangles[6] = {4 * b, 4 * b + 1, 4 * b + 2, 4 * b, 4 * b + 2, 4 * b + 3};
        ASSERT_TRUE(mesh->SetIndices(triangles, 6, b, kPrimitiveTriangles, 0, 0));
    }
    const char* const components[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents("Bands", components);
    m_GameObjects.push_back(gameObject);
    MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(mesh->GetInstanceID());
    renderer.SetMaterialCount(3);
    for (int32_t slot = 0; slot < 3; ++slot)
        renderer.SetMaterial(m_Buffer->GetMaterialIDs()[0], slot);
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{renderer.GetInstanceID(), 0, 0, 0});
    commandstreamtest::CommandStreamWriter(*m_Buffer).Kind(0).I32(0).I16(7).I16(0).I32(0);
    RenderTexture* target = BlackTarget();
    m_Buffer->Execute(*GetGlobalShaderPassContext(), m_Queue, 0, kCommandQueueGraphics);
    RenderTexture::SetActive(target);
    EXPECT_EQ(std::vector<int>{}, ColumnsNot({0, 0, 0, 0, 0, 0, 64, 64}));
}

// The plain variant draws nothing; the instanced one (INSTANCING_ON) takes each instance's matrix
// from its four-matrix block and writes _Color.
const char* const kHiddenProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = vec4(0.0); }\n#endif\n";
const char* const kInstancedMatrixProgram =
    "#ifdef VERTEX\n#version 300 es\nuniform highp mat4 kestu_MatrixVP;\nuniform highp float kestu_BaseInstanceID;\n"
    "struct KestuInstanceData { highp mat4 kestu_ObjectToWorldArray; };\n"
    "layout(std140) uniform KestuInstancingDraw { KestuInstanceData kestu_Instances[4]; };\nin highp vec4 in_POSITION0;\n"
    "void main() { highp mat4 world = kestu_Instances[gl_InstanceID + int(kestu_BaseInstanceID)].kestu_ObjectToWorldArray;\n"
    "gl_Position = kestu_MatrixVP * (world * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Color;\nvoid main() { out_Color = _Color; }\n#endif\n";

// Two instances of the band at pixels 0-1, the second moved 1.5 to the right (pixels 6-7): one
// instanced draw from the sheet's matrix array.
TEST_F(CommandBufferExecute, DrawMeshInstancedDrawsOneInstancePerMatrixOfTheSheet)
{
    if (!HasDevice())
        return;
    // What the device's finished capabilities give instancing on this device, put back after.
    struct CapsScope
    {
        InstancingCaps saved = GetInstancingCaps();
        CapsScope() { UpdateInstancingCaps(); }
        ~CapsScope() { SetInstancingCaps(saved); }
    } caps;
    ASSERT_TRUE(IsGPUInstancingSupported());
    SerializedShader parsed = batchertest::OnePassShader(kHiddenProgram, 0x1, false, ShaderKeyword(kInstancingOnKeyword));
    SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    pass.m_HasInstancingVariant = true;
    SerializedSubProgram& instanced = pass.m_Programs[1].m_SubPrograms[1];
    const std::string code = kInstancedMatrixProgram;
    instanced.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    instanced.m_Channels.m_Channels.resize_uninitialized(1);
    instanced.m_Channels.m_SourceMap = 0x1;
    ConstantBuffer block;
    block.m_Name.assign("KestuInstancingDraw");
    block.m_Size = 64 * 4;
    instanced.m_Parameters.m_ConstantBuffers.push_back(block);
    Shader* shader = Keep(batchertest::BuildShader(parsed));
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f));
    m_Buffer->GetMaterialIDs().push_back(material->GetInstanceID());

    Mesh* mesh = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
    const Vector3f corners[4] = {{-1, -1, 0}, {-0.5f, -1, 0}, {-0.5f, 1, 0}, {-1, 1, 0}};
    ASSERT_TRUE(mesh->SetVertices(corners, 4));
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{0, mesh->GetInstanceID(), 0, 0});

    Matrix4x4f matrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    matrices[1].Get(0, 3) = 1.5f;
    ShaderPropertySheet* sheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    sheet->SetArrayProperty(FastPropertyName("kestu_ObjectToWorldArray"), kShaderPropertyMatrix, matrices, 2);
    m_Buffer->AddPropertySheet(sheet);
    sheet->Release();
    commandstreamtest::CommandStreamWriter(*m_Buffer).Kind(4).I32(0).I16(0).I16(0).I32(0).I32(0);
    RenderTexture* target = BlackTarget();
    const uint32_t before = Device().GetFrameStats().counters.drawCalls;
    m_Buffer->Execute(*GetGlobalShaderPassContext(), m_Queue, 0, kCommandQueueGraphics);
    EXPECT_EQ(1u, Device().GetFrameStats().counters.drawCalls - before);
    EXPECT_FALSE(GetGlobalShaderPassContext()->keywords.IsEnabled(ShaderKeyword(kInstancingOnKeyword))) << "the context's keywords are put back";
    RenderTexture::SetActive(target);
    EXPECT_EQ(std::vector<int>{}, ColumnsNot({64, 64, 0, 0, 0, 0, 64, 64}));
}
} // namespace commandbufferdrawtest
