// The sky on the real OpenGL ES 3 device (Mesa): a six-pass sky material whose passes each write
// one flat colour, drawn by RenderSkybox into the six faces of a 64 x 64 cube render texture
// with the cube-map face views and a 90-degree camera at the origin. Each face sees exactly one
// side of the sky cube: the side whose corners lie on the face's viewing axis, so every pixel of
// the face is the colour of the pass that draws that side.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace skyboxgles
{
constexpr int kSkySide = 64;
using SkyPixel = std::array<uint8_t, 4>;

// The colour of pass p, and the outward axis of the sky cube side it draws (+Z, -Z, +X, -X, +Y,
// -Y in the cube's buffer order).
const float kPassColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
const Vector3f kSideAxes[6] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0)};

std::string FlatColorGlsl(const float color[3])
{
    return std::string("#ifdef VERTEX\n#version 300 es\nuniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\n"
                       "in highp vec4 in_POSITION0;\nvoid main()\n{\n"
                       "    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n}\n#endif\n"
                       "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nlayout(location = 0) out mediump vec4 out_Color;\n"
                       "void main()\n{\n    out_Color = vec4(") +
           std::to_string(color[0]) + ", " + std::to_string(color[1]) + ", " + std::to_string(color[2]) + ", 1.0);\n}\n#endif\n";
}

const TestModules kSkyGlesModules = {.modules = {"Shaders", "Camera", "Transform", "GI"}, .gameObjects = true, .activeScene = true, .registerModules = true};

class SkyboxGLES : public glestest::GLESTargetTest
{
protected:
    SkyboxGLES() : GLESTargetTest(kSkySide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(kSkyGlesModules);
        CreateGlobalShaderPassContext();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            ReleaseSkyboxBuffers();
            RenderTexture::SetActive(nullptr);
            for (Object* object : {static_cast<Object*>(m_Texture), static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader)})
                if (object != nullptr)
                    DestroySingleObject(object);
            if (m_Camera != nullptr)
                DestroyObjectHighLevel(m_Camera);
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
    }
    // The RGBA bytes of the framebuffer the device draws into.
    static std::vector<SkyPixel> ReadBound()
    {
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
        std::vector<SkyPixel> pixels(size_t(kSkySide) * kSkySide);
        glReadPixels(0, 0, kSkySide, kSkySide, GL_RGBA, GL_UNSIGNED_BYTE, pixels[0].data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        return pixels;
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    RenderTexture* m_Texture = nullptr;
    GameObject* m_Camera = nullptr;
};
} // namespace skyboxgles

using skyboxgles::SkyboxGLES;

TEST_F(SkyboxGLES, EachCubeFaceReadsBackTheColourOfTheSideItFaces)
{
    if (!HasDevice())
        return;
    using namespace skyboxgles;
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.zTest = 8;
    SerializedShader parsed = passapplytest::OnePassShader("Test/Sky6", FlatColorGlsl(kPassColors[0]), {}, record);
    const SerializedPass first = parsed.m_SubShaders[0].m_Passes[0];
    for (int p = 1; p < 6; ++p)
    {
        SerializedPass pass = first;
        pass.m_Programs[1].m_SubPrograms[0] = passapplytest::GlslVariant(FlatColorGlsl(kPassColors[p]), record.channels);
        parsed.m_SubShaders[0].m_Passes.push_back(pass);
    }
    m_Shader = batchertest::BuildShader(parsed);
    ASSERT_NE(nullptr, batchertest::PassOf(m_Shader, 5));
    m_Material = Material::CreateMaterial(m_Shader, 0);
    ASSERT_EQ(6, m_Material->GetPassCount());

    const char* const components[] = {"Transform", "Camera", nullptr};
    m_Camera = CreateGameObjectWithComponents("Sky", components);
    Camera& camera = *m_Camera->QueryComponent<Camera>();
    camera.SetFieldOfView(90.0f);
    camera.SetAspect(1.0f);

    m_Texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    m_Texture->Reset();
    m_Texture->SetWidth(kSkySide);
    m_Texture->SetHeight(kSkySide);
    m_Texture->SetDimension(kTexDimCUBE);
    ASSERT_TRUE(m_Texture->Create());

    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(m_Texture, 0, face));
        Device().SetViewport(RectInt(0, 0, kSkySide, kSkySide));
        const float black[4] = {0, 0, 0, 1};
        GraphicsHelper::Clear(kGfxClearAll, black, 1.0f, 0);
        const CubemapFaceBasis& basis = CubemapFaceBases[face];
        Matrix4x4f view;
        view.SetBasisTransposed(basis.right, basis.up, basis.back);
        Device().SetViewMatrix(view);
        RenderSkybox(m_Material, camera);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // The face looks along -back: the side whose axis that is.
        const Vector3f look(-basis.back.x, -basis.back.y, -basis.back.z);
        int side = -1;
        for (int s = 0; s < 6; ++s)
            if (kSideAxes[s] == look)
                side = s;
        ASSERT_GE(side, 0);
        const double expected[4] = {kPassColors[side][0], kPassColors[side][1], kPassColors[side][2], 1.0};
        const std::vector<SkyPixel> pixels = ReadBound();
        EXPECT_EQ(0, passapplytest::CountFarFrom(pixels, expected))
            << "face " << face << " centre " << int(pixels[size_t(kSkySide / 2 * kSkySide + kSkySide / 2)][0]) << " "
            << int(pixels[size_t(kSkySide / 2 * kSkySide + kSkySide / 2)][1]) << " " << int(pixels[size_t(kSkySide / 2 * kSkySide + kSkySide / 2)][2]);
    }
}
