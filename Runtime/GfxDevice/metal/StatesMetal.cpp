#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"

// ---------------------------------------------------------------------------------------------
// State objects

MetalStateCaches* CreateStateCachesMetal()
{
    return KESTU_NEW(MetalStateCaches, MemLabelIdentifier::GfxDevice);
}

void DestroyStateCachesMetal(MetalStateCaches* caches)
{
    if (caches == nullptr)
        return;
    caches->depthStencil.ForEachValue([](DepthStencilEntryMetal* entry) {
        ApiMetal::Release(entry->state);
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
    });
    caches->blend.ForEachValue([](DeviceBlendState* state) { KESTU_DELETE(state, MemLabelIdentifier::GfxDevice); });
    caches->depth.ForEachValue([](DeviceDepthState* state) { KESTU_DELETE(state, MemLabelIdentifier::GfxDevice); });
    caches->stencil.ForEachValue([](DeviceStencilState* state) { KESTU_DELETE(state, MemLabelIdentifier::GfxDevice); });
    caches->raster.ForEachValue([](DeviceRasterState* state) { KESTU_DELETE(state, MemLabelIdentifier::GfxDevice); });
    KESTU_DELETE(caches, MemLabelIdentifier::GfxDevice);
}

namespace
{
template<typename Object, typename Description>
Object* NewStateObjectMetal(const Description& description)
{
    Object* object = KESTU_NEW(Object, MemLabelIdentifier::GfxDevice);
    object->sourceState = description;
    return object;
}
} // namespace

using namespace mtl;

// The device's depth range is reversed: each code takes the opposite comparison.
uint32_t GetDepthCompareFunctionMetal(int32_t code)
{
    static const uint32_t kTable[9] = {MTLCompareFunctionAlways, MTLCompareFunctionNever,       MTLCompareFunctionGreater,
                                       MTLCompareFunctionEqual,  MTLCompareFunctionGreaterEqual, MTLCompareFunctionLess,
                                       MTLCompareFunctionNotEqual, MTLCompareFunctionLessEqual, MTLCompareFunctionAlways};
    return code >= 0 && code < 9 ? kTable[code] : MTLCompareFunctionAlways;
}

uint32_t GetStencilCompareFunctionMetal(int32_t code)
{
    static const uint32_t kTable[9] = {MTLCompareFunctionAlways,  MTLCompareFunctionNever,     MTLCompareFunctionLess,
                                       MTLCompareFunctionEqual,   MTLCompareFunctionLessEqual, MTLCompareFunctionGreater,
                                       MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways};
    return code >= 0 && code < 9 ? kTable[code] : MTLCompareFunctionAlways;
}

uint32_t GetBlendFactorMetal(uint32_t code)
{
    // By the engine's codes: zero, one, destination colour, source colour, one minus destination
    // colour, source alpha, one minus source colour, destination alpha, one minus destination
    // alpha, source alpha saturated, one minus source alpha.
    static const uint32_t kTable[11] = {MTLBlendFactorZero,
                                        MTLBlendFactorOne,
                                        MTLBlendFactorDestinationColor,
                                        MTLBlendFactorSourceColor,
                                        MTLBlendFactorOneMinusDestinationColor,
                                        MTLBlendFactorSourceAlpha,
                                        MTLBlendFactorOneMinusSourceColor,
                                        MTLBlendFactorDestinationAlpha,
                                        MTLBlendFactorOneMinusDestinationAlpha,
                                        MTLBlendFactorSourceAlphaSaturated,
                                        MTLBlendFactorOneMinusSourceAlpha};
    return code < 11 ? kTable[code] : MTLBlendFactorOne;
}

uint32_t GetCullModeMetal(int32_t cullMode)
{
    return cullMode == kCullFront ? MTLCullModeFront : cullMode == kCullBack ? MTLCullModeBack : MTLCullModeNone;
}

bool IsBlendingRecordMetal(const GfxRenderTargetBlendState& record)
{
    const GfxRenderTargetBlendState defaults;
    return std::memcmp(&record, &defaults, sizeof(record)) != 0;
}

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& state)
{
    return m_StateCaches->blend.Get(state, NewStateObjectMetal<DeviceBlendState, GfxBlendState>);
}

DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& state)
{
    return m_StateCaches->depth.Get(state, NewStateObjectMetal<DeviceDepthState, GfxDepthState>);
}

DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& state)
{
    return m_StateCaches->stencil.Get(state, NewStateObjectMetal<DeviceStencilState, GfxStencilState>);
}

DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& state)
{
    return m_StateCaches->raster.Get(state, NewStateObjectMetal<DeviceRasterState, GfxRasterState>);
}

// The blend state has no dirty flag: the pipeline key is rebuilt at every draw.
void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    m_Encoder.blendState = state;
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    if (m_Encoder.rasterState == state)
        return;
    m_Encoder.rasterState = state;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    if (m_Encoder.depthState == state)
        return;
    m_Encoder.depthState = state;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    // Kept for the render loops that combine their bits with the current reference.
    m_StencilRef = stencilRef;
    if (m_Encoder.stencilState == state && m_Encoder.stencilRef == stencilRef)
        return;
    m_Encoder.stencilState = state;
    m_Encoder.stencilRef = stencilRef;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDeviceMetalBase::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackfaceMode == enable)
        return;
    m_State.userBackfaceMode = enable;
    m_State.stateDirty = true;
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_StereoSupport.SetViewMatrices(GetViewMatrix());
}

void GfxDeviceMetalBase::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_StereoSupport.SetProjectionMatrix(GetDeviceProjectionMatrix());
}

void GfxDeviceMetalBase::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_StereoSupport.SetViewProjectionMatrix(GetBuiltinParamValues().matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
}

void GfxDeviceMetalBase::SetForceCullMode(int32_t cullMode)
{
    if (m_State.forcedCullMode == cullMode)
        return;
    m_State.forcedCullMode = cullMode;
    m_State.stateDirty = true;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool wireframe)
{
    if (m_Wireframe == wireframe)
        return;
    m_Wireframe = wireframe;
    m_RasterStateDirty = true;
}

bool GfxDeviceMetalBase::GetWireframe()
{
    return m_Wireframe;
}

void GfxDeviceMetalBase::SetNormalizationBackface(bool enable)
{
    if (m_NormalizationBackface == enable)
        return;
    m_NormalizationBackface = enable;
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

// Always dirty: the bias reaches the encoder with the raster state.
void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.globalDepthBias = bias;
    m_State.globalSlopeDepthBias = slopeBias;
    m_State.stateDirty = true;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    m_Encoder.viewport = rect;
    ApplyViewportAndScissorMetal(true, false, false);
}

RectInt GfxDeviceMetalBase::GetViewport()
{
    return m_Encoder.viewport;
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Encoder.scissor = rect;
    m_Encoder.scissorEnabled = true;
    ApplyViewportAndScissorMetal(false, true, false);
}

void GfxDeviceMetalBase::DisableScissor()
{
    // An open encoder is left with a full-target scissor.
    m_Encoder.scissor = GetFullTargetRectMetal();
    m_Encoder.scissorEnabled = false;
    ApplyViewportAndScissorMetal(false, true, false);
}

void GfxDeviceMetalBase::ApplyViewportAndScissorMetal(bool viewport, bool scissor, bool passOpened)
{
    void* encoder = m_Encoder.GetRenderEncoder();
    if (encoder == nullptr)
        return;
    // A new encoder starts with both at the full target: only others are set.
    const RectInt full = GetFullTargetRectMetal();
    const RectInt& view = m_Encoder.viewport;
    if (viewport && !(passOpened && view == full))
        ApiMetal::SetViewport(encoder, view.x, view.y, view.width, view.height);
    // Metal refuses a scissor reaching past the target: it is cut to the target.
    const RectInt& rect = m_Encoder.scissor;
    const int32_t x0 = std::clamp(rect.x, 0, full.width);
    const int32_t y0 = std::clamp(rect.y, 0, full.height);
    const int32_t x1 = std::clamp(rect.x + std::max(rect.width, 0), x0, full.width);
    const int32_t y1 = std::clamp(rect.y + std::max(rect.height, 0), y0, full.height);
    if (scissor && !(passOpened && RectInt(x0, y0, x1 - x0, y1 - y0) == full))
        ApiMetal::SetScissorRect(encoder, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0));
}

bool GfxDeviceMetalBase::IsScissorEnabled()
{
    return m_Encoder.scissorEnabled;
}

RectInt GfxDeviceMetalBase::GetScissorRect()
{
    return m_Encoder.scissor;
}

void* GetDepthStencilStateMetal(MetalStateCaches& caches, const DepthStencilKeyMetal& key)
{
    DepthStencilEntryMetal* entry = caches.depthStencil.Get(key, [](const DepthStencilKeyMetal& newKey) {
        DepthStencilEntryMetal* made = KESTU_NEW(DepthStencilEntryMetal, MemLabelIdentifier::GfxDevice);
        ApiMetal::DepthStencilDescription description;
        const GfxDepthState depth = newKey.depthState != nullptr ? newKey.depthState->sourceState : GfxDepthState{false, kFuncAlways};
        description.depthCompare = newKey.depthState != nullptr ? GetDepthCompareFunctionMetal(depth.depthFunction) : MTLCompareFunctionAlways;
        description.depthWrite = newKey.hasDepthTexture != 0 && depth.depthWrite;
        if (newKey.stencilState != nullptr && newKey.stencilState->sourceState.stencilEnabled && newKey.hasStencilTexture != 0)
        {
            const GfxStencilState& stencil = newKey.stencilState->sourceState;
            ApiMetal::StencilFaceDescription* faces[2] = {&description.front, &description.back};
            for (int face = 0; face < 2; ++face)
            {
                if (stencil.stencilFunction[face] == kFuncDisabled)
                    continue;
                // The stencil operation codes are Metal's.
                faces[face]->enabled = true;
                faces[face]->compare = GetStencilCompareFunctionMetal(stencil.stencilFunction[face]);
                faces[face]->passOperation = stencil.stencilPassOperation[face];
                faces[face]->failOperation = stencil.stencilFailOperation[face];
                faces[face]->depthFailOperation = stencil.stencilZFailOperation[face];
                faces[face]->readMask = stencil.readMask;
                faces[face]->writeMask = stencil.writeMask;
            }
            if (GetGraphicsCaps().metal.needsStencilFaceSwap && newKey.invertProjection != 0)
                std::swap(description.front, description.back);
        }
        description.label = "DepthState";
        void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalDepthStencilDescriptor));
        ApiMetal::SetDepthStencilDescriptor(descriptor, GetMetalDescriptorClass(kMetalStencilDescriptor), description);
        made->state = ApiMetal::NewDepthStencilState(GetMetalProcessState().device, descriptor);
        ApiMetal::Release(descriptor);
        return made;
    });
    return entry != nullptr ? entry->state : nullptr;
}
