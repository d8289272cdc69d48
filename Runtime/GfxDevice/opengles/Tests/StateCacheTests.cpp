// The call layer's state cache on Mesa: redundant bindings are not issued (counted by the call
// recorder), the bindings that are compared without the cache, constant vertex attributes, and
// the GL defaults a reset leaves behind, queried back from the driver.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
class GLESStateCache : public glestest::CallLayerTest
{
};
}

TEST_F(GLESStateCache, RedundantProgramsAndEnablesAreNotIssued)
{
    GLuint program = glestest::LinkTestProgram(m_Api);
    ASSERT_NE(0u, program);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glUseProgram>("glUseProgram");
    recorder.Wrap<&ApiGLES::glEnable>("glEnable");
    m_Api.SetProgram(program);
    m_Api.SetProgram(program);
    EXPECT_EQ(1, recorder.Count("glUseProgram("));
    m_Api.Enable(kGLESBlend);
    m_Api.Enable(kGLESBlend);
    EXPECT_EQ(1, recorder.Count("glEnable(0x0BE2)"));

    // A reset trusts nothing it cached: the next bind goes out again.
    m_Api.Reset(m_State);
    recorder.ClearCalls();
    m_Api.SetProgram(program);
    EXPECT_EQ(1, recorder.Count("glUseProgram("));
    EXPECT_EQ(GLint(program), Integer(GL_CURRENT_PROGRAM));

    // So does a switch to another context, until its reset.
    m_Api.SetCurrentContextState(ContextHandle() + 16);
    EXPECT_FALSE(m_Api.IsCacheValid());
    recorder.ClearCalls();
    m_Api.SetProgram(program);
    EXPECT_EQ(1, recorder.Count("glUseProgram("));
    EXPECT_FALSE(m_Api.SetCurrentContextState(kNoContextGLES)) << "no context is refused";
    m_Api.SetCurrentContextState(ContextHandle());
    m_Api.Reset(m_State);
    m_Api.DeleteProgram(program);
    EXPECT_EQ(kNoObjectGLES, program);
}

TEST_F(GLESStateCache, FramebufferBindingsAreComparedEvenBeforeTheFirstReset)
{
    // A call layer that was never reset: binding 0 over a cached 0 issues nothing.
    {
        ApiGLES fresh;
        glestest::InitCallLayer(fresh, GetGraphicsCaps());
        fresh.SetCurrentContextState(ContextHandle());
        GLESCallRecorder recorder(fresh);
        recorder.Wrap<&ApiGLES::glBindFramebuffer>("glBindFramebuffer");
        EXPECT_FALSE(fresh.IsCacheValid());
        fresh.BindFramebuffer(kFramebufferDrawGLES, 0, ContextHandle());
        EXPECT_EQ(0, recorder.Count("glBindFramebuffer"));
    }

    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glBindFramebuffer>("glBindFramebuffer");
    const ContextObjectGLES framebuffer = m_Api.GenFramebuffer();
    EXPECT_EQ(ContextHandle(), framebuffer.context);
    // Separate targets (Mesa): only the draw record moves.
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, framebuffer.context);
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, framebuffer.context);
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer(0x8CA9, "));
    EXPECT_EQ(0u, m_Api.GetFramebufferBinding(kFramebufferReadGLES).name);

    // Caps without separate targets bind GL_FRAMEBUFFER: the read record follows the draw one.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.hasMultisampleResolve = false;
    InitTranslateGLES(m_Api.GetTranslate(), caps, 2);
    m_Api.BindFramebuffer(kFramebufferDrawGLES, 0, ContextHandle());
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer(0x8D40, 0x0000)"));
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, framebuffer.context);
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer(0x8D40, "  + glestest::RecordedArgument(framebuffer.name) + ")"));
    EXPECT_EQ(framebuffer, m_Api.GetFramebufferBinding(kFramebufferReadGLES));
    EXPECT_EQ(GLint(framebuffer.name), Integer(GL_READ_FRAMEBUFFER_BINDING));
    caps.gles.hasMultisampleResolve = true;
    InitTranslateGLES(m_Api.GetTranslate(), caps, 2);

    // A framebuffer of another context is bound as the missing name, never as that context's
    // object. Mesa takes the name (measured: no GL_INVALID_OPERATION) as a framebuffer without
    // attachments, so the next clear is refused and reported.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    recorder.ClearCalls();
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, ContextHandle() + 16);
    EXPECT_EQ(std::vector<std::string>{"glBindFramebuffer(0x8CA9, 0xFFFFFFFF)"}, recorder.Calls());
    EXPECT_EQ(-1, Integer(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_NE(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    {
        const float black[4] = {};
        m_Api.Clear(GL_COLOR_BUFFER_BIT, black, 1.0f, 0, false);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(CheckGLErrorsGLES(nullptr, __FILE__, __LINE__));
        EXPECT_EQ(std::vector<std::string>{"GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"}, log.Messages());
    }

    // Deleting the bound framebuffer binds the fallback in its place.
    ContextObjectGLES deleted = framebuffer;
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, framebuffer.context);
    m_Api.DeleteFramebuffer(deleted, framebuffer);
    EXPECT_EQ(ContextObjectGLES(), deleted);
    EXPECT_EQ(0u, m_Api.GetFramebufferBinding(kFramebufferDrawGLES).name) << "0 where the fallback is the framebuffer itself";
    EXPECT_EQ(0, Integer(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_FALSE(glIsFramebuffer(framebuffer.name));
}

TEST_F(GLESStateCache, ZeroStrideAttributesAreConstants)
{
    struct Case { uint32_t format; uintptr_t offset; float expected[4]; };
    const Case cases[] = {
        {kVertexFormatColor, 8, {1, 1, 1, 1}},
        {kVertexFormatFloat, 0, {0, 0, -1, 0}},
        {kVertexFormatFloat, 8, {1, 0, 0, -1}},
        {kVertexFormatUNorm8, 4, {1, 0, 0, 1}},
        {kVertexFormatUNorm8, 0, {0, 0, 1, 0}},
        {kVertexFormatUNorm8, 12, {0, 0, 0, 0}},
    };
    GLuint buffer = m_Api.CreateBuffer(kBufferArrayGLES, 64, nullptr, GL_STATIC_DRAW);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " at " << c.offset);
        // An array first, so that the constant also turns it off.
        m_Api.SetVertexAttrib(2, buffer, kVertexFormatFloat, 4, 16, 0);
        m_Api.SetVertexAttrib(2, buffer, c.format, 4, 0, c.offset);
        GLint enabled = 1;
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(0, enabled);
        GLfloat value[4] = {9, 9, 9, 9};
        glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, value);
        EXPECT_EQ((std::vector<float>(c.expected, c.expected + 4)), (std::vector<float>(value, value + 4)));
    }
    m_Api.DeleteBuffer(buffer);
}

TEST_F(GLESStateCache, AttributesReadTheArrayTargetAndForgetDeletedBuffers)
{
    // Updates bind the caps' generic target on Mesa; the attribute reads GL_ARRAY_BUFFER itself.
    ASSERT_FALSE(GetGraphicsCaps().gles.bindBuffersToOwnTarget);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glBindBuffer>("glBindBuffer");
    recorder.Wrap<&ApiGLES::glVertexAttribPointer>("glVertexAttribPointer");
    GLuint first = m_Api.CreateBuffer(kBufferArrayGLES, 64, nullptr, GL_STATIC_DRAW);
    EXPECT_EQ(1, recorder.Count("glBindBuffer(0x8F37, ")) << "copy write for the data";
    const GLuint firstName = first;
    m_Api.SetVertexAttrib(1, first, kVertexFormatFloat, 2, 8, 0);
    m_Api.SetVertexAttrib(1, first, kVertexFormatFloat, 2, 8, 0);
    EXPECT_EQ(1, recorder.Count("glVertexAttribPointer("));
    GLint bound = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(firstName), bound);

    // GL drops the attribute's buffer with the buffer, and the next buffer may get the freed name
    // (scripted here: Mesa counts names up, other drivers hand freed ones out again).
    m_Api.DeleteBuffer(first);
    recorder.Script<&ApiGLES::glGenBuffers>("glGenBuffers", [firstName](GLsizei, GLuint* names) { names[0] = firstName; });
    GLuint second = m_Api.CreateBuffer(kBufferArrayGLES, 64, nullptr, GL_STATIC_DRAW);
    ASSERT_EQ(firstName, second);
    recorder.ClearCalls();
    m_Api.SetVertexAttrib(1, second, kVertexFormatFloat, 2, 8, 0);
    EXPECT_EQ(1, recorder.Count("glVertexAttribPointer("));
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(second), bound);
    m_Api.DeleteBuffer(second);
}

TEST_F(GLESStateCache, UnbindingATextureFromAllUnitsLeavesTheActiveUnit)
{
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    GLuint other = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    m_Api.BindTextureOnUnit(0, texture, GL_TEXTURE_2D);
    m_Api.BindTextureOnUnit(3, texture, GL_TEXTURE_2D);
    m_Api.BindTextureOnUnit(5, other, GL_TEXTURE_2D);
    m_Api.ActivateTextureUnit(2);
    m_Api.UnbindTextureFromAllUnits(texture);
    EXPECT_EQ(GL_TEXTURE2, Integer(GL_ACTIVE_TEXTURE));
    for (int unit : {0, 3, 5})
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        EXPECT_EQ(unit == 5 ? GLint(other) : 0, Integer(GL_TEXTURE_BINDING_2D)) << unit;
    }
    glActiveTexture(GL_TEXTURE2);
    m_Api.DeleteTexture(texture);
    m_Api.DeleteTexture(other);
}

TEST_F(GLESStateCache, ResetLeavesTheGLDefaults)
{
    // Everything a reset covers, changed behind the layer's back first.
    GLuint program = glestest::LinkTestProgram(m_Api);
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 16);
    for (GLuint index = 0; index < 15; ++index)
        glEnableVertexAttribArray(index);

    m_Api.Reset(m_State);
    EXPECT_TRUE(m_Api.IsCacheValid());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(0x207, Integer(GL_DEPTH_FUNC));
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(GL_FALSE, depthWrites);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_BACK, Integer(GL_CULL_FACE_MODE));
    EXPECT_EQ(0x900, Integer(GL_FRONT_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(1, Integer(GL_PACK_ALIGNMENT));
    EXPECT_EQ(1, Integer(GL_UNPACK_ALIGNMENT));
    EXPECT_EQ(0, Integer(GL_UNPACK_ROW_LENGTH));
    EXPECT_EQ(0, Integer(GL_CURRENT_PROGRAM));
    for (GLuint index = 0; index < 15; ++index)
    {
        GLint enabled = 1;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(0, enabled) << index;
    }
    EXPECT_EQ(ContextHandle(), m_Api.GetResetContext());
    m_Api.DeleteProgram(program);
}

TEST_F(GLESStateCache, StencilCullAndClipStateGoOutOnlyWhenTheyChange)
{
    DeviceStencilState stencil;
    stencil.sourceState.stencilEnabled = true;
    stencil.sourceState.readMask = 0x0F;
    stencil.sourceState.writeMask = 0x3C;
    stencil.sourceState.stencilFunction[0] = kFuncEqual;
    stencil.sourceState.stencilPassOperation[0] = 2;
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glStencilFuncSeparate>("glStencilFuncSeparate");
    recorder.Wrap<&ApiGLES::glCullFace>("glCullFace");
    m_Api.SetStencilState(&stencil, 3);
    m_Api.SetStencilState(&stencil, 3);
    EXPECT_EQ(2, recorder.Count("glStencilFuncSeparate(")) << "one per face, once";
    m_Api.SetStencilState(&stencil, 4);
    EXPECT_EQ(4, recorder.Count("glStencilFuncSeparate(")) << "a new reference goes out";
    // (GL clamps the reference it answers to the stencil bits of the target: the call is checked.)
    EXPECT_EQ(1, recorder.Count("glStencilFuncSeparate(0x0404, 0x0202, 4, 0x000F)"));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GL_EQUAL, Integer(GL_STENCIL_FUNC));
    EXPECT_EQ(0x0F, Integer(GL_STENCIL_VALUE_MASK));
    EXPECT_EQ(0x3C, Integer(GL_STENCIL_WRITEMASK));
    EXPECT_EQ(GL_REPLACE, Integer(GL_STENCIL_PASS_DEPTH_PASS));

    // Back faces culled since the reset: asking again sends nothing; front faces do.
    m_Api.SetCullMode(2);
    EXPECT_EQ(0, recorder.Count("glCullFace("));
    m_Api.SetCullMode(1);
    EXPECT_EQ(GL_FRONT, Integer(GL_CULL_FACE_MODE));
    m_Api.SetCullMode(0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // Clip distances bit by bit, where the caps have them (Mesa: GL_EXT_clip_cull_distance).
    ASSERT_TRUE(GetGraphicsCaps().gles.hasClipDistance);
    m_Api.SetClipDistances(0x5);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE0_EXT));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE1_EXT));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE2_EXT));
    m_Api.SetClipDistances(0x2);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0_EXT));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE1_EXT));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE2_EXT));
    m_Api.SetClipDistances(0);
    EXPECT_EQ(0u, glGetError());
}

TEST_F(GLESStateCache, TextureUnitsBindThroughTheDeviceRecord)
{
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    BindTextureUnitGLES(m_State, texture, GL_TEXTURE_2D, 4, kUnknownSamplerStateGLES);
    EXPECT_EQ(texture, m_State.textureUnits[4].name);
    EXPECT_EQ(5, m_State.textureUnitCount);
    EXPECT_EQ(GL_TEXTURE4, Integer(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(GLint(texture), Integer(GL_TEXTURE_BINDING_2D));

    // Sampler objects only where the caps have compute: one per packed state, 0 for states past
    // the cache.
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t shaderCaps = caps.shaderCaps;
    caps.shaderCaps |= 1u << 14;
    const uint32_t pointClamped = 0 | (1 << 2) | (1 << 4) | (1 << 6);
    BindTextureUnitGLES(m_State, texture, GL_TEXTURE_2D, 4, pointClamped);
    const GLuint sampler = m_State.samplers[pointClamped];
    ASSERT_NE(0u, sampler);
    EXPECT_EQ(GLint(sampler), Integer(GL_SAMPLER_BINDING));
    GLint filter = 0;
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(GL_NEAREST, filter);
    BindTextureUnitGLES(m_State, texture, GL_TEXTURE_2D, 4, 600);
    EXPECT_EQ(0, Integer(GL_SAMPLER_BINDING));
    caps.shaderCaps = shaderCaps;

    {
        LogCollector log(LogCollector::kQuietConsole);
        BindTextureUnitGLES(m_State, texture, GL_TEXTURE_2D, int32_t(caps.maxTextureUnits), kUnknownSamplerStateGLES);
        EXPECT_EQ(std::vector<std::string>{"OpenGL Error: Invalid texture unit!"}, log.Messages());
        EXPECT_EQ(GL_TEXTURE4, Integer(GL_ACTIVE_TEXTURE)) << "nothing bound";
    }

    // A deleted texture leaves the record: the unit binds a new one of the same name again.
    const GLuint name = texture;
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(kNoObjectGLES, m_State.textureUnits[4].name);
    EXPECT_EQ(0, Integer(GL_TEXTURE_BINDING_2D));
    EXPECT_FALSE(glIsTexture(name));
    m_State.DeleteSamplers();
    EXPECT_FALSE(glIsSampler(sampler));
}
