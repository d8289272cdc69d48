// Forward lighting on the real OpenGL ES 3 device (Mesa, surfaceless EGL): a base pass lit by the
// block's directional main light over the whole target, then an additional point light's pass
// limited by the light's scissor rectangle, read back against colours worked out from the light
// values (N.L of the main light, the additional light's colour times its fade).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/Lighting/Tests/LightTestBuilder.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace forwardglestest
{
// Two triangles over the whole target; the surface faces the viewer (normal +z).
#define KESTU_FORWARD_FULL_SCREEN_VERTEX                                                                                                              \
    "#ifdef VERTEX\n"                                                                                                                       \
    "void main() {\n"                                                                                                                       \
    "    vec2 c[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));\n"      \
    "    gl_Position = vec4(c[gl_VertexID], 0.0, 1.0);\n"                                                                                  \
    "}\n"                                                                                                                                   \
    "#endif\n"

const char* const kBaseProgram = "#version 300 es\n" KESTU_FORWARD_FULL_SCREEN_VERTEX
                                 "#ifdef FRAGMENT\n"
                                 "precision highp float;\n"
                                 "uniform vec4 _LightColor0;\n"
                                 "uniform vec4 _WorldSpaceLightPos0;\n"
                                 "out vec4 result;\n"
                                 "void main() { result = vec4(_LightColor0.rgb * max(0.0, dot(vec3(0.0, 0.0, 1.0), _WorldSpaceLightPos0.xyz)), 1.0); }\n"
                                 "#endif\n";
const char* const kAddProgram = "#version 300 es\n" KESTU_FORWARD_FULL_SCREEN_VERTEX
                                "#ifdef FRAGMENT\n"
                                "precision highp float;\n"
                                "uniform vec4 _LightColor0;\n"
                                "uniform vec4 _WorldSpaceLightPos0;\n"
                                "out vec4 result;\n"
                                "void main() { result = vec4(_LightColor0.rgb * _WorldSpaceLightPos0.w, 1.0); }\n"
                                "#endif\n";

using Pixel = std::array<uint8_t, 4>;
constexpr int kSide = 8;

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

class ForwardLightsGLES : public glestest::GLESTargetTest
{
protected:
    ForwardLightsGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
};

TEST_F(ForwardLightsGLES, TheMainLightLightsTheBasePassAndTheLightScissorLimitsTheAdditionalPass)
{
    if (!HasDevice())
        return;
    GpuProgram* base = MakeProgram(kBaseProgram);
    GpuProgram* add = MakeProgram(kAddProgram);
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, add);

    // The frame's lights: a directional main light falling on the surface at N.L = 0.8, and a
    // point light for the additional pass.
    lighttest::LightBuilder lights;
    const ColorRGBAf sunColor(0.8f, 0.4f, 0.2f, 1.0f);
    const Vector3f sunForward(0.0f, -0.6f, -0.8f);
    lights.Add(kLightDirectional, Vector3f(), sunForward, 10.0f, sunColor);
    lights.lights.hasMainLight = true;
    const ColorRGBAf pointColor(0.2f, 0.6f, 1.0f, 1.0f);
    lights.Add(kLightPoint, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 10.0f, pointColor);

    RenderNode node;
    std::memset(&node, 0, sizeof(node));
    ForwardLightSettings settings;
    settings.pixelLightCount = 1;
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    const PerObjectLightEntry list[2] = {{0, 2.0f}, {1, 1.0f}};
    BuildForwardLightsBlock(buffer, list, 2, lights.lights, node, nullptr, false, settings, 0.0f, nullptr);
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, 0);
    ASSERT_EQ(&lights.lights.lights[0], block.mainLight);
    ASSERT_EQ(1, block.pixelLightCount);

    ShaderPassContext context;
    SetupForwardBaseLights(block, context, nullptr, nullptr);
    BindProgram(base, ShaderPropertySheet());
    Device().DisableScissor();
    Device().DrawNullGeometry(kPrimitiveTriangles, 6, 1);

    const float fade = 0.5f;
    SetupForwardAddLight(*block.GetLights()[0], context, nullptr, nullptr, nullptr, fade);
    const Rectf rects[2] = {Rectf(0.25f, 0.25f, 0.5f, 0.5f), Rectf()};
    const RectInt scissor = SetLightScissorRect(rects, 0, 0, Rectf(0, 0, float(kSide), float(kSide)), false, 0, Device());
    ASSERT_EQ(RectInt(2, 2, 4, 4), scissor);
    BindProgram(add, ShaderPropertySheet());
    Device().DrawNullGeometry(kPrimitiveTriangles, 6, 1);
    EnableLightScissor(false, scissor, Device());
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> pixels(kSide * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
    const float nDotL = -sunForward.z;
    const Pixel lit{ToByte(sunColor.r * nDotL), ToByte(sunColor.g * nDotL), ToByte(sunColor.b * nDotL), 255};
    const Pixel added{ToByte(pointColor.r * fade), ToByte(pointColor.g * fade), ToByte(pointColor.b * fade), 255};
    EXPECT_EQ((Pixel{163, 82, 41, 255}), lit);
    EXPECT_EQ((Pixel{26, 77, 128, 255}), added);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            const Pixel& expected = inside ? added : lit;
            const Pixel& actual = pixels[size_t(y * kSide + x)];
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int(expected[c]) - int(actual[c])), 1) << "pixel (" << x << ", " << y << ") channel " << c;
        }
}
} // namespace forwardglestest
