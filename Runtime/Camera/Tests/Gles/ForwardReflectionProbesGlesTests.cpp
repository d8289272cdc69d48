// A forward camera's opaque mesh sampling its two reflection probes on the real OpenGL ES 3
// device (Mesa): two custom-cubemap probe components, culled with the camera, blended for the
// renderer by the shared culling results and bound by the forward loop's draw job as
// "kestu_SpecCube0" and "kestu_SpecCube1" with the weight in the w of "kestu_SpecCube0_BoxMin".
//
// The orthographic camera at (0, 0, -10) shows 4 x 4 units; the mesh is the square [-1, 1]^2 in
// z = 0 (pixels 16 to 47), its bounds [-1, 1]^3 (two vertices no triangle uses give the depth).
// Probe A's box covers x in [-2, 0], probe B's x in [0.5, 2.5], both y and z in [-2, 2]: the
// overlaps are 1 x 2 x 2 = 4 and 0.5 x 2 x 2 = 2 of the renderer's 8. Equal importance puts the
// larger overlap first, and neither box holds the other, so the weight is 4 / (4 + 2).
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeBlending.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/Camera/Tests/Gles/RenderGlesTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/LogCollector.h"

namespace forwardprobestest
{
using forwardspritestest::Pixel;
using forwardspritestest::Unorm;
constexpr int kSide = forwardspritestest::kSide;

// Probe 1 where the weight is 0, probe 0 where it is 1: every texel of a cube is the same.
const char* const kProbeLitProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\n"
    "uniform highp samplerCube kestu_SpecCube0;\nuniform highp samplerCube kestu_SpecCube1;\nuniform highp vec4 kestu_SpecCube0_BoxMin;\n"
    "layout(location = 0) out highp vec4 out_Color;\n"
    "void main() {\n  highp vec3 d = vec3(0.0, 0.0, 1.0);\n"
    "  out_Color = vec4(mix(texture(kestu_SpecCube1, d).rgb, texture(kestu_SpecCube0, d).rgb, kestu_SpecCube0_BoxMin.w), 1.0);\n}\n#endif\n";

ShaderDescription DescribeProbeLit()
{
    ShaderDescription description;
    description.name = "Test/ProbeLit";
    ShaderDescriptionSubShader subShader;
    subShader.tags = {{"RenderType", "Opaque"}};
    ShaderDescriptionPass pass;
    pass.state.cull.value = 0;
    pass.variants = {{}};
    pass.glsl = kProbeLitProgram;
    pass.glslPath = "ProbeLit.glsl";
    pass.channels = {{0, 0}};
    subShader.passes.push_back(pass);
    description.subShaders.push_back(subShader);
    return description;
}

class ForwardProbesGLES : public forwardspritestest::RenderGLES
{
protected:
    void SetUp() override
    {
        RenderGLES::SetUp();
        if (!HasDevice())
            return;
        static bool s_ClassesReady = false;
        if (!s_ClassesReady)
        {
            MeshRenderer::InitializeClass();
            Texture::InitializeClass();
            s_ClassesReady = true;
        }
        ClearBuiltinTextures();
        InitBuiltinTextures();
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().PostInitialize();
        m_HadProbes = GetReflectionProbes() != nullptr;
        CleanupReflectionProbes();
        InitializeReflectionProbes();
        UseBuildSettings();
        Device().InvalidateState();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            for (GameObject* probe : m_Probes)
                DestroyObjectHighLevel(probe);
            m_Probes.clear();
            GetReflectionProbes()->SetDefaultReflection(0, 1.0f);
            CleanupReflectionProbes();
            if (m_HadProbes)
                InitializeReflectionProbes();
            GetGraphicsCaps() = m_Caps;
        }
        RenderGLES::TearDown();
    }

    Cubemap* MakeCube(const ColorRGBA32& colour)
    {
        Cubemap* cube = Keep(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
        EXPECT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, 1));
        const SharedTextureData* texels = cube->GetImageData();
        for (int32_t face = 0; face < 6; ++face)
            for (int32_t texel = 0; texel < 4; ++texel)
                std::memcpy(texels->GetImageData(face, 0) + texel * 4, &colour, 4);
        cube->RebuildMipMapAndUpload();
        return cube;
    }

    // A custom probe whose box is centred at the position with the size.
    void MakeProbe(const char* name, const Vector3f& position, const Vector3f& size, Cubemap* cube)
    {
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        gameObject->Deactivate(0);
        gameObject->QueryTransform()->SetPosition(position);
        ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponentByName(*gameObject, "ReflectionProbe"));
        probe.m_Mode = kReflectionProbeModeCustom;
        probe.m_BoxSize = size;
        probe.m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
        probe.m_CustomBakedTexture = PPtr<Texture>(cube);
        gameObject->Activate();
        m_Probes.push_back(gameObject);
    }

    // The square with its bounds made a cube by two unused vertices.
    MeshRenderer& MakeSquare(Material& material)
    {
        Mesh* mesh = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
        const Vector3f vertices[6] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        mesh->SetVertices(vertices, 6);
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
        const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* object = CreateGameObjectWithComponents("Square", components);
        m_GameObjects.push_back(object);
        object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        renderer.SetEnabled(false);
        renderer.SetEnabled(true);
        return renderer;
    }

    std::vector<Pixel> RenderSquareFrame()
    {
        Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(2.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        std::vector<Pixel> pixels(size_t(kSide) * kSide);
        LogCollector log(LogCollector::kQuietConsole);
        GetRenderManager().RenderCameras(0);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        return pixels;
    }

    // Every pixel of the square (16 to 47 both ways) is `inside`, the rest the black background.
    static int CountWrong(const std::vector<Pixel>& pixels, const Pixel& inside)
    {
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
                const Pixel expected = in ? inside : Pixel{0, 0, 0, 255};
                const Pixel& have = pixels[size_t(y) * kSide + x];
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near &= std::abs(int(have[size_t(c)]) - int(expected[size_t(c)])) <= 1;
                if (!near && wrong++ < 6)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << ", expected "
                                  << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
            }
        return wrong;
    }

    std::vector<GameObject*> m_Probes;
    GraphicsCaps m_Caps;
    bool m_HadProbes = false;
};
} // namespace forwardprobestest

using forwardprobestest::ForwardProbesGLES;

// The renderer that blends probes takes A as its first probe, B as its second and the weight of
// the two overlaps; one whose probe usage is off samples the default reflection in both slots.
TEST_F(ForwardProbesGLES, AForwardRendererSamplesTheBlendOfItsTwoProbes)
{
    if (!HasDevice())
        return;
    Shader* shader = Keep(cubefiltertest::BuildDescribedShader(forwardprobestest::DescribeProbeLit()));
    ASSERT_NE(nullptr, shader);
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    const ColorRGBA32 red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255};
    MakeProbe("A", Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(2.0f, 4.0f, 4.0f), MakeCube(red));
    MakeProbe("B", Vector3f(1.5f, 0.0f, 0.0f), Vector3f(2.0f, 4.0f, 4.0f), MakeCube(blue));
    GetReflectionProbes()->SetDefaultReflection(MakeCube(green)->GetInstanceID(), 1.0f);
    // The frame's tick of the reflection system gathers the enabled probes' records.
    BuiltinRuntimeReflectionSystemUpdate();
    ASSERT_EQ(2u, GetReflectionProbes()->GetProbeData().size());

    // The weight by the rules of the probe blending, from the overlaps worked out above.
    const AABB renderer(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB a(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 2.0f)), b(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 2.0f));
    const float weight = ComputeProbeBlendWeight(0, a, 0, b, renderer, 1, 4.0f, 2.0f);
    ASSERT_FLOAT_EQ(4.0f / 6.0f, weight);

    MeshRenderer& square = MakeSquare(*material);
    EXPECT_EQ(0, CountWrong(RenderSquareFrame(), forwardspritestest::Pixel{forwardspritestest::Unorm(weight), 0, forwardspritestest::Unorm(1.0f - weight), 255})) << "blended";

    square.GetRendererData().flags &= ~BaseRendererData::kReflectionProbeUsageMask;
    EXPECT_EQ(0, CountWrong(RenderSquareFrame(), forwardspritestest::Pixel{0, 255, 0, 255})) << "probes off";
}
