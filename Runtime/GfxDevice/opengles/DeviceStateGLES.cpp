#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

DeviceStateGLES* gDeviceStateGLES = nullptr;

namespace
{

int32_t TextureUnitCountOfCaps()
{
    return std::min<int32_t>(int32_t(GetGraphicsCaps().maxTextureUnits), DeviceStateGLES::kTextureUnitCount);
}
}

DeviceStateGLES::~DeviceStateGLES()
{
    if (api != nullptr)
        api->DetachDeviceState(*this);
    if (gDeviceStateGLES == this)
        gDeviceStateGLES = nullptr;
}

void DeviceStateGLES::SetProgram(GLuint name, bool usesPatches, int32_t patchVertices, uint32_t clipMask)
{
    if (api == nullptr)
        return;
    if (program != name)
    {
        api->SetProgram(name, usesPatches);
        program = name;
    }
    if (usesPatches && (GetGraphicsCaps().shaderCaps & kShaderCapsTessellation) != 0)
        api->SetPatchVertices(patchVertices);
    api->SetClipDistances(clipMask);
    matricesDirty = true;
}

void DeviceStateGLES::ForgetTexture(GLuint name)
{
    const int32_t units = TextureUnitCountOfCaps();
    for (int32_t unit = 0; unit < units; ++unit)
    {
        if (textureUnits[unit].name == name)
            textureUnits[unit] = TextureUnitStateGLES();
    }
}

void DeviceStateGLES::Invalidate()
{
    for (TextureUnitStateGLES& unit : textureUnits)
        unit = TextureUnitStateGLES();
    textureUnitCount = 0;
    activeTextureUnit = -1;
    program = kNoObjectGLES;
    blendState = nullptr;
    depthState = nullptr;
    stencilState = nullptr;
    rasterState = nullptr;
    stencilReference = 0;
    ResetToDefaults();
}

void DeviceStateGLES::ResetToDefaults()
{
    if (api != nullptr)
        api->Reset(*this);
    program = 0;
    matricesDirty = true;
    if (device == nullptr)
        return;
    GfxBlendState blend;
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = GfxRenderTargetBlendState();
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kFuncDisabled;
    GfxStencilState stencil;
    GfxRasterState raster;
    raster.cullMode = kCullBack;
    defaultBlendState = device->CreateBlendState(blend);
    defaultDepthState = device->CreateDepthState(depth);
    defaultStencilState = device->CreateStencilState(stencil);
    defaultRasterState = device->CreateRasterState(raster);
    GfxBlendState noColor;
    for (GfxRenderTargetBlendState& target : noColor.renderTarget)
    {
        if (GetGraphicsCaps().gles.keepColorWritesForNoColorState)
        {
            target.sourceColor = target.sourceAlpha = 0;
            target.destinationColor = target.destinationAlpha = 1;
        }
        else
            target.renderTargetWriteMask = 0;
    }
    noColorWriteBlendState = device->CreateBlendState(noColor);
    // What the reset left GL with.
    blendState = defaultBlendState;
    depthState = defaultDepthState;
    stencilState = defaultStencilState;
    rasterState = defaultRasterState;
    stencilReference = 0;
}

void DeviceStateGLES::DeleteSamplers()
{
    if (api == nullptr)
        return;
    for (GLuint& sampler : samplers)
    {
        if (sampler != 0)
            api->DeleteSampler(sampler);
        sampler = 0;
    }
}

void BindTextureUnitGLES(DeviceStateGLES& state, GLuint name, GLenum target, int32_t unit, uint32_t samplerState)
{
    ApiGLES* api = state.api;
    // 1.
    if (unit < 0 || unit >= TextureUnitCountOfCaps() || api == nullptr)
    {
        ErrorString("OpenGL Error: Invalid texture unit!");
        return;
    }
    // 2.
    if (state.activeTextureUnit != unit)
    {
        api->ActivateTextureUnit(unit);
        state.activeTextureUnit = unit;
    }
    TextureUnitStateGLES& record = state.textureUnits[unit];
    // 3. Sampler objects serve only where compute exists.
    if (record.samplerState != samplerState && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
    {
        GLuint sampler = 0;
        if (samplerState < DeviceStateGLES::kSamplerCacheSize)
        {
            GLuint& cached = state.samplers[samplerState];
            if (cached == 0 || cached == kNoObjectGLES)
                cached = api->CreateSampler(GL_TEXTURE_2D, int32_t(samplerState & 3), int32_t((samplerState >> 2) & 3), int32_t((samplerState >> 4) & 3),
                                            int32_t((samplerState >> 6) & 3), 0, true);
            sampler = cached != kNoObjectGLES ? cached : 0;
        }
        api->BindSampler(unit, sampler);
        record.samplerState = samplerState;
    }
    // 4.
    if (unit + 1 > state.textureUnitCount)
        state.textureUnitCount = unit + 1;
    else if (record.name == name)
        return;
    // 5.
    api->BindTexture(name, target);
    record.name = name;
    record.target = target;
}
