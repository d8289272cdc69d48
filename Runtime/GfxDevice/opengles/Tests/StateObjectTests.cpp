// The OpenGL ES device's render state objects on Mesa, their GL calls seen through the call
// recorder: interning, placeholder and no-colour targets, depth without storage, the global
// bias and forced cull folded into raster objects, front face, sRGB writes and stereo viewports.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"

using glestest::GLESCallRecorder;

namespace
{
class GLESStates : public glestest::GLESDeviceTest
{
protected:
    void TearDown() override
    {
        if (HasDevice())
        {
            m_Recorder.reset();
            Device().SetGlobalDepthBias(0.0f, 0.0f);
            Device().SetForceCullMode(kCullUnknown);
            Device().SetUserBackfaceMode(false);
            Device().SetSRGBWrite(false);
            for (RenderSurfaceBase* surface : m_Surfaces)
                Device().DeallocRenderSurface(surface);
            GetGraphicsCaps().gles.keepColorWritesForNoColorState = false;
        }
        glestest::GLESDeviceTest::TearDown();
    }

    GLESCallRecorder& Record()
    {
        m_Recorder.emplace(*gGL);
        m_Recorder->Wrap<&ApiGLES::glColorMask>("glColorMask");
        m_Recorder->Wrap<&ApiGLES::glDepthFunc>("glDepthFunc");
        m_Recorder->Wrap<&ApiGLES::glPolygonOffset>("glPolygonOffset");
        m_Recorder->Wrap<&ApiGLES::glEnable>("glEnable");
        m_Recorder->Wrap<&ApiGLES::glDisable>("glDisable");
        m_Recorder->Wrap<&ApiGLES::glCullFace>("glCullFace");
        m_Recorder->Wrap<&ApiGLES::glFrontFace>("glFrontFace");
        m_Recorder->Wrap<&ApiGLES::glViewport>("glViewport");
        return *m_Recorder;
    }

    // A colour surface without storage as the requested target (no depth surface).
    void TargetAPlaceholder()
    {
        m_Surfaces.push_back(CreateDisplayRenderSurfaceGLES(true));
        RenderTargetSetup setup;
        setup.InitSingle(m_Surfaces.back(), nullptr);
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
    }

    std::optional<GLESCallRecorder> m_Recorder;
    std::vector<RenderSurfaceBase*> m_Surfaces;
};

GfxBlendState AlphaBlend()
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceColor = 5;
    blend.renderTarget[0].destinationColor = 10;
    return blend;
}
}

TEST_F(GLESStates, EqualDescriptionsGiveOneObject)
{
    GfxDepthState less;
    less.depthFunction = kFuncLess;
    EXPECT_EQ(Device().CreateDepthState(less), Device().CreateDepthState(less));
    EXPECT_NE(Device().CreateDepthState(less), Device().CreateDepthState(GfxDepthState()));
    EXPECT_EQ(Device().CreateBlendState(AlphaBlend()), Device().CreateBlendState(AlphaBlend()));
    EXPECT_NE(Device().CreateBlendState(AlphaBlend()), Device().CreateBlendState(GfxBlendState()));
    GfxStencilState stencil;
    stencil.stencilEnabled = true;
    EXPECT_EQ(Device().CreateStencilState(stencil), Device().CreateStencilState(stencil));
    EXPECT_NE(Device().CreateStencilState(stencil), Device().CreateStencilState(GfxStencilState()));
    GfxRasterState raster;
    raster.depthBias = 3;
    EXPECT_EQ(Device().CreateRasterState(raster), Device().CreateRasterState(raster));
    EXPECT_NE(Device().CreateRasterState(raster), Device().CreateRasterState(GfxRasterState()));
}

TEST_F(GLESStates, TheFramesStatisticsCountTheInternedObjects)
{
    Device().EndFrame();
    const uint32_t before = Device().GetFrameStats().backEnd.stateObjects;
    EXPECT_GT(before, 0u) << "the default states";
    GfxDepthState greater;
    greater.depthFunction = kFuncGreater;
    GfxRasterState biased;
    biased.depthBias = 7;
    Device().CreateDepthState(greater);
    Device().CreateDepthState(greater);
    Device().CreateRasterState(biased);
    Device().EndFrame();
    EXPECT_EQ(before + 2, Device().GetFrameStats().backEnd.stateObjects);
}

TEST_F(GLESStates, APlaceholderColourTargetWritesNoColourAndLeavesTheObjectsMasks)
{
    TargetAPlaceholder();
    const DeviceBlendState* blend = Device().CreateBlendState(AlphaBlend());
    GLESCallRecorder& recorder = Record();
    Device().SetBlendState(blend);
    const DeviceBlendState* bound = Device().GetDeviceState().blendState;
    EXPECT_NE(blend, bound);
    for (int i = 0; i < GfxBlendState::kRenderTargetCount; ++i)
    {
        EXPECT_EQ(0, bound->sourceState.renderTarget[i].renderTargetWriteMask);
        EXPECT_EQ(0xF, blend->sourceState.renderTarget[i].renderTargetWriteMask);
    }
    EXPECT_EQ(1, recorder.Count("glColorMask(0x0000, 0x0000, 0x0000, 0x0000)")) << testing::PrintToString(recorder.Calls());
}

TEST_F(GLESStates, AFirstMaskOfZeroBindsTheNoColourWriteState)
{
    struct Case { bool quirk; uint8_t mask; uint8_t source; uint8_t destination; };
    const Case cases[] = {{false, 0, 1, 0}, {true, 0xF, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quirk ? "colour writes kept" : "plain");
        GetGraphicsCaps().gles.keepColorWritesForNoColorState = c.quirk;
        Device().InvalidateState();
        GfxBlendState noColor = AlphaBlend();
        noColor.renderTarget[0].renderTargetWriteMask = 0;
        Device().SetBlendState(Device().CreateBlendState(noColor));
        const DeviceBlendState* bound = Device().GetDeviceState().blendState;
        EXPECT_EQ(Device().GetDeviceState().noColorWriteBlendState, bound);
        const GfxRenderTargetBlendState& target = bound->sourceState.renderTarget[0];
        EXPECT_EQ(c.mask, target.renderTargetWriteMask);
        EXPECT_EQ(c.source, target.sourceColor);
        EXPECT_EQ(c.source, target.sourceAlpha);
        EXPECT_EQ(c.destination, target.destinationColor);
        EXPECT_EQ(c.destination, target.destinationAlpha);
    }
}

TEST_F(GLESStates, DepthOnATargetWithoutDepthIsDisabled)
{
    GfxDepthState less;
    less.depthFunction = kFuncLess;
    const DeviceDepthState* depth = Device().CreateDepthState(less);
    GLESCallRecorder& recorder = Record();
    Device().SetDepthState(depth);
    EXPECT_EQ(1, recorder.Count("glDepthFunc(0x0201)")) << "without a requested target the state binds";
    TargetAPlaceholder();
    Device().SetDepthState(depth);
    EXPECT_EQ(Device().GetDeviceState().defaultDepthState, Device().GetDeviceState().depthState);
    EXPECT_EQ(1, recorder.Count("glDepthFunc(0x0207)")) << "compare always";
}

TEST_F(GLESStates, TheGlobalBiasAndForcedCullFoldIntoRasterObjects)
{
    const DeviceRasterState* plain = Device().CreateRasterState(GfxRasterState());
    GLESCallRecorder& recorder = Record();
    Device().SetGlobalDepthBias(1.0f, 0.5f);
    Device().SetRasterState(plain);
    EXPECT_EQ(1, recorder.Count("glPolygonOffset(0.5, 1)"));
    EXPECT_EQ(1, recorder.Count("glEnable(0x8037)"));
    // The forced mode folds into the state asked for: the bias is not added twice.
    Device().SetForceCullMode(kCullFront);
    EXPECT_EQ(1, recorder.Count("glCullFace(0x0404)"));
    EXPECT_EQ(1, recorder.Count("glPolygonOffset("));
    Device().SetForceCullMode(kCullUnknown);
    Device().SetGlobalDepthBias(0.0f, 0.0f);
    Device().SetRasterState(plain);
    EXPECT_EQ(1, recorder.Count("glPolygonOffset(0, 0)"));
    EXPECT_EQ(1, recorder.Count("glDisable(0x8037)"));
    EXPECT_EQ(plain, Device().GetDeviceState().rasterState);
}

TEST_F(GLESStates, TheUserBackfaceModeTurnsTheFrontFace)
{
    GLESCallRecorder& recorder = Record();
    Device().SetUserBackfaceMode(true);
    EXPECT_EQ((std::vector<std::string>{"glFrontFace(0x0901)"}), recorder.Calls());
    Device().SetNormalizationBackface(true);
    EXPECT_EQ("glFrontFace(0x0900)", recorder.Calls().back());
    Device().SetNormalizationBackface(false);
}

TEST_F(GLESStates, SRGBWritesFollowTheRequestWhereTheCapsControlThem)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.hasLinearRendering);
    ASSERT_TRUE(caps.gles.hasSRGBWriteControl) << "Mesa lists GL_EXT_sRGB_write_control";
    Device().SetSRGBWrite(true);
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    EXPECT_TRUE(Device().GetSRGBWrite());
    Device().SetSRGBWrite(false);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));

    // Without sRGB writes in the caps GL is left alone and the answer is false.
    caps.hasLinearRendering = false;
    Device().SetSRGBWrite(true);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB_EXT));
    EXPECT_FALSE(Device().GetSRGBWrite());
    caps.hasLinearRendering = true;
}

TEST_F(GLESStates, SideBySideStereoKeepsTheViewportFromTheFramebuffer)
{
    GLESCallRecorder& recorder = Record();
    Device().SetViewport(RectInt(0, 0, 8, 4));
    EXPECT_EQ(1, recorder.Count("glViewport(0, 0, 8, 4)"));
    Device().SetSinglePassStereo(1);
    ASSERT_EQ(1, Device().GetSinglePassStereo());
    Device().SetViewport(RectInt(1, 2, 6, 3));
    Device().SetSinglePassStereo(0);
    EXPECT_EQ(0, recorder.Count("glViewport(1, 2, 6, 3)"));
    EXPECT_EQ(RectInt(1, 2, 6, 3), Device().GetViewport());
}
