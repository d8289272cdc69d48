// The OpenGL ES device's render state objects and the fixed-function state it tracks itself:
// front face, forced cull mode and global depth bias, sRGB writes, viewport and scissor.
#include "Runtime/GfxDevice/opengles/StatesGLES.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

BlendStateKeyGLES MakeBlendStateKeyGLES(const GfxBlendState& state)
{
    BlendStateKeyGLES key;
    std::memset(&key, 0, sizeof(key));
    key.description = state;
    for (GfxRenderTargetBlendState& target : key.description.renderTarget)
        target.padding = 0;
    key.description.padding[0] = key.description.padding[1] = 0;
    return key;
}

DepthStateKeyGLES MakeDepthStateKeyGLES(const GfxDepthState& state)
{
    const uint8_t compare = uint8_t(state.depthFunction);
    return {uint8_t(state.depthWrite ? 1 : 0), compare, uint16_t(TranslateFixedGLES(kCompareFunctionGLES, compare, GL_ALWAYS))};
}

StencilStateKeyGLES MakeStencilStateKeyGLES(const GfxStencilState& state)
{
    StencilStateKeyGLES key;
    const uint8_t bytes[12] = {uint8_t(state.stencilEnabled ? 1 : 0),  state.readMask, state.writeMask, uint8_t(state.stencilFunction[0]), uint8_t(state.stencilFunction[1]),
                               state.stencilPassOperation[0], state.stencilPassOperation[1], state.stencilFailOperation[0], state.stencilFailOperation[1],
                               state.stencilZFailOperation[0], state.stencilZFailOperation[1], 0};
    std::memcpy(key.bytes, bytes, sizeof(bytes));
    return key;
}

RasterStateKeyGLES MakeRasterStateKeyGLES(const GfxRasterState& state)
{
    RasterStateKeyGLES key;
    std::memset(&key, 0, sizeof(key));
    key.cullMode = int32_t(state.cullMode);
    key.depthBias = state.depthBias;
    key.slopeBias = state.slopeScaledDepthBias;
    key.depthClip = state.depthClip ? 1 : 0;
    key.conservative = state.conservative ? 1 : 0;
    return key;
}

const DeviceBlendState* DeviceStateGLES::InternBlendState(const GfxBlendState& state)
{
    return blendStates.Intern(MakeBlendStateKeyGLES(state), [&state](DeviceBlendStateGLES& object) {
        object.sourceState = state;
        ConvertBlendStateGLES(object.gl, state);
    });
}

const DeviceDepthState* DeviceStateGLES::InternDepthState(const GfxDepthState& state)
{
    const DepthStateKeyGLES key = MakeDepthStateKeyGLES(state);
    return depthStates.Intern(key, [&state, &key](DeviceDepthStateGLES& object) {
        object.sourceState = state;
        object.compare = key.glCompare;
    });
}

const DeviceStencilState* DeviceStateGLES::InternStencilState(const GfxStencilState& state)
{
    return stencilStates.Intern(MakeStencilStateKeyGLES(state), [&state](DeviceStencilStateGLES& object) { object.sourceState = state; });
}

const DeviceRasterState* DeviceStateGLES::InternRasterState(const GfxRasterState& state)
{
    return rasterStates.Intern(MakeRasterStateKeyGLES(state), [&state](DeviceRasterStateGLES& object) { object.sourceState = state; });
}

void DeviceStateGLES::ClearStateCaches()
{
    blendState = defaultBlendState = noColorWriteBlendState = nullptr;
    depthState = defaultDepthState = nullptr;
    stencilState = defaultStencilState = nullptr;
    rasterState = defaultRasterState = nullptr;
    blendStates.Clear();
    depthStates.Clear();
    stencilStates.Clear();
    rasterStates.Clear();
}

// ---------------------------------------------------------------------------------------------
// Creation

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendState*>(m_DeviceState.InternBlendState(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthState*>(m_DeviceState.InternDepthState(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilState*>(m_DeviceState.InternStencilState(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterState*>(m_DeviceState.InternRasterState(state));
}

// ---------------------------------------------------------------------------------------------
// Binding

namespace
{
void ColorMaskGLES(int32_t index, uint8_t mask)
{
    const GLboolean r = (mask & 8) != 0, g = (mask & 4) != 0, b = (mask & 2) != 0, a = (mask & 1) != 0;
    if (index < 0 || gGL->glColorMaski == nullptr)
        gGL->glColorMask(r, g, b, a);
    else
        gGL->glColorMaski(GLuint(index), r, g, b, a);
}

void BlendFuncGLES(int32_t index, const BlendTargetGLES& target)
{
    if (index < 0 || gGL->glBlendFuncSeparatei == nullptr)
        gGL->glBlendFuncSeparate(target.sourceColor, target.destinationColor, target.sourceAlpha, target.destinationAlpha);
    else
        gGL->glBlendFuncSeparatei(GLuint(index), target.sourceColor, target.destinationColor, target.sourceAlpha, target.destinationAlpha);
}

// Minimum and maximum only where the caps have them; advanced equations as one equation where
// the caps have them; nothing otherwise.
void BlendEquationGLES(int32_t index, const BlendTargetGLES& target)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((target.kind & kBlendKindAdvanced) != 0)
    {
        if (!caps.hasAdvancedBlend)
            return;
        if (index < 0 || gGL->glBlendEquationi == nullptr)
            gGL->glBlendEquation(target.colorOperation);
        else
            gGL->glBlendEquationi(GLuint(index), target.colorOperation);
        return;
    }
    if ((target.kind & kBlendKindMinMax) != 0 && !caps.hasBlendMinMax)
        return;
    if (index < 0 || gGL->glBlendEquationSeparatei == nullptr)
        gGL->glBlendEquationSeparate(target.colorOperation, target.alphaOperation);
    else
        gGL->glBlendEquationSeparatei(GLuint(index), target.colorOperation, target.alphaOperation);
}

bool SameFactors(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.sourceColor == b.sourceColor && a.destinationColor == b.destinationColor && a.sourceAlpha == b.sourceAlpha && a.destinationAlpha == b.destinationAlpha;
}

bool SameEquations(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.colorOperation == b.colorOperation && a.alphaOperation == b.alphaOperation && a.kind == b.kind;
}

// Whether the requested setup names a surface that has nothing behind it.
bool SetupNamesSurfaces(const RenderTargetSetup& setup)
{
    return setup.colorCount > 0 || setup.depth != nullptr;
}
} // namespace

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const RenderTargetSetup& setup = GetActiveRenderTargetSetup();
    if (setup.colorCount > 0 && setup.color[0] != nullptr && !GLESSurfaceHasNativeObject(setup.color[0]))
    {
        // A placeholder target takes no colour; the object keeps its own masks.
        GfxBlendState masked = state->sourceState;
        for (GfxRenderTargetBlendState& target : masked.renderTarget)
            target.renderTargetWriteMask = 0;
        state = m_DeviceState.InternBlendState(masked);
    }
    else if (state->sourceState.renderTarget[0].renderTargetWriteMask == 0)
        state = m_DeviceState.noColorWriteBlendState;
    BindBlendState(state);
}

void GfxDeviceGLES::BindBlendState(const DeviceBlendState* state)
{
    const auto* bound = static_cast<const DeviceBlendStateGLES*>(m_DeviceState.blendState);
    if (state == nullptr || state == bound)
        return;
    m_DeviceState.blendState = state;
    const auto& object = *static_cast<const DeviceBlendStateGLES*>(state);
    const GfxBlendState& source = object.sourceState;
    const bool separateChanged = bound == nullptr || bound->sourceState.separateMRTBlend != source.separateMRTBlend;
    if (object.gl.blendingNeeded)
    {
        const bool wasBlending = bound != nullptr && bound->gl.blendingNeeded;
        if (!wasBlending)
            gGL->Enable(kGLESBlend);
        const bool resend = !wasBlending || separateChanged;
        const int32_t targets = source.separateMRTBlend ? std::clamp(GetActiveRenderTargetCount(), 1, int32_t(GfxBlendState::kRenderTargetCount)) : 1;
        for (int32_t i = 0; i < targets; ++i)
        {
            const int32_t index = source.separateMRTBlend ? i : -1;
            const BlendTargetGLES& target = object.gl.targets[i];
            if (resend || bound->sourceState.renderTarget[i].renderTargetWriteMask != source.renderTarget[i].renderTargetWriteMask)
                ColorMaskGLES(index, source.renderTarget[i].renderTargetWriteMask);
            if (resend || !SameFactors(bound->gl.targets[i], target))
                BlendFuncGLES(index, target);
            if (resend || !SameEquations(bound->gl.targets[i], target))
                BlendEquationGLES(index, target);
        }
    }
    else
    {
        if (bound == nullptr || bound->gl.blendingNeeded)
            gGL->Disable(kGLESBlend);
        if (separateChanged || bound->sourceState.renderTarget[0].renderTargetWriteMask != source.renderTarget[0].renderTargetWriteMask)
            ColorMaskGLES(-1, source.renderTarget[0].renderTargetWriteMask);
    }
    if (source.alphaToMask)
        gGL->Enable(kGLESSampleAlphaToCoverage);
    else
        gGL->Disable(kGLESSampleAlphaToCoverage);
}

void GfxDeviceGLES::OpenWriteMasksForClear(bool color, int32_t colorCount, bool depth, bool stencil)
{
    if (color)
    {
        GfxBlendState open = m_DeviceState.blendState != nullptr ? m_DeviceState.blendState->sourceState : GfxBlendState();
        const int32_t targets = std::clamp(colorCount, 1, int32_t(GfxBlendState::kRenderTargetCount));
        for (int32_t i = 0; i < targets; ++i)
            open.renderTarget[i].renderTargetWriteMask = 0xF;
        // Straight to GL: the placeholder and no-colour rules are for drawing.
        BindBlendState(m_DeviceState.InternBlendState(open));
    }
    if (depth)
    {
        GfxDepthState writable = m_DeviceState.depthState != nullptr ? m_DeviceState.depthState->sourceState : GfxDepthState();
        writable.depthWrite = true;
        const DeviceDepthState* state = m_DeviceState.InternDepthState(writable);
        const auto* bound = static_cast<const DeviceDepthStateGLES*>(m_DeviceState.depthState);
        if (state != bound)
        {
            m_DeviceState.depthState = state;
            if (bound == nullptr || bound->sourceState.depthFunction != writable.depthFunction)
                gGL->glDepthFunc(static_cast<const DeviceDepthStateGLES*>(state)->compare);
            if (bound == nullptr || !bound->sourceState.depthWrite)
                gGL->glDepthMask(GL_TRUE);
        }
    }
    if (stencil)
    {
        GfxStencilState writable = m_DeviceState.stencilState != nullptr ? m_DeviceState.stencilState->sourceState : GfxStencilState();
        writable.writeMask = 0xFF;
        SetStencilState(m_DeviceState.InternStencilState(writable), m_DeviceState.stencilReference);
    }
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    const RenderTargetSetup& setup = GetActiveRenderTargetSetup();
    // A target without depth storage: compare always, write nothing.
    if (SetupNamesSurfaces(setup) && !GLESSurfaceHasNativeObject(setup.depth))
        state = m_DeviceState.defaultDepthState;
    const auto* bound = static_cast<const DeviceDepthStateGLES*>(m_DeviceState.depthState);
    if (state == nullptr || state == bound)
        return;
    m_DeviceState.depthState = state;
    const auto& object = *static_cast<const DeviceDepthStateGLES*>(state);
    if (bound == nullptr || bound->sourceState.depthFunction != object.sourceState.depthFunction)
        gGL->glDepthFunc(object.compare);
    if (bound == nullptr || bound->sourceState.depthWrite != object.sourceState.depthWrite)
        gGL->glDepthMask(object.sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_StencilRef = stencilRef;
    if (state == nullptr || (state == m_DeviceState.stencilState && stencilRef == m_DeviceState.stencilReference))
        return;
    gGL->SetStencilState(state, stencilRef);
    m_DeviceState.stencilState = state;
    m_DeviceState.stencilReference = stencilRef;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // The global bias and the forced cull mode fold into cached objects of the state asked for
    // (never into one already folded, so that they are not applied twice).
    if (state != nullptr)
        m_RequestedRasterState = state;
    const DeviceRasterState* result = m_RequestedRasterState != nullptr ? m_RequestedRasterState : m_DeviceState.defaultRasterState;
    if (result == nullptr)
        return;
    if (m_State.globalDepthBias != 0.0f || m_State.globalSlopeDepthBias != 0.0f)
    {
        GfxRasterState biased = result->sourceState;
        biased.depthBias = int32_t(float(biased.depthBias) + m_State.globalDepthBias);
        biased.slopeScaledDepthBias += m_State.globalSlopeDepthBias;
        result = m_DeviceState.InternRasterState(biased);
    }
    if (m_State.forcedCullMode != kCullUnknown)
    {
        GfxRasterState forced = result->sourceState;
        forced.cullMode = CullMode(m_State.forcedCullMode);
        result = m_DeviceState.InternRasterState(forced);
    }
    BindRasterState(result);
}

void GfxDeviceGLES::BindRasterState(const DeviceRasterState* state)
{
    const DeviceRasterState* bound = m_DeviceState.rasterState;
    if (state == bound)
        return;
    m_DeviceState.rasterState = state;
    const GfxRasterState& next = state->sourceState;
    if (bound == nullptr || bound->sourceState.cullMode != next.cullMode)
        gGL->SetCullMode(next.cullMode == kCullFront ? 1 : next.cullMode == kCullOff ? 0 : 2);
    if (GetGraphicsCaps().gles.hasDepthClamp && (bound == nullptr || bound->sourceState.depthClip != next.depthClip))
    {
        if (next.depthClip)
            gGL->Disable(kGLESDepthClamp);
        else
            gGL->Enable(kGLESDepthClamp);
    }
    if (bound == nullptr || bound->sourceState.depthBias != next.depthBias || bound->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias)
    {
        gGL->glPolygonOffset(next.slopeScaledDepthBias, float(next.depthBias));
        if (next.depthBias != 0 || next.slopeScaledDepthBias != 0.0f)
            gGL->Enable(kGLESPolygonOffsetFill);
        else
            gGL->Disable(kGLESPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetForceCullMode(int32_t cullMode)
{
    if (m_State.forcedCullMode == cullMode)
        return;
    m_State.forcedCullMode = cullMode;
    m_State.stateDirty = true;
    SetRasterState(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Front face, sRGB writes, wireframe and matrices

void GfxDeviceGLES::ApplyFrontFace()
{
    gGL->glFrontFace(m_State.userBackfaceMode == m_NormalizationBackface ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackfaceMode == enable)
        return;
    m_State.userBackfaceMode = enable;
    m_State.stateDirty = true;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetNormalizationBackface(bool enable)
{
    if (m_NormalizationBackface == enable)
        return;
    m_NormalizationBackface = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasLinearRendering || m_SRGBWrite == m_SRGBWriteApplied)
        return;
    if (caps.gles.hasSRGBWriteControl)
    {
        if (m_SRGBWrite)
            gGL->Enable(kGLESFramebufferSRGB);
        else
            gGL->Disable(kGLESFramebufferSRGB);
    }
    m_SRGBWriteApplied = m_SRGBWrite;
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    ApplySRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasLinearRendering && caps.gles.hasSRGBWriteControl && m_SRGBWrite;
}

void GfxDeviceGLES::SetWireframe(bool)
{
    // OpenGL ES has no polygon fill mode.
}

bool GfxDeviceGLES::GetWireframe()
{
    return false;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool)
{
    // OpenGL ES renders with the projection unchanged.
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_DeviceState.matricesDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Viewport and scissor

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    // Side-by-side stereo sets each eye's viewport itself; a target still to be bound takes
    // the rectangle when it is.
    if (m_State.singlePassStereo == 1)
        return;
    m_DeferredRects[0] = FramebufferGLES::IsBindPending();
    if (!m_DeferredRects[0])
        SendRect(0, rect);
}

void GfxDeviceGLES::SendRect(int32_t which, const RectInt& rect)
{
    const RectInt sent(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
    RectInt& last = m_SentRects[which];
    if (m_SentRectsValid[which] && last.x == sent.x && last.y == sent.y && last.width == sent.width && last.height == sent.height)
        return;
    (which == 0 ? gGL->glViewport : gGL->glScissor)(sent.x, sent.y, sent.width, sent.height);
    last = sent;
    m_SentRectsValid[which] = true;
}

void GfxDeviceGLES::ApplyViewportAndScissor()
{
    if (m_DeferredRects[0] && m_State.singlePassStereo != 1)
        SendRect(0, m_Viewport);
    if (m_DeferredRects[1] && m_ScissorEnabled)
        SendRect(1, m_Scissor);
    m_DeferredRects[0] = m_DeferredRects[1] = false;
}

RectInt GfxDeviceGLES::GetViewport()
{
    return m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        gGL->Enable(kGLESScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    m_DeferredRects[1] = FramebufferGLES::IsBindPending();
    if (!m_DeferredRects[1])
        SendRect(1, rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    gGL->Disable(kGLESScissorTest);
    m_ScissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect()
{
    return m_Scissor;
}
