#include "Runtime/Graphics/AsyncGPUReadback.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/LayeredTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"

namespace
{
// Sentinel of the requests that hold a device record.
struct ReadbackLiveList
{
    AsyncReadbackRequestData* head = nullptr;
    uint32_t count = 0;
};
ReadbackLiveList& ReadbackLive()
{
    static ReadbackLiveList list;
    return list;
}

uint32_t ReadbackMipSide(int32_t side, uint32_t mip)
{
    return mip >= 31 ? 1u : std::max(uint32_t(std::max(side, 0)) >> mip, 1u);
}

bool ReadbackTextureIsSRGB(const Texture& texture)
{
    if (texture.Is<RenderTexture>())
        return (static_cast<const RenderTexture&>(texture).GetCreationFlags() & kRTFlagSRGB) != 0;
    return texture.GetStoredColorSpace() == 1;
}
}

void AsyncReadbackRequestData::LinkLive()
{
    ReadbackLiveList& list = ReadbackLive();
    m_LivePrevious = nullptr;
    m_LiveNext = list.head;
    if (list.head != nullptr)
        list.head->m_LivePrevious = this;
    list.head = this;
    ++list.count;
}

void AsyncReadbackRequestData::UnlinkLive()
{
    ReadbackLiveList& list = ReadbackLive();
    if (m_LivePrevious != nullptr)
        m_LivePrevious->m_LiveNext = m_LiveNext;
    else if (list.head == this)
        list.head = m_LiveNext;
    else
        return; // not linked
    if (m_LiveNext != nullptr)
        m_LiveNext->m_LivePrevious = m_LivePrevious;
    m_LiveNext = m_LivePrevious = nullptr;
    --list.count;
}

uint32_t AsyncReadbackRequestData::GetLiveCount()
{
    return ReadbackLive().count;
}

void AsyncReadbackRequestData::Init(uint64_t capacity, bool temporaryLabel)
{
    Reset();
    m_Capacity = capacity;
    m_Params = AsyncReadbackParams();
    m_Label = temporaryLabel ? MemLabelIdentifier::TempJobAlloc : MemLabelIdentifier::Default;
    m_Destination = capacity <= kInlineCapacity ? static_cast<void*>(m_Inline) : KESTU_MALLOC_ALIGNED(m_Label, size_t(capacity), 16);
    // Without a device (an engine started without graphics) the request stays disposed.
    GfxDevice* device = GetGfxDevice();
    m_Record = device != nullptr ? device->CreateAsyncReadbackData() : nullptr;
    if (m_Record != nullptr)
        LinkLive();
}

void AsyncReadbackRequestData::Reset()
{
    if (m_Record != nullptr)
    {
        GfxDevice* device = GetGfxDevice();
        if (device != nullptr && m_Record->LoadStatus() == kStatusInProgress)
            device->UpdateAsyncReadbackData(m_Record, true);
        if (device != nullptr)
            device->DeleteAsyncReadbackData(m_Record);
        m_Record = nullptr;
        UnlinkLive();
    }
    if (m_Capacity > kInlineCapacity && m_Destination != nullptr)
        KESTU_FREE(m_Label, m_Destination);
    m_Destination = nullptr;
    m_Params = AsyncReadbackParams();
    m_LayerSize = 0;
    m_Capacity = 0;
}

int32_t AsyncReadbackRequestData::RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset)
{
    m_Params = AsyncReadbackParams();
    const uint32_t bytes = ValidateBufferReadbackArgs(buffer, size, offset);
    if (bytes == 0)
        return kStatusDisposed;
    if (m_Record == nullptr || GetGfxDevice() == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kStatusDisposed;
    }
    if (m_Capacity < bytes)
    {
        ErrorStringMsg("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", bytes, uint32_t(std::min<uint64_t>(m_Capacity, UINT32_MAX)));
        return kStatusDisposed;
    }
    AsyncReadbackParams params;
    params.source = buffer->GetComputeBufferID();
    params.destination = m_Destination;
    params.x = offset;
    params.width = bytes;
    params.height = params.depth = 1;
    const uint64_t bufferBytes = buffer->GetSize();
    if (!ValidateReadbackRegion(params, int32_t(std::min<uint64_t>(bufferBytes, INT32_MAX)), 1, 1, 1))
        return kStatusDisposed;
    m_Params = params;
    m_LayerSize = bytes;
    GetGfxDevice()->RequestAsyncReadbackData(m_Record, &m_Params);
    return m_Record->LoadStatus();
}

int32_t AsyncReadbackRequestData::RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, TextureFormat format)
{
    m_Params = AsyncReadbackParams();
    const uint32_t bytes = ValidateTextureReadbackArgs(texture, mip, x, width, y, height, z, depth, format);
    if (bytes == 0)
        return kStatusDisposed;
    if (m_Record == nullptr || GetGfxDevice() == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kStatusDisposed;
    }
    const int32_t dimension = texture->GetDimension();
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorStringMsg("AsyncGPUReadback - Invalid texture dimension: %d", dimension);
        return kStatusDisposed;
    }
    if (m_Capacity < bytes)
    {
        ErrorStringMsg("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", bytes, uint32_t(std::min<uint64_t>(m_Capacity, UINT32_MAX)));
        return kStatusDisposed;
    }
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace && ReadbackTextureIsSRGB(*texture);
    AsyncReadbackParams params;
    params.source = texture->GetTextureID();
    params.destination = m_Destination;
    params.graphicsFormat = GetGraphicsFormat(format, sRGB);
    params.resourceKind = uint32_t(dimension - 1);
    params.x = uint32_t(x);
    params.y = uint32_t(y);
    params.z = uint32_t(z);
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    params.depth = uint32_t(depth);
    params.mip = uint32_t(mip);
    if (!ValidateReadbackRegion(params, texture->GetGLWidth(), texture->GetGLHeight(), texture->GetDepthOrSliceCount(), texture->GetMipmapCount()))
        return kStatusDisposed;
    m_LayerSize = depth != 0 ? bytes / uint32_t(depth) : 0;
    m_Params = params;
    GetGfxDevice()->RequestAsyncReadbackData(m_Record, &m_Params);
    return m_Record->LoadStatus();
}

int32_t AsyncReadbackRequestData::Update(bool wait)
{
    GfxDevice* device = GetGfxDevice();
    if (m_Record == nullptr || device == nullptr)
        return kStatusDisposed;
    device->UpdateAsyncReadbackData(m_Record, wait);
    return m_Record->LoadStatus();
}

int32_t AsyncReadbackRequestData::GetStatus() const
{
    return m_Record != nullptr ? m_Record->LoadStatus() : kStatusDisposed;
}

uint32_t ValidateBufferReadbackArgs(GfxBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        ErrorString("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (buffer->GetComputeBufferID() == 0)
    {
        ErrorString("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t bufferBytes = buffer->GetSize();
    if (size == 0 || uint64_t(size) + offset > bufferBytes)
    {
        ErrorStringMsg("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset, size, uint32_t(std::min<uint64_t>(bufferBytes, UINT32_MAX)));
        return 0;
    }
    return size;
}

uint32_t ValidateTextureReadbackArgs(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, TextureFormat format)
{
    if (texture == nullptr)
    {
        ErrorString("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (texture->GetTextureID() == 0)
    {
        ErrorString("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    if (IsCompressedTextureFormat(GetReadbackTextureFormat(texture)))
    {
        ErrorString("AsyncGPUReadback - Compressed texture format is not supported");
        return 0;
    }
    // Negative values from scripts read as the unsigned values the messages print.
    const uint32_t mipIndex = uint32_t(mip);
    if (mipIndex >= uint32_t(std::max(texture->GetMipmapCount(), 0)))
    {
        ErrorStringMsg("AsyncGPUReadback - Invalid mipIndex: %u", mipIndex);
        return 0;
    }
    if (width == 0 || height == 0 || depth == 0)
    {
        ErrorString("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    const uint32_t sourceWidth = ReadbackMipSide(texture->GetGLWidth(), mipIndex);
    const uint32_t sourceHeight = ReadbackMipSide(texture->GetGLHeight(), mipIndex);
    const uint32_t sourceDepth = texture->GetDimension() == kTexDim3D ? ReadbackMipSide(texture->GetDepthOrSliceCount(), mipIndex) : uint32_t(std::max(texture->GetDepthOrSliceCount(), 1));
    // In 64 bits: an offset plus a size never wraps past the source.
    if (uint64_t(uint32_t(x)) + uint32_t(width) > sourceWidth || uint64_t(uint32_t(y)) + uint32_t(height) > sourceHeight || uint64_t(uint32_t(z)) + uint32_t(depth) > sourceDepth)
    {
        ErrorStringMsg("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src dim:(%u,%u,%u)", uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(width),
                       uint32_t(height), uint32_t(depth), sourceWidth, sourceHeight, sourceDepth);
        return 0;
    }
    const uint64_t bytes = ComputeTextureSize(width, height, format) * uint64_t(uint32_t(depth));
    // A destination format without a size, or a result past 32 bits, cannot be read into.
    if (bytes == 0)
    {
        ErrorStringMsg("AsyncGPUReadback - Unsupported destination format: %d", int32_t(format));
        return 0;
    }
    if (bytes > UINT32_MAX)
    {
        ErrorStringMsg("AsyncGPUReadback - Readback of %llu bytes is too large", static_cast<unsigned long long>(bytes));
        return 0;
    }
    return uint32_t(bytes);
}

bool ValidateReadbackRegion(const AsyncReadbackParams& params, int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    if (params.source == 0 || params.destination == nullptr)
        return false;
    if ((params.resourceKind == 0) != (params.graphicsFormat == 0))
        return false;
    if (IsCompressedGraphicsFormat(GraphicsFormat(params.graphicsFormat)))
        return false;
    if (params.mip >= uint32_t(std::max(mipCount, 0)))
        return false;
    const uint32_t sourceWidth = ReadbackMipSide(width, params.mip);
    const uint32_t sourceHeight = ReadbackMipSide(height, params.mip);
    const bool volume = params.resourceKind == uint32_t(kTexDim3D - 1);
    const uint32_t sourceDepth = volume ? ReadbackMipSide(depth, params.mip) : uint32_t(std::max(depth, 0));
    return uint64_t(params.x) + params.width <= sourceWidth && uint64_t(params.y) + params.height <= sourceHeight && uint64_t(params.z) + params.depth <= sourceDepth;
}

TextureFormat GetReadbackTextureFormat(const Texture* texture)
{
    if (texture == nullptr)
        return kTexFormatNone;
    if (texture->Is<RenderTexture>())
    {
        const RenderTexture& target = static_cast<const RenderTexture&>(*texture);
        const bool sRGB = GetActiveColorSpace() == kLinearColorSpace && (target.GetCreationFlags() & kRTFlagSRGB) != 0;
        return GetTextureFormatFromGraphicsFormat(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(target.GetResolvedColorFormat()), sRGB));
    }
    if (texture->Is<Texture2D>())
        return static_cast<const Texture2D&>(*texture).GetTextureFormat();
    if (texture->Is<Texture3D>() || texture->Is<Texture2DArray>() || texture->Is<CubemapArray>())
        return static_cast<const LayeredTexture&>(*texture).GetTextureFormat();
    return kTexFormatNone;
}
