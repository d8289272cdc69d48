// Canvas drawing on the real OpenGL ES 3 device (Mesa, surfaceless EGL), read back against values
// worked out here: a canvas quad batched by the batch job and drawn from the canvas's geometry
// buffers lands on the pixels its rectangle covers in the record's colour; the overlay pass of a
// display sets the display's viewport and screen parameters and leaves the UI depth test at
// less-or-equal, and a canvas for display 1 draws only in display 1's pass; a batch that clips
// draws with the clip keyword's variant and leaves its material without it; a camera rendered on
// its own draws its camera-plane canvas, whose batch renderer the stand-alone render makes before
// it culls.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

namespace
{
// Position and vertex colour through the built-in matrices.
const char* const kVertexColourProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_MatrixVP;\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 tint;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); tint = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = tint; }\n"
    "#endif\n";

using Pixel = std::array<uint8_t, 4>;
constexpr int kSide = 64;

// A quad mesh over (x0, y0)-(x1, y1): one sub-mesh of two triangles (the caller's count).
UI::CanvasMeshData* MakeQuadMesh(float x0, float y0, float x1, float y1)
{
    UI::CanvasMeshData* mesh = KESTU_NEW(UI::CanvasMeshData, MemLabelIdentifier::Test, MemLabelIdentifier::Test);
    for (const Vector3f& corner : {Vector3f(x0, y0, 0), Vector3f(x0, y1, 0), Vector3f(x1, y1, 0), Vector3f(x1, y0, 0)})
        mesh->positions.push_back(corner);
    for (uint16_t index : {0, 1, 2, 2, 3, 0})
        mesh->indices.push_back(index);
    UI::CanvasMeshData::SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh->subMeshes.push_back(subMesh);
    return mesh;
}

class CanvasOverlayDraw : public glestest::GLESTargetTest
{
protected:
    CanvasOverlayDraw() : GLESTargetTest(kSide, 0, 0, 0, 1) {}

    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(uitest::UITestModules());
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_MadeGlobals = true;
        }
    }

    void TearDown() override
    {
        if (m_Material != nullptr)
            DestroySingleObject(m_Material);
        if (m_MadeGlobals)
            DestroyGlobalShaderPassContext();
        GLESTargetTest::TearDown();
    }

    // An overlay canvas on a 40 x 30 screen.
    static GameObject* MakeOverlayCanvas(const char* name)
    {
        uitest::InitializeCanvasClasses();
        SetScreenSize(40, 30);
        const char* const components[] = {"RectTransform", "Canvas", nullptr};
        GameObject* object = CreateGameObjectWithComponents(name, components);
        object->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        return object;
    }

    Material* m_Material = nullptr;
    bool m_MadeGlobals = false;
};

// A 32 x 16 quad centred on the 64 x 64 target, colour (0, 0.5, 1, 1) over white vertices.
TEST_F(CanvasOverlayDraw, ABatchedQuadCoversItsRectangleInItsColour)
{
    if (!HasDevice())
        return;
    m_Material = Material::CreateMaterial(nullptr, 0);
    const float x0 = 16, y0 = 24, x1 = 48, y1 = 40;

    UI::CanvasMeshData* mesh = MakeQuadMesh(x0, y0, x1, y1);
    const UI::CanvasMeshData::SubMesh subMesh = mesh->subMeshes[0];

    UI::CanvasRenderData data;
    UI::CanvasBatchOutput output;
    UI::CanvasRenderEntry& entry = data.entries.push_back();
    entry.mesh = mesh;
    entry.subMeshes[0] = subMesh;
    entry.subMeshCount = 1;
    entry.materialCount = 1;
    entry.materials[0] = m_Material->GetInstanceID();
    entry.color = ColorRGBAf(0, 0.5f, 1, 1);
    entry.canvasBounds = MinMaxAABB(Vector3f(x0, y0, 0), Vector3f(x1, y1, 0));
    UI::CanvasRenderData::SetEntryRectangle(entry, entry.canvasBounds);
    data.vertexTotal = 4;
    data.indexTotal = 6;
    UI::CanvasBatchSettings settings;
    settings.entryCount = 1;
    UI::ScheduleCanvasBatchJobs(data, output, settings);
    output.Sync();
    ASSERT_EQ(1u, output.drawCallCount);

    GpuProgram* program = MakeProgram(kVertexColourProgram);
    ASSERT_NE(nullptr, program);
    Matrix4x4f projection;
    projection.SetOrtho(0, float(kSide), 0, float(kSide), -1, 1);
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(Matrix4x4f::identity);
    Device().SetWorldMatrix(Matrix4x4f::identity);
    ShaderPropertySheet sheet;
    BindProgram(program, sheet);
    UI::DrawCanvasDrawCalls(Device(), output, 0, output.drawCallCount);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> pixels(kSide * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
    // 0.5 x 255 + 0.5 packs to 128; pixel centres inside the rectangle are covered.
    const Pixel inside = {0, 128, 255, 255}, outside = {0, 0, 0, 255};
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const bool covered = x + 0.5f > x0 && x + 0.5f < x1 && y + 0.5f > y0 && y + 0.5f < y1;
            if (pixels[size_t(y * kSide + x)] != (covered ? inside : outside) && wrong++ < 4)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(0, wrong);
    output.Free();
}

// One overlay canvas on display 0 of a 40 x 30 screen: the pass covers the display and ends with
// the UI depth test at less-or-equal, as it does with no overlay canvas at all.
TEST_F(CanvasOverlayDraw, TheOverlayPassSetsTheDisplayAndRestoresTheDepthTest)
{
    if (!HasDevice())
        return;
    GameObject* object = MakeOverlayCanvas("Overlay");
    UI::Canvas& canvas = *object->QueryComponent<UI::Canvas>();
    ShaderPropertySheet& globals = *GetGlobalShaderPropertySheet();
    const FastPropertyName zTest("kestu_GUIZTestMode");
    globals.SetFloat(zTest, 0);
    UI::GetCanvasManager().RenderOverlays(0);
    EXPECT_EQ(4.0f, globals.GetFloat(globals.FindFloatProperty(zTest)));
    const RectInt viewport = Device().GetViewport();
    EXPECT_EQ(RectInt(0, 0, 40, 30), viewport);
    DestroyObjectHighLevel(object);
    Device().SetViewport(RectInt(0, 0, kSide, kSide));
    globals.SetFloat(zTest, 0);
    UI::GetCanvasManager().RenderOverlays(0);
    EXPECT_EQ(4.0f, globals.GetFloat(globals.FindFloatProperty(zTest)));
    EXPECT_EQ(RectInt(0, 0, kSide, kSide), Device().GetViewport()) << "no overlay canvas: the viewport stays";
    SetScreenSize(0, 0);
}

// A canvas on display 1: only display 1's pass draws it (the player runs a pass per display it
// has, so with one display it is never drawn).
TEST_F(CanvasOverlayDraw, ACanvasForDisplayOneDrawsOnlyInThatDisplaysPass)
{
    if (!HasDevice())
        return;
    GameObject* object = MakeOverlayCanvas("Second");
    UI::Canvas& canvas = *object->QueryComponent<UI::Canvas>();
    uitest::PatchStored(canvas, uitest::kTargetDisplayOffset, int8_t(1));
    ASSERT_EQ(1, canvas.GetTargetDisplay());
    Device().SetViewport(RectInt(0, 0, kSide, kSide));
    UI::GetCanvasManager().RenderOverlays(0);
    EXPECT_EQ(RectInt(0, 0, kSide, kSide), Device().GetViewport()) << "display 0's pass leaves the display-1 canvas alone";
    UI::GetCanvasManager().RenderOverlays(1);
    const Vector2f size = canvas.GetTargetDisplaySize();
    EXPECT_EQ(RectInt(0, 0, int32_t(std::lround(size.x)), int32_t(std::lround(size.y))), Device().GetViewport());
    EXPECT_NE(RectInt(0, 0, kSide, kSide), Device().GetViewport());
    DestroyObjectHighLevel(object);
    Device().SetViewport(RectInt(0, 0, kSide, kSide));
    SetScreenSize(0, 0);
}

// A pass whose "KESTU_UI_CLIP_RECT" variant paints red and whose plain variant paints the vertex
// colour: a batch whose draw call clips draws red although the material lacks the keyword, and
// the material lacks it again afterwards; a batch that does not clip draws the vertex colour.
TEST_F(CanvasOverlayDraw, AClippingBatchHasTheClipKeywordOnlyWhileItDraws)
{
    if (!HasDevice())
        return;
    const char* const body =
        "#ifdef VERTEX\n"
        "#version 300 es\n"
        "uniform highp mat4 kestu_ObjectToWorld;\n"
        "uniform highp mat4 kestu_MatrixVP;\n"
        "in highp vec4 in_POSITION0;\n"
        "in mediump vec4 in_COLOR0;\n"
        "out mediump vec4 tint;\n"
        "void main() { tint = in_COLOR0; gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 300 es\n"
        "precision mediump float;\n"
        "in mediump vec4 tint;\n"
        "layout(location = 0) out mediump vec4 out_Color;\n"
        "void main() { out_Color = COLOUR; }\n"
        "#endif\n";
    auto variant = [&](const char* colour) {
        std::string text(body);
        text.replace(text.find("COLOUR"), 6, colour);
        return text;
    };
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.zTest = 8;
    record.channels = 0x3;
    SerializedShader form = passapplytest::OnePassShader("Test/ClipVariant", variant("tint"), {}, record);
    auto& programs = form.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms;
    programs.push_back(passapplytest::GlslVariant(variant("vec4(1.0, 0.0, 0.0, 1.0)"), record.channels));
    programs.back().m_KeywordSet.Enable(GetOrCreateShaderKeyword("KESTU_UI_CLIP_RECT", kShaderKeywordTypeKeep));
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    *shader->GetParsedForm() = form;
    shader->ParseAndBuild();
    shader->PostParse();
    m_Material = Material::CreateMaterial(shader, 0);
    ASSERT_EQ(1, m_Material->GetPassCount());

    UI::CanvasMeshData* mesh = MakeQuadMesh(0, 0, kSide, kSide);
    const UI::CanvasMeshData::SubMesh subMesh = mesh->subMeshes[0];
    Matrix4x4f projection;
    projection.SetOrtho(0, float(kSide), 0, float(kSide), -1, 1);

    const Pixel red = {255, 0, 0, 255}, tint = {0, 128, 255, 255};
    for (const bool clipping : {true, false})
    {
        UI::CanvasRenderData data;
        UI::CanvasBatchOutput output;
        UI::CanvasRenderEntry& entry = data.entries.push_back();
        entry.mesh = mesh;
        mesh->AddRef();
        entry.subMeshes[0] = subMesh;
        entry.subMeshCount = 1;
        entry.materialCount = 1;
        entry.materials[0] = m_Material->GetInstanceID();
        entry.color = ColorRGBAf(0, 0.5f, 1, 1);
        entry.clipping = clipping;
        entry.clipRect = Rectf(0, 0, kSide, kSide);
        entry.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(kSide, kSide, 0));
        UI::CanvasRenderData::SetEntryRectangle(entry, entry.canvasBounds);
        data.vertexTotal = 4;
        data.indexTotal = 6;
        UI::CanvasBatchSettings settings;
        settings.entryCount = 1;
        UI::ScheduleCanvasBatchJobs(data, output, settings);
        output.Sync();
        ASSERT_EQ(1u, output.batches.size());

        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
        UI::DrawCanvasBatch(Device(), output, output.batches[0]);
        EXPECT_FALSE(m_Material->IsKeywordEnabled("KESTU_UI_CLIP_RECT")) << "clipping " << clipping;
        std::vector<Pixel> pixels(kSide * kSide);
        ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        EXPECT_EQ(clipping ? red : tint, pixels[size_t(kSide / 2 * kSide + kSide / 2)]) << "clipping " << clipping;
        output.Free();
    }
    mesh->Release();
    DestroySingleObject(m_Material);
    m_Material = nullptr;
    DestroySingleObject(shader);
}

// The builder's "UI/Default": SrcAlpha, OneMinusSrcAlpha over position, colour and first uv.
SerializedShader UIDefault()
{
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.source = 5;
    record.destination = 10;
    record.channels = 0x19;
    return passapplytest::OnePassShader("UI/Default", passapplytest::ReadShaderText("UI-Default.glsl"),
        {{"_MainTex", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}},
            {"_TextureSampleAdd", kSerializedPropertyVector, {0, 0, 0, 0}}, {"_ClipRect", kSerializedPropertyVector, {-32767, -32767, 32767, 32767}}},
        record);
}

// An orthographic camera of size 1 at (0, 0, -10) over the 64 x 64 back buffer, cleared black,
// disabled (so no frame pass renders it), and a camera-plane canvas of that camera: the canvas
// spans the view at 2 / 64 units a canvas unit, so its 32 x 16 quad centred on the canvas covers
// pixels [16, 48) x [24, 40) in the renderer's colour (0, 0.5, 1, 1) over white vertices and a
// white texel.
TEST_F(CanvasOverlayDraw, AStandaloneRenderDrawsItsCameraPlaneCanvas)
{
    if (!HasDevice())
        return;
    uitest::InitializeCanvasClasses();
    if (!UI::IsCanvasModuleLoaded())
        UI::LoadCanvasModule();
    static bool s_CameraClass = false;
    if (!s_CameraClass)
    {
        Camera::InitializeClass();
        s_CameraClass = true;
    }
    SetScreenSize(kSide, kSide);
    UseTargetAsBackBuffer();

    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    *shader->GetParsedForm() = UIDefault();
    shader->ParseAndBuild();
    shader->PostParse();
    m_Material = Material::CreateMaterial(shader, 0);
    Texture2D* white = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    const ColorRGBA32 texel(255, 255, 255, 255);
    ASSERT_TRUE(white->InitTexture(1, 1, kTexFormatRGBA32, 0));
    ASSERT_TRUE(white->SetPixels32(0, &texel, 1));
    white->Apply(false, false);
    Mesh* mesh = Mesh::CreateRuntimeMesh();
    const Vector3f corners[] = {Vector3f(-16, -8, 0), Vector3f(-16, 8, 0), Vector3f(16, 8, 0), Vector3f(16, -8, 0)};
    mesh->SetVertices(corners, 4);
    const int32_t indices[] = {0, 1, 2, 2, 3, 0};
    mesh->SetIndices(indices, 6, 0, 0, 0, 0);
    mesh->RecalculateBounds();

    const char* const cameraComponents[] = {"Transform", "Camera", nullptr};
    GameObject* eye = CreateGameObjectWithComponents("Eye", cameraComponents);
    eye->QueryTransform()->SetPosition(Vector3f(0, 0, -10));
    Camera& camera = *eye->QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetEnabled(false);

    const char* const canvasComponents[] = {"RectTransform", "Canvas", nullptr};
    GameObject* canvasObject = CreateGameObjectWithComponents("Plane", canvasComponents);
    UI::Canvas& canvas = *canvasObject->QueryComponent<UI::Canvas>();
    canvas.SetRenderMode(UI::kRenderModeCameraPlane);
    canvas.SetCamera(&camera);
    const char* const quadComponents[] = {"RectTransform", "CanvasRenderer", nullptr};
    GameObject* quad = CreateGameObjectWithComponents("Quad", quadComponents);
    ASSERT_TRUE(quad->QueryTransform()->SetParent(canvasObject->QueryTransform()));
    UI::CanvasRenderer& renderer = *quad->QueryComponent<UI::CanvasRenderer>();
    renderer.SetMesh(mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(m_Material, 0);
    renderer.SetTexture(white);
    renderer.SetColor(ColorRGBAf(0, 0.5f, 1, 1));

    // Only the stand-alone render makes the canvas's batch renderer: no emit step runs here.
    Device().BeginFrame();
    camera.StandaloneRender(0, nullptr, "");
    std::vector<Pixel> pixels(kSide * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
    Device().EndFrame();
    IntermediateRenderers* list = PerCameraIntermediateRenderers::Find(*GetPerCameraIntermediateRenderers(), camera.GetInstanceID());
    EXPECT_TRUE(list == nullptr || list->GetCount() == 0) << "the render clears the camera's per-frame renderers";

    const Pixel inside = {0, 128, 255, 255}, outside = {0, 0, 0, 255};
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const bool covered = x >= 16 && x < 48 && y >= 24 && y < 40;
            const Pixel& have = pixels[size_t(y * kSide + x)];
            const Pixel& want = covered ? inside : outside;
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(have[size_t(c)]) - int(want[size_t(c)])) <= 1;
            if (!near && wrong++ < 4)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << " " << int(have[3]);
        }
    EXPECT_EQ(0, wrong);

    DestroyObjectHighLevel(quad);
    DestroyObjectHighLevel(canvasObject);
    DestroyObjectHighLevel(eye);
    DestroySingleObject(mesh);
    DestroySingleObject(white);
    DestroySingleObject(m_Material);
    m_Material = nullptr;
    DestroySingleObject(shader);
    SetScreenSize(0, 0);
}
} // namespace
