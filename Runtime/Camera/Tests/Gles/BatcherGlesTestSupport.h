// The fixture of the batcher's checks on the OpenGL ES device: a square target, the global pass
// context, identity view and projection (world positions are clip coordinates), and the test's
// shader and material destroyed with it. Each suite registers the classes it needs.
#pragma once
#include <vector>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"

namespace batchertest
{
using passapplytest::Pixel;

class BatcherGlesTest : public glestest::GLESTargetTest
{
protected:
    explicit BatcherGlesTest(int32_t side) : GLESTargetTest(side, 0, 0, 1, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        CreateGlobalShaderPassContext();
        Device().SetViewport(RectInt(0, 0, m_Side, m_Side));
        // Set before a pass is applied, which takes the built-in matrices with it.
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            if (m_Material != nullptr)
                DestroySingleObject(m_Material);
            if (m_Shader != nullptr)
                DestroySingleObject(m_Shader);
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(size_t(m_Side) * size_t(m_Side));
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, m_Side, m_Side, pixels[0].data()));
        return pixels;
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};
} // namespace batchertest
