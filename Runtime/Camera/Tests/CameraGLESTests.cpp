// A camera's frame through the OpenGL ES device on Mesa: the registry's pass binds the back
// buffer, sets the camera's viewport and clears its background inside its rectangle only. The
// expected pixels are the background colour rounded to bytes and the red the test filled in.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"

namespace
{
using Pixel = std::array<uint8_t, 4>;
constexpr int kSide = 64;

class RenderGLES : public glestest::GLESTargetTest
{
protected:
    // The back buffer starts red.
    RenderGLES() : GLESTargetTest(kSide, 1, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(cameratest::kCameraTestModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(kSide, kSide);
        UseTargetAsBackBuffer();
        // The frame's first use of the back buffer loads nothing: it is filled red inside the frame.
        Device().BeginFrame();
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        Device().Clear(kGfxClearAll, red, 1.0f, 0);
    }
    void TearDown() override
    {
        if (m_Camera != nullptr)
            DestroyObjectHighLevel(m_Camera);
        SetScreenSize(0, 0);
        if (HasDevice())
            Device().EndFrame();
        GLESTargetTest::TearDown();
    }

    GameObject* m_Camera = nullptr;
};

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(value * 255.0f));
}
} // namespace

// Clear flags 2 with viewport (0.5, 0, 0.5, 1): the right half takes the background colour, the
// left half keeps the red it had.
TEST_F(RenderGLES, CameraClearsBackBuffer)
{
    if (!HasDevice())
        return;
    const char* const components[] = {"Transform", "Camera", nullptr};
    m_Camera = CreateGameObjectWithComponents("Main", components);
    Camera& camera = *m_Camera->QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));

    GetRenderManager().RenderCameras(0);

    std::vector<Pixel> pixels(kSide * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
    const Pixel background = {ToByte(0.25f), ToByte(0.5f), ToByte(0.75f), 255};
    EXPECT_EQ((Pixel{64, 128, 191, 255}), background);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const Pixel expected = x + 0.5f >= kSide * 0.5f ? background : Pixel{255, 0, 0, 255};
            const Pixel& actual = pixels[size_t(y) * kSide + x];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(actual[c]) - int(expected[c])) <= 1;
            if (!near && wrong++ < 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(actual[0]) << " " << int(actual[1]) << " " << int(actual[2]) << " "
                              << int(actual[3]);
        }
    EXPECT_EQ(0, wrong);
}
