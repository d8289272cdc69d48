#include "Runtime/GfxDevice/GraphicsHelper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientShaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
ReloadAllTexturesFunction s_ReloadAllTextures = nullptr;
ReleaseAllRenderTexturesFunction s_ReleaseAllRenderTextures = nullptr;

// Every bit of the value is in the mask.
bool MaskContains(uint32_t mask, uint32_t value)
{
    return (mask & value) == value;
}

// The size of a mip level (at least 1); a skip past 31 levels gives 1.
int32_t MipSizeAt(int32_t size, int32_t mip)
{
    return mip >= 31 ? 1 : std::max(size >> mip, 1);
}
} // namespace

GraphicsFormat ChooseSupportedDepthFormat(int32_t depthKind)
{
    static const GraphicsFormat kCandidates[3][3] = {
        {kFormatNone, kFormatNone, kFormatNone},
        {kFormatD16_UNorm, kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt},
        {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt, kFormatD32_SFloat_S8_UInt},
    };
    const GraphicsFormat* candidates = kCandidates[depthKind >= 0 && depthKind < 3 ? depthKind : 0];
    const GraphicsCaps& caps = GetGraphicsCaps();
    for (int i = 0; i < 2; ++i)
        if (caps.IsFormatSupported(candidates[i], kFormatUsageRender, 0))
            return candidates[i];
    return candidates[2];
}

int32_t GetShaderLevelFromRequirements(uint32_t mask)
{
    static const int32_t kShaderLevels[] = {20, 25, 30, 35, 40, 45, 46, 50};
    int32_t index = MaskContains(mask, 0x21) ? 1 : (mask & 1) != 0 ? 0 : -1;
    if (MaskContains(mask, 0xE3))
        index = 2;
    if (MaskContains(mask, 0xFEB))
        index = 3;
    if (MaskContains(mask, 0x1FEB))
        index = 4;
    if (MaskContains(mask, 0x13DFEB))
        index = 7;
    if (MaskContains(mask, 0x10CFEB) && index < 4)
        index = 5;
    if (index <= 6 && MaskContains(mask, 0x131FEB))
        index = 6;
    if (index <= 6)
    {
        if (MaskContains(mask, 0x24000))
            index = 7;
        else
        {
            if (index < 2 && (mask & 0x8) != 0)
                index = 2;
            if ((mask & 0xC00) != 0 && index < 3)
                index = 3;
            if (index < 4 && (mask & 0x1000) != 0)
                index = 4;
            if (index < 5 && (mask & 0x104000) != 0)
                index = 5;
            if (index < 6 && (mask & 0x20000) != 0)
                index = 6;
            if (index <= 6 && (mask & 0x40000) != 0)
                index = 7;
        }
    }
    // A mask without a base level has no entry; the lowest level keeps the caller in bounds.
    AssertMsg(index >= 0, "GetShaderLevelFromRequirements: the mask has no base level");
    return kShaderLevels[std::max(index, 0)];
}

RectInt FitRectPreservingAspect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    if (sourceWidth == 0 || sourceHeight == 0)
        return RectInt();
    const int64_t a = sourceWidth, b = sourceHeight, c = targetWidth, d = targetHeight;
    const int32_t width = int32_t(a * d < b * c ? a * d / b : c);
    const int32_t height = int32_t(a * d < b * c ? d : b * c / a);
    return RectInt((targetWidth - width) / 2, (targetHeight - height) / 2, width, height);
}

int32_t CalculateMipSkipForLimit(int32_t mipLimit, int32_t mipCount, int32_t width, int32_t height, bool flag)
{
    int32_t skip = std::max(mipLimit, 0);
    while (skip > 0 && MipSizeAt(width, skip) <= 7 && MipSizeAt(height, skip) <= 7)
        --skip;
    const int32_t sizedAt = skip;
    if (flag && skip > 0)
        --skip;
    const int32_t lastMip = std::max(mipCount, 1) - 1;
    skip = std::min(skip, lastMip);
    int64_t w = MipSizeAt(width, sizedAt);
    int64_t h = MipSizeAt(height, sizedAt);
    const int64_t maximum = GetGraphicsCaps().maxTextureSize;
    while (skip < lastMip && (w > maximum || h > maximum))
    {
        ++skip;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    return skip;
}

bool CalculateTextureSizeForMipLimit(int32_t mipLimit, TextureFormat format, int32_t mipCount, uint64_t& skippedBytes, int32_t& width, int32_t& height, int32_t& mipsSkipped, bool flag)
{
    const int32_t skip = CalculateMipSkipForLimit(mipLimit, mipCount, width, height, flag);
    mipsSkipped = skip;
    for (int32_t mip = 0; mip < skip; ++mip)
    {
        skippedBytes += ComputeTextureSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    const int64_t maximum = GetGraphicsCaps().maxTextureSize;
    return width <= maximum && height <= maximum;
}

TextureFormat GetUncompressedFormatForDecompression(TextureFormat format)
{
    if (format == kTexFormatBC6H && GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kFormatUsageSample, 0))
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}

void SetGraphicsResourceReloadFunctions(ReloadAllTexturesFunction reloadAllTextures, ReleaseAllRenderTexturesFunction releaseAllRenderTextures)
{
    s_ReloadAllTextures = reloadAllTextures;
    s_ReleaseAllRenderTextures = releaseAllRenderTextures;
}

void ReloadGraphicsResources(uint32_t flags)
{
    if ((flags & kReloadTextures) != 0 && s_ReloadAllTextures != nullptr)
        s_ReloadAllTextures(true, true, false);
    if ((flags & kReloadShaders) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kReleaseRenderTextures) != 0 && s_ReleaseAllRenderTextures != nullptr)
        s_ReleaseAllRenderTextures();
}

void SetShaders(GfxDevice& device, const GfxPassPrograms* programs, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    GfxThreadableDevice* threadable = device.IsThreadedClient() ? nullptr : dynamic_cast<GfxThreadableDevice*>(&device);
    if (threadable == nullptr)
    {
        device.SetShadersMainThread(programs, local, global);
        return;
    }
    GfxShadersPayload payload;
    for (int stage = 0; stage < kShaderTypeCount && programs != nullptr; ++stage)
    {
        const GfxStageProgram* value = programs->stages[stage];
        if (value == nullptr || value->program == nullptr)
            continue;
        payload.programs[stage] = value->program;
        payload.parameters[stage] = value->parameters;
    }
    dynamic_array<uint8_t> block(MemLabelIdentifier::TempAlloc);
    const uint8_t* values[kShaderTypeCount];
    PrepareStageProgramValues(payload, local, global, block, values);
    threadable->SetShadersThreadable(payload.programs, payload.parameters, values);
}

void DrawBuffersWithIndexBuffer(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    const uint32_t stride = indexBuffer != nullptr ? indexBuffer->GetDesc().stride : 2;
    device.DrawBuffers(indexBuffer, stride, streams, streamCount, ranges, rangeCount, declaration);
}

namespace
{
ClearWithQuadFunction s_ClearWithQuad = nullptr;
} // namespace

void SetClearWithQuadFunction(ClearWithQuadFunction function)
{
    s_ClearWithQuad = function;
}

void GraphicsHelper::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int32_t mip = device->GetActiveRenderTargetSetup().mipLevel;
    const int32_t width = std::max(device->GetActiveRenderTargetWidth() >> mip, 1);
    const int32_t height = std::max(device->GetActiveRenderTargetHeight() >> mip, 1);
    const RectInt viewport = device->GetViewport();
    // Wide sums: a viewport from a command buffer may hold any values.
    const bool coversTarget = viewport.x <= 0 && viewport.y <= 0 && int64_t(viewport.x) + viewport.width >= width && int64_t(viewport.y) + viewport.height >= height;
    // Both eyes in one call clear through the device only with multiview; some devices always
    // clear with a quad.
    const bool deviceClear = (device->GetSinglePassStereo() == 0 || device->GetSinglePassStereo() == 3) && !GetGraphicsCaps().usesGenericClearQuad;
    if (!deviceClear)
    {
        const float black[4] = {0, 0, 0, 0};
        if (s_ClearWithQuad != nullptr)
            s_ClearWithQuad(*device, clearFlags, color != nullptr ? color : black);
        return;
    }
    if (coversTarget || device->GetActiveRenderTargetWidth() <= 0)
    {
        device->Clear(clearFlags, color, depth, stencil);
        return;
    }
    const bool scissorWasEnabled = device->IsScissorEnabled();
    const RectInt previousScissor = device->GetScissorRect();
    device->SetScissorRect(viewport);
    device->Clear(clearFlags, color, depth, stencil);
    if (scissorWasEnabled)
        device->SetScissorRect(previousScissor);
    else
        device->DisableScissor();
}

bool GraphicsHelper::DrawQuad(GfxDevice& device, bool flip, float x, float y, float width, float height)
{
    DynamicVBO* vbo = GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    if (vbo == nullptr || !vbo->GetChunk(20, 4, 0, kPrimitiveQuads, chunk) || chunk.vertices == nullptr)
        return false;
    const float lower = flip ? y + height : y;
    const float upper = flip ? y : y + height;
    const float vertices[4][5] = {
        {0.0f, 0.0f, 0.1f, x, lower},
        {0.0f, 1.0f, 0.1f, x, upper},
        {1.0f, 1.0f, 0.1f, x + width, upper},
        {1.0f, 0.0f, 0.1f, x + width, lower},
    };
    std::memcpy(chunk.vertices, vertices, sizeof(vertices));
    vbo->ReleaseChunk(4, 0);
    return true;
}

void GraphicsHelper::DrawQuadBuffers(GfxDevice& device, uint32_t channelMask)
{
    DynamicVBO* vbo = GetDynamicVBO(device);
    if (vbo == nullptr)
        return;
    // The layout DrawQuad writes: position (3 floats), then the first texture coordinate (2).
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    if ((channelMask & (1u << kShaderChannelVertex)) != 0)
        layout.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    if ((channelMask & (1u << kShaderChannelTexCoord0)) != 0)
        layout.channels[kShaderChannelTexCoord0] = VertexChannelInfo{0, 12, kVertexFormatFloat, 2};
    vbo->DrawChunk(GetVertexDeclarationCached(device, layout, 0));
}
