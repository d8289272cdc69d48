#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include <algorithm>
#include <cstring>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/FormatString.h"

IMPLEMENT_REGISTER_CLASS(Texture2D, 28, .initialize = &Texture2D::InitializeClass, .cleanup = &Texture2D::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

namespace
{
namespace texture2d
{
constexpr uint8_t kNewDataFill = 0xCD;
// Crunched data of one image is never larger than this.
constexpr uint64_t kMostCrunchedImageBytes = 64ull << 20;

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (uint32_t(value) & (uint32_t(value) - 1)) == 0;
}

int32_t NextPowerOfTwo(int32_t value)
{
    if (value <= 1)
        return value < 0 ? 0 : value;
    uint32_t v = uint32_t(value) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int32_t(v + 1);
}

// log2 rounded up; 0 for 1 and below.
int32_t CeilLog2(int32_t value)
{
    int32_t log = 0;
    while (log < 31 && (int64_t(1) << log) < value)
        ++log;
    return log;
}

bool IsCrunchFormat(TextureFormat format)
{
    return format == kTexFormatDXT1_Crunch || format == kTexFormatDXT5_Crunch || format == kTexFormatETC_RGB_Crunch || format == kTexFormatETC2_RGBA_Crunch;
}

// The float, half, YUY2 and shared-exponent formats are made only where the device samples them.
bool NeedsSampleSupport(TextureFormat format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGB9E5Float;
}

TextureFormat CrunchFormatOf(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1: return kTexFormatDXT1_Crunch;
        case kTexFormatDXT5: return kTexFormatDXT5_Crunch;
        case kTexFormatETC_RGB: return kTexFormatETC_RGB_Crunch;
        case kTexFormatETC2_RGBA: return kTexFormatETC2_RGBA_Crunch;
        default: return format;
    }
}

// The image size of one image of the layout; 0 for crunched data (its size varies).
uint64_t LayoutImageSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    return mipCount > 1 ? CalculateImageSizeWithMips(width, height, format, mipCount) : ComputeTextureSize(width, height, format);
}

bool IsOpenGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLES30;
}

// The block's copy into the destination (ExtractImage's body).
bool ExtractImageFrom(const SharedTextureData& data, const ImageReference& destination, ImageBlitMode mode, bool pickNearestMip, int32_t image)
{
    int32_t mip = 0;
    if (pickNearestMip)
        mip = std::min(ComputeMipLevelOffset(data.GetWidth(), data.GetHeight(), destination.GetWidth(), destination.GetHeight()), data.GetMipCount() - 1);
    // A compressed mip is decoded to RGBA32 first.
    const bool compressed = IsCompressedTextureFormat(data.GetFormat());
    const int32_t width = data.GetMipWidth(mip);
    const int32_t height = data.GetMipHeight(mip);
    Image decoded(compressed ? width : 0, compressed ? height : 0, kTexFormatRGBA32);
    ImageReference source;
    if (compressed)
    {
        const uint8_t* blocks = data.GetImageData(image, mip);
        if (blocks == nullptr || decoded.GetImageData() == nullptr ||
            !DecompressTextureImage(data.GetFormat(), kTexFormatRGBA32, width, height, blocks, ComputeTextureSize(width, height, data.GetFormat()), width, height,
                decoded.GetImageData(), false))
        {
            ErrorString("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
            return false;
        }
        source = decoded;
    }
    else
        source = data.GetImageReference(image, mip);
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return false;
    BlitImage(destination, source, mode);
    if (mode == kImageBlitCopy)
        PadImageEdges(destination, std::min(source.GetWidth(), destination.GetWidth()), std::min(source.GetHeight(), destination.GetHeight()));
    return true;
}
} // namespace texture2d
} // namespace
using namespace texture2d;

// ---------------------------------------------------------------------------------------------
// SharedTextureData

SharedTextureData* SharedTextureData::Create(MemLabelId label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, int32_t imageCount,
    int32_t mipCount, bool allocateBytes, bool fill)
{
    SharedTextureData* data = KESTU_NEW(SharedTextureData, label, label);
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_ImageSize = imageSize;
    data->m_ImageCount = imageCount;
    data->m_MipCount = mipCount;
    if (!allocateBytes)
        return data;
    const uint64_t size = imageSize * uint64_t(std::max(imageCount, 0)) + uint64_t(GetBytesPerPixel(format));
    uint8_t* bytes = size > 0 && size <= uint64_t(SIZE_MAX)
                         ? static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(size), kDefaultMemoryAlignment, label, AllocateOptionMayFail, __FILE__, __LINE__))
                         : nullptr;
    if (bytes == nullptr && size > 0)
    {
        ErrorStringMsg("Could not allocate %llu bytes of texture data (%dx%d, format %d, %d images)", static_cast<unsigned long long>(size), int(width),
            int(height), int(format), int(imageCount));
        KESTU_DELETE(data, label);
        return nullptr;
    }
    if (fill && bytes != nullptr)
        memset(bytes, kNewDataFill, size_t(size));
    if (bytes != nullptr)
        data->bytes.assign_external(bytes, bytes + size);
    return data;
}

SharedTextureData* SharedTextureData::Clone() const
{
    SharedTextureData* copy = Create(MemLabelIdentifier::Texture, m_Width, m_Height, m_Format, m_ImageSize, m_ImageCount, m_MipCount, HasBytes(), false);
    if (copy != nullptr && HasBytes())
        memcpy(copy->bytes.data(), bytes.data(), std::min(copy->bytes.size(), bytes.size()));
    return copy;
}

SharedTextureData::~SharedTextureData()
{
    // The array only views the bytes: they were allocated here.
    if (!bytes.empty())
        FreeMemory(bytes.data(), GetMemoryLabel());
    bytes.free_storage();
}

int32_t SharedTextureData::GetMipWidth(int32_t mip) const
{
    return std::max(mip < 31 ? m_Width >> mip : 0, 1);
}

int32_t SharedTextureData::GetMipHeight(int32_t mip) const
{
    return std::max(mip < 31 ? m_Height >> mip : 0, 1);
}

uint8_t* SharedTextureData::GetImageData(int32_t image, int32_t mip) const
{
    if (bytes.empty() || image < 0 || image >= m_ImageCount || mip < 0 || mip >= m_MipCount)
        return nullptr;
    const uint64_t offset = uint64_t(image) * m_ImageSize + CalculateImageSizeWithMips(m_Width, m_Height, m_Format, mip);
    if (offset >= bytes.size())
        return nullptr;
    return const_cast<uint8_t*>(bytes.data()) + offset;
}

ImageReference SharedTextureData::GetImageReference(int32_t image, int32_t mip) const
{
    uint8_t* pixels = GetImageData(image, mip);
    if (pixels == nullptr || IsCompressedTextureFormat(m_Format))
        return ImageReference();
    const int32_t width = GetMipWidth(mip);
    return ImageReference(width, GetMipHeight(mip), GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, pixels);
}

bool SharedTextureData::HasSameLayout(const SharedTextureData& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format && m_ImageSize == other.m_ImageSize &&
           m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

// ---------------------------------------------------------------------------------------------
// Sizes

int32_t ComputeMipLevelOffset(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    return std::max({0, CeilLog2(sourceWidth) - CeilLog2(targetWidth), CeilLog2(sourceHeight) - CeilLog2(targetHeight)});
}

int32_t ComputeTextureGPUSize(int32_t size, bool hasMips, TextureFormat format)
{
    if (size <= 0)
        return 0;
    const int32_t block = std::max(GetTextureFormatBlockSize(format), 1);
    size = int32_t((int64_t(size) + block - 1) / block * block);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.compressedTexturesNeedPowerOfTwo)
        size = NextPowerOfTwo(size);
    const bool keep = hasMips ? caps.npotSupport == 2 : caps.npotSupport >= 1;
    return keep ? size : NextPowerOfTwo(size);
}

// ---------------------------------------------------------------------------------------------
// Texture2D

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_TextureDimension(kTexDimNone)
    , m_Width(0)
    , m_Height(0)
    , m_TextureFormat(-1)
    , m_CompleteImageSize(0)
    , m_ImageCount(0)
    , m_GLWidth(0)
    , m_GLHeight(0)
    , m_TextureFlags(0)
    , m_StateBits(kStatePowerOfTwo)
    , m_IsReadable(true)
    , m_StreamingMipmaps(false)
    , m_StreamingMipmapsPriority(0)
    , m_MadeUnreadable(false)
    , m_PaddedTexID(::CreateTextureID())
    , m_StreamingIndex(-1)
    , m_MipsToDropAtUpload(0)
{
}

Texture2D::~Texture2D()
{
    ReleaseImageData();
    // A texture destroyed without its clean-up still leaves nothing on the device.
    if (IsUploaded() || HasPaddedTexture() || (m_TextureFlags & kNoCPUData) != 0)
        DeleteGfxTextures();
    if (m_PaddedTexID != 0)
    {
        EraseTextureIDFromMap(m_PaddedTexID);
        ::FreeTextureID(m_PaddedTexID);
        m_PaddedTexID = 0;
    }
}

namespace
{
const Renderer::TextureStreamingHooks kTexture2DRendererStreamingHooks = {
    [](Renderer& renderer) { GetTextureStreamingManager().AddRenderer(renderer); },
    [](Renderer& renderer) { GetTextureStreamingManager().RemoveRenderer(renderer); },
};

void RemoveTexture2DFromStreaming(Texture2D& texture)
{
    if (texture.GetStreamingIndex() != -1)
        GetTextureStreamingManager().RemoveTexture(texture);
}
} // namespace

void Texture2D::InitializeClass()
{
    GetTextureStreamingManager();
    Renderer::SetTextureStreamingHooks(&kTexture2DRendererStreamingHooks);
}

void Texture2D::CleanupClass()
{
    Renderer::SetTextureStreamingHooks(nullptr);
    GetTextureStreamingManager().WaitForJob();
}

void Texture2D::CleanupBeforeDestroy()
{
    RemoveTexture2DFromStreaming(*this);
    // Device textures an upload still writes go after it. The devices give an ID back with its
    // device texture as well; the pool queues an ID once however often it is given back, so
    // that it is never handed to two textures.
    if (!IsAsyncUploadDone() && IsUploaded())
    {
        QueueTextureDeletionAfterUpload(m_TexID, HasPaddedTexture() ? m_PaddedTexID : 0, GetAsyncUploadFence());
        SetUploaded(false);
        m_StateBits &= uint8_t(~kStatePaddedTexture);
    }
    else
        DeleteGfxTextures();
    GiveBackTextureID(m_PaddedTexID);
    Texture::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    RemoveTexture2DFromStreaming(*this);
    Texture::Reset();
    m_TextureSettings.Reset();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

void Texture2D::PostLoadThreaded()
{
    const int32_t mipCount = GetMipmapCount();
    const int32_t limit = GetMasterTextureLimit();
    if (m_StreamingMipmaps && GetTextureStreamingManager().IsActive())
    {
        const int32_t loaded = GetTextureStreamingManager().GetLoadedMip(m_StreamingIndex);
        const int32_t cap = GetTextureStreamingManager().GetMaxLevelReduction();
        m_MipsToDropAtUpload = std::clamp(loaded >= 0 ? loaded : mipCount - 1, 0, cap);
    }
    else
        m_MipsToDropAtUpload = std::max(0, std::min(limit, mipCount - 1));
    if (!GetStreamData().path.empty())
        StartAsyncUpload(m_MipsToDropAtUpload, true);
}

bool Texture2D::FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop)
{
    const TextureFormat format = GetDataFormat();
    if (GetDimension() != kTexDim2D)
        return false;
    int32_t width = m_Width;
    int32_t height = m_Height;
    int32_t mipCount = GetMipmapCount();
    uint64_t offset = GetStreamData().offset;
    uint64_t size = GetStreamData().size;
    // A readable texture without CPU pixels gets them from the read: the whole chain, whatever
    // the mip limit (the device still honours the limit at the upload).
    const bool wantsCPUImage = m_IsReadable && m_LightmapFormat != 6 && (m_TexData == nullptr || !m_TexData->HasBytes());
    if (wantsCPUImage)
        mipsToDrop = 0;
    const bool crunched = IsCrunched();
    if (crunched)
        return FillCrunchedUploadRequest(request, mipsToDrop, wantsCPUImage);
    if (mipsToDrop > 0)
    {
        uint64_t skipped = 0;
        int32_t mipsSkipped = 0;
        CalculateTextureSizeForMipLimit(mipsToDrop, format, mipCount, skipped, width, height, mipsSkipped, false);
        offset += skipped;
        size = skipped <= size ? size - skipped : 0;
        mipCount -= mipsSkipped;
        mipsToDrop = mipsSkipped;
    }
    const int32_t block = GetTextureFormatBlockSize(format);
    if (width % block != 0 || height % block != 0 || ((m_StateBits & kStatePowerOfTwo) == 0 && !IsNPOTUsable()))
        return false;
    if (ComputeTextureGPUSize(width, HasMipMap(), format) != width || ComputeTextureGPUSize(height, HasMipMap(), format) != height)
        return false;
    if (offset > UINT32_MAX || size > UINT32_MAX)
        return false;
    request.format = format;
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(offset);
    request.fileSize = uint32_t(size);
    request.width = width;
    request.height = height;
    request.mipsDropped = mipsToDrop;
    request.imageSize = CalculateImageSizeWithMips(width, height, format, HasMipMap() ? mipCount : 1);
    request.imageCount = m_ImageCount;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    if (wantsCPUImage && !RequestCPUImage(request, mipCount))
        return false;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    request.SetMipCount(mipCount);
    SetUploaded(true);
    return true;
}

bool Texture2D::FillCrunchedUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop, bool wantsCPUImage)
{
    // The container is read whole: the decrunch job leaves the dropped mips out as it unpacks.
    // Readable crunched textures keep their CPU copy from the stored data instead.
    const uint64_t size = GetStreamData().size;
    const int32_t images = std::max(m_ImageCount, 1);
    if (wantsCPUImage || GetStreamData().offset > UINT32_MAX || size > UINT32_MAX || size == 0 || size % uint64_t(images) != 0 ||
        size > uint64_t(kMaxCrunchedImageBytes) * uint64_t(images))
        return false;
    const TextureFormat base = GetCrunchBaseFormat(GetDataFormat());
    const int32_t block = GetTextureFormatBlockSize(base);
    if (m_Width % block != 0 || m_Height % block != 0 || ((m_StateBits & kStatePowerOfTwo) == 0 && !IsNPOTUsable()))
        return false;
    request.format = GetDataFormat();
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(GetStreamData().offset);
    request.fileSize = uint32_t(size);
    request.width = m_Width;
    request.height = m_Height;
    request.mipsDropped = std::max(mipsToDrop, 0);
    request.imageSize = size / uint64_t(images);
    request.imageCount = images;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    request.SetMipCount(GetMipmapCount());
    SetUploaded(true);
    return true;
}

bool Texture2D::RequestCPUImage(AsyncTextureLoadRequest& request, int32_t mipCount)
{
    // The scaled set (what the device gets) and the padded set (the texture's new CPU block) both
    // take the data's own size here: sizes the device would resample do not reach this point.
    const TextureFormat format = request.format;
    const int32_t mips = HasMipMap() ? mipCount : 1;
    SharedTextureData* block =
        SharedTextureData::Create(MemLabelIdentifier::Texture, request.width, request.height, format, request.imageSize, request.imageCount, mips, true, false);
    if (block == nullptr)
        return false;
    const auto describe = [&](AsyncTextureImageDescription& description, TextureFormat imageFormat) {
        description.width = request.width;
        description.height = request.height;
        description.format = imageFormat;
        description.imageCount = request.imageCount;
        description.mipCount = mipCount;
        description.imageSize = CalculateImageSizeWithMips(request.width, request.height, imageFormat, mips);
    };
    describe(request.scaledImage, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    describe(request.paddedImage, format);
    if (block->GetDataSize() < request.paddedImage.imageSize * uint64_t(std::max(request.imageCount, 0)))
    {
        block->Release();
        return false;
    }
    request.flags |= AsyncTextureLoadRequest::kNeedsConversion;
    block->AddRef();
    request.cpuImage = block;
    ReleaseImageData();
    m_TexData = block;
    return true;
}

void Texture2D::PostLoad(int32_t mode)
{
    Texture::PostLoad(mode);
    if ((mode & 32) != 0)
        return;
    if (!UploadFromStreamData() && m_TexData != nullptr)
        UploadTexture();
}

bool Texture2D::UploadFromStreamData()
{
    if (m_TextureFormat != -1)
        GetTextureStreamingManager().OnTextureChanged(*this);
    if (GetStreamData().path.empty())
        return false;
    if ((m_Width != m_GLWidth || m_Height != m_GLHeight) && m_LightmapFormat != 6)
        InsertTextureIDIntoMap(GetTextureID(), this);
    const bool uploaded = Texture::UploadFromStreamData();
    // A readable texture keeps the CPU block its read filled; a failed read leaves no pixels.
    if (!uploaded || !m_IsReadable)
        ReleaseImageData();
    return uploaded;
}

TextureFormat Texture2D::GetDataFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

TextureID Texture2D::GetTextureID() const
{
    return HasPaddedTexture() ? m_PaddedTexID : m_TexID;
}

Vector2f Texture2D::GetTexelSize() const
{
    if (HasPaddedTexture() && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Texture::GetTexelSize();
}

bool Texture2D::IsNPOTUsable() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.compressedTexturesNeedPowerOfTwo && IsCompressedTextureFormat(GetDataFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport >= 1;
}

bool Texture2D::HasReloadableData() const
{
    if (m_MadeUnreadable || (m_TextureFlags & kNoCPUData) != 0)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return HasPersistentData();
}

bool Texture2D::IsCrunched() const
{
    return IsCrunchFormat(GetDataFormat()) || (m_TextureFlags & kVariableSizeData) != 0;
}

void Texture2D::SetPowerOfTwoBit()
{
    if (IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height))
        m_StateBits |= kStatePowerOfTwo;
    else
        m_StateBits &= uint8_t(~kStatePowerOfTwo);
}

void Texture2D::ReleaseImageData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

void Texture2D::DeleteGfxTextures()
{
    if (!IsGfxDeviceCreated())
    {
        SetUploaded(false);
        m_StateBits &= uint8_t(~kStatePaddedTexture);
        return;
    }
    GfxDevice& device = *GetGfxDevice();
    if (!IsUploaded() && (m_TextureFlags & kNoCPUData) != 0)
        device.UnregisterNativeTexture(m_TexID);
    if (IsUploaded())
    {
        device.DeleteTexture(m_TexID);
        SetUploaded(false);
    }
    if (HasPaddedTexture())
    {
        device.DeleteTexture(m_PaddedTexID);
        m_StateBits &= uint8_t(~kStatePaddedTexture);
    }
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_MadeUnreadable && !forceUnloadAll)
        return;
    DeleteGfxTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    if (!ReloadFromDisk(m_TexData, m_IsReadable))
        UploadTexture();
}

bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount, intptr_t nativeTexture,
    int32_t nativeArgument)
{
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Invalid texture format (%d) for Texture2D", int(format));
        return false;
    }
    if (NeedsSampleSupport(format) && !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, false), kFormatUsageSample, 0))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "TextureFormat %d is not supported on this platform", int(format));
        return false;
    }
    const bool mips = (flags & kMipmapsRequested) != 0;
    const int32_t glWidth = ComputeTextureGPUSize(width, mips, format);
    const int32_t glHeight = ComputeTextureGPUSize(height, mips, format);
    const int32_t fullChain = CalculateMipMapCount3D(glWidth, glHeight, 1);
    if (mipCount == -1)
        mipCount = mips ? fullChain : 1;
    // More mips than the device size has give one.
    mipCount = mipCount >= 1 && mipCount <= fullChain ? mipCount : 1;

    uint64_t imageSize = 0;
    if (IsCrunchFormat(format) || (flags & kVariableSizeData) != 0)
    {
        flags |= kVariableSizeData;
        format = CrunchFormatOf(format);
    }
    else
        // The block holds every mip the texture keeps.
        imageSize = LayoutImageSize(width, height, format, mipCount);
    uint64_t total = 0;
    if (imageCount < 0 || __builtin_mul_overflow(imageSize, uint64_t(imageCount), &total) ||
        __builtin_add_overflow(total, uint64_t(GetBytesPerPixel(format)), &total))
        return false;

    SharedTextureData* data = nullptr;
    if ((flags & kNoCPUData) == 0 && nativeTexture == 0)
    {
        const MemLabelId label = GetMemoryLabel() == MemLabelIdentifier::TextureCache ? MemLabelIdentifier::TextureCache : MemLabelIdentifier::Texture;
        data = SharedTextureData::Create(label, width, height, format, imageSize, imageCount, mipCount, true, (flags & kDontFillNewData) == 0);
        if (data == nullptr)
            return false;
    }

    RemoveTexture2DFromStreaming(*this);
    if ((flags & kKeepDeviceTexture) != 0)
        ReleaseImageData();
    else
    {
        ReleaseImageData();
        DeleteGfxTextures();
    }
    if (nativeTexture != 0)
        flags |= kNoCPUData;
    m_TextureFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = imageSize <= uint64_t(INT32_MAX) ? int32_t(imageSize) : INT32_MAX;
    m_ImageCount = imageCount;
    m_GLWidth = glWidth;
    m_GLHeight = glHeight;
    SetMipCount(mipCount);
    m_TexData = data;
    SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    SetPowerOfTwoBit();
    // Registered after the old device texture went, so that it is not forgotten with it.
    if (nativeTexture != 0 && IsGfxDeviceCreated())
        GetGfxDevice()->RegisterNativeTexture(m_TexID, nativeTexture, TextureDimension(nativeArgument));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Texture2D::CheckStoredLayout(const StoredLayout& layout, basic_string& reason) const
{
    if (layout.width < 0 || layout.height < 0 || layout.width > kMaxSize || layout.height > kMaxSize)
    {
        reason = FormatString("size %dx%d is out of range", int(layout.width), int(layout.height));
        return false;
    }
    const bool empty = layout.width == 0 || layout.height == 0;
    if (empty)
    {
        if (layout.byteCount != 0)
        {
            reason = FormatString("%d bytes for an empty %dx%d image", int(layout.byteCount), int(layout.width), int(layout.height));
            return false;
        }
        return true;
    }
    if (!IsStoredDimensionValid(layout.dimension))
    {
        reason = FormatString("texture dimension %d", int(layout.dimension));
        return false;
    }
    if (!IsValidTextureFormat(layout.format))
    {
        reason = FormatString("format %d is not a Texture2D format", int(layout.format));
        return false;
    }
    if (layout.imageCount < 0)
    {
        reason = FormatString("image count %d", int(layout.imageCount));
        return false;
    }
    const int32_t chain = CalculateMipMapCount3D(ComputeTextureGPUSize(layout.width, true, layout.format), ComputeTextureGPUSize(layout.height, true, layout.format), 1);
    if (layout.mipCount < 1 || layout.mipCount > std::max(chain, 1))
    {
        reason = FormatString("mip count %d where at most %d fit", int(layout.mipCount), int(std::max(chain, 1)));
        return false;
    }
    if (IsCrunchFormat(layout.format))
    {
        if (layout.completeImageSize < 0 || uint64_t(layout.byteCount) > kMostCrunchedImageBytes * uint64_t(layout.imageCount) ||
            (layout.byteCount != 0 && uint64_t(layout.completeImageSize) * uint64_t(layout.imageCount) != uint64_t(layout.byteCount)))
        {
            reason = FormatString("%d bytes of crunched data for %d images of %d bytes", int(layout.byteCount), int(layout.imageCount), int(layout.completeImageSize));
            return false;
        }
        return true;
    }
    const uint64_t expected = LayoutImageSize(layout.width, layout.height, layout.format, layout.mipCount);
    if (uint64_t(std::max(layout.completeImageSize, 0)) != expected || layout.completeImageSize < 0)
    {
        reason = FormatString("image size %d where %d mips of %dx%d take %llu bytes", int(layout.completeImageSize), int(layout.mipCount), int(layout.width),
            int(layout.height), static_cast<unsigned long long>(expected));
        return false;
    }
    if (layout.byteCount != 0 && uint64_t(layout.byteCount) != expected * uint64_t(layout.imageCount))
    {
        reason = FormatString("%d bytes where %d images of %llu bytes are stored", int(layout.byteCount), int(layout.imageCount), static_cast<unsigned long long>(expected));
        return false;
    }
    return true;
}

bool Texture2D::IsStoredDimensionValid(int32_t dimension) const
{
    return dimension == kTexDimAny || dimension == kTexDim2D || (GetType() != TypeOf<Texture2D>() && dimension == GetDimension());
}

void Texture2D::ReportInvalidImageData(const basic_string& reason)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Texture '%s' has invalid image data (%s)", GetName(), reason.c_str());
}

void Texture2D::AdoptStoredLayout(const StoredLayout& layout, SharedTextureData* data)
{
    const bool empty = layout.width == 0 || layout.height == 0;
    if (data != nullptr && empty)
    {
        data->Release();
        data = nullptr;
    }
    ReleaseImageData();
    DeleteGfxTextures();
    m_Width = layout.width;
    m_Height = layout.height;
    m_TextureFormat = layout.format;
    m_CompleteImageSize = layout.completeImageSize;
    m_ImageCount = layout.imageCount;
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    if (IsCrunchFormat(layout.format))
        m_TextureFlags |= kVariableSizeData;
    else
        m_TextureFlags &= ~kVariableSizeData;
    const bool mips = layout.mipCount > 1;
    m_GLWidth = ComputeTextureGPUSize(layout.width, mips, layout.format);
    m_GLHeight = ComputeTextureGPUSize(layout.height, mips, layout.format);
    SetMipCount(std::max(layout.mipCount, 1));
    m_TexData = data;
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    SetPowerOfTwoBit();
}

// ---------------------------------------------------------------------------------------------
// The CPU block

void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = m_TexData->Clone();
    if (copy == nullptr)
        return;
    m_TexData->Release();
    m_TexData = copy;
}

bool Texture2D::GetWriteImageReference(ImageReference& image, int32_t imageIndex, int32_t mip)
{
    image = ImageReference();
    if (m_TexData == nullptr || !m_TexData->HasBytes() || IsCompressedTextureFormat(m_TexData->GetFormat()))
        return false;
    UnshareTextureData();
    // A block still shared could not be copied: it is not written.
    if (m_TexData->GetRefCount() != 1)
        return false;
    image = m_TexData->GetImageReference(imageIndex, mip);
    if (image.GetImageData() == nullptr)
        return false;
    IncrementUpdateCount();
    return true;
}

bool Texture2D::ShareImageData(SharedTextureData* data)
{
    if (data == nullptr || (m_TexData != nullptr && !m_TexData->HasSameLayout(*data)))
        return false;
    data->AddRef();
    const bool hadBlock = m_TexData != nullptr;
    ReleaseImageData();
    m_TexData = data;
    if (!hadBlock)
    {
        // A texture that never had pixels becomes a 2D texture with these, as InitTexture makes it.
        if (m_TextureDimension == kTexDimNone)
            m_TextureDimension = kTexDim2D;
        StoredLayout layout;
        layout.width = data->GetWidth();
        layout.height = data->GetHeight();
        layout.format = data->GetFormat();
        layout.completeImageSize = data->GetImageSize() <= uint64_t(INT32_MAX) ? int32_t(data->GetImageSize()) : INT32_MAX;
        layout.imageCount = data->GetImageCount();
        layout.mipCount = data->GetMipCount();
        m_TexData = nullptr;
        AdoptStoredLayout(layout, data);
    }
    return true;
}

bool Texture2D::ExtractImage(const ImageReference& destination, ImageBlitMode mode, bool pickNearestMip, int32_t imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ExtractImageFrom(*m_TexData, destination, mode, pickNearestMip, imageIndex);
}

void Texture2D::RebuildMipMap()
{
    if ((m_TextureFlags & kMipmapsRequested) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    UnshareTextureData();
    if (m_TexData->GetRefCount() != 1)
        return;
    IncrementUpdateCount();
    for (int32_t image = 0; image < m_TexData->GetImageCount(); ++image)
    {
        if (uint8_t* pixels = m_TexData->GetImageData(image, 0))
            CreateMipMap(pixels, m_TexData->GetWidth(), m_TexData->GetHeight(), 1, m_TexData->GetFormat(), m_TexData->GetMipCount());
    }
}

void Texture2D::RebuildMipMapAndUpload()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::UploadWithoutMipRebuild()
{
    UploadTexture();
}

// ---------------------------------------------------------------------------------------------
// Uploads

bool Texture2D::PrepareUploadImages(SharedTextureData*& mainImage, SharedTextureData*& paddedImage)
{
    SharedTextureData& data = *m_TexData;
    const TextureFormat format = data.GetFormat();
    const int32_t block = std::max(GetTextureFormatBlockSize(format), 1);
    mainImage = paddedImage = nullptr;
    if (m_Width % block == 0 && m_Height % block == 0 && ((m_StateBits & kStatePowerOfTwo) != 0 || IsNPOTUsable()))
    {
        data.AddRef();
        data.AddRef();
        mainImage = paddedImage = &data;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        return true;
    }

    const bool lightmapPadding = m_LightmapFormat == 6;
    const bool mips = HasMipMap();
    const int32_t width = ComputeTextureGPUSize(m_Width, mips, format);
    const int32_t height = ComputeTextureGPUSize(m_Height, mips, format);
    const int32_t mipCount = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int32_t images = data.GetImageCount();
    const MemLabelId label = MemLabelIdentifier::Texture;
    const uint64_t paddedSize = LayoutImageSize(width, height, format, mipCount);
    paddedImage = SharedTextureData::Create(label, width, height, format, paddedSize, images, mipCount, true, true);
    if (paddedImage == nullptr)
        return false;
    if (lightmapPadding)
    {
        // The padded copy is what the device samples; the block itself rides in the padded slot.
        mainImage = paddedImage;
        data.AddRef();
        paddedImage = &data;
    }
    else
    {
        const TextureFormat mainFormat = IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
        mainImage = SharedTextureData::Create(label, width, height, mainFormat, LayoutImageSize(width, height, mainFormat, mipCount), images, mipCount, true, true);
        if (mainImage == nullptr)
        {
            paddedImage->Release();
            paddedImage = nullptr;
            return false;
        }
    }
    SharedTextureData& padded = lightmapPadding ? *mainImage : *paddedImage;
    bool ok = true;
    const int32_t levels = std::min({GetMipmapCount(), mipCount, data.GetMipCount()});
    for (int32_t image = 0; image < images && ok; ++image)
    {
        for (int32_t mip = 0; mip < levels && ok; ++mip)
        {
            if (!lightmapPadding)
                ok = ExtractImageFrom(data, mainImage->GetImageReference(image, mip), kImageBlitBilinear, true, image);
            if (!ok)
                break;
            const int32_t targetWidth = padded.GetMipWidth(mip);
            const int32_t targetHeight = padded.GetMipHeight(mip);
            if (IsCompressedTextureFormat(format))
            {
                const int32_t source = std::min(ComputeMipLevelOffset(data.GetWidth(), data.GetHeight(), targetWidth, targetHeight), data.GetMipCount() - 1);
                CopyImageBlocksWithPitch(format, data.GetImageData(image, source), data.GetMipWidth(source), data.GetMipHeight(source), padded.GetImageData(image, mip),
                    targetWidth, targetHeight, true);
            }
            else
                ok = ExtractImageFrom(data, padded.GetImageReference(image, mip), kImageBlitCopy, true, image);
        }
    }
    if (!ok)
    {
        mainImage->Release();
        paddedImage->Release();
        mainImage = paddedImage = nullptr;
    }
    return ok;
}

bool Texture2D::UploadImage(SharedTextureData* image, TextureID textureID, int32_t mipCount, uint32_t uploadFlags, bool padded)
{
    TextureUploadInstruction instruction;
    instruction.textureID = textureID;
    instruction.data = image->GetData();
    instruction.dataSize = image->GetImageSize();
    instruction.width = image->GetWidth();
    instruction.height = image->GetHeight();
    instruction.mipCount = std::min(mipCount, image->GetMipCount());
    instruction.droppedMips = 0;
    instruction.format = image->GetFormat();
    instruction.forcedFallbackFormat = GetForcedFallbackFormat();
    instruction.uploadFlags = uploadFlags;
    instruction.lightmapFormat = m_LightmapFormat;
    instruction.colorSpace = GetActiveTextureColorSpace();
    instruction.masterTextureLimit = GetMasterTextureLimit();
    instruction.padded = padded;
    instruction.downscaleFallback = GetDownscaleFallback();
    return UploadTexture2DData(instruction);
}

void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr || !m_TexData->HasBytes())
    {
        if ((m_TextureFlags & kNoCPUData) != 0)
            DebugStringToFile("You are trying to upload data for texture created with external texture pointer", kLogModeScriptingWarning, __FILE__, __LINE__,
                GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0 || !IsGfxDeviceCreated())
        return;
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    SharedTextureData* mainImage = nullptr;
    SharedTextureData* paddedImage = nullptr;
    if (!PrepareUploadImages(mainImage, paddedImage))
        return;
    if (m_LightmapFormat == 6)
    {
        m_GLWidth = mainImage->GetWidth();
        m_GLHeight = mainImage->GetHeight();
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    GfxDevice& device = *GetGfxDevice();
    int32_t mipCount = GetMipmapCount();
    if (IsOpenGLRenderer(device.GetRenderer()) && !GetGraphicsCaps().keepsTextureMipCountOnGL)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    mipCount = std::min(mipCount, mainImage->GetMipCount());
    uint32_t uploadFlags = 1;
    if (m_IsReadable)
        uploadFlags |= 2;
    if (IsCrunched())
        uploadFlags |= 4;
    if ((m_TextureFlags & kUploadFlagBit3) != 0)
        uploadFlags |= 8;
    const bool padded = m_LightmapFormat == 6 && (m_TexData->GetWidth() < mainImage->GetWidth() || m_TexData->GetHeight() < mainImage->GetHeight());
    const int32_t colorSpace = GetActiveTextureColorSpace();

    if (!UploadImage(mainImage, m_TexID, mipCount, uploadFlags, padded))
    {
        // Nothing reached the device: the CPU copy stays, whatever the texture's readability.
        // Each slot holds a reference of its own, the block's two included.
        mainImage->Release();
        paddedImage->Release();
        return;
    }
    InsertTextureIDIntoMap(m_TexID, this);
    const bool mainNPOT = !IsPowerOfTwo(mainImage->GetWidth()) || !IsPowerOfTwo(mainImage->GetHeight());
    m_TextureSettings.Apply(m_TexID, GetDimension(), mipCount > 1, colorSpace, GetSamplerUsage(), mainNPOT);
    SetUploaded(true);
    device.ReleaseSharedArrayData(mainImage);

    if ((m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) && m_LightmapFormat != 6)
    {
        m_StateBits |= kStatePaddedTexture;
        UploadImage(paddedImage, m_PaddedTexID, mipCount, 1, false);
        InsertTextureIDIntoMap(m_PaddedTexID, this);
        const bool paddedNPOT = !IsPowerOfTwo(paddedImage->GetWidth()) || !IsPowerOfTwo(paddedImage->GetHeight());
        m_TextureSettings.Apply(m_PaddedTexID, GetDimension(), mipCount > 1, colorSpace, GetSamplerUsage(), paddedNPOT);
        device.ReleaseSharedArrayData(paddedImage);
    }
    else
        paddedImage->Release();
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseImageData();
}

void Texture2D::ApplySettings()
{
    // Nothing exists on the device before the first upload.
    if (!IsUploaded() || !IsGfxDeviceCreated())
        return;
    m_TextureSettings.ClearFilterIfUnsupported(GetDataFormat());
    const bool nonPowerOfTwo = (m_StateBits & kStatePowerOfTwo) == 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplerUsage(), nonPowerOfTwo);
    if (HasPaddedTexture())
        m_TextureSettings.Apply(m_PaddedTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplerUsage(), nonPowerOfTwo);
}

bool Texture2D::UploadExternalImage(const ImageReference& image, int32_t deviceArgument)
{
    if (m_TexData != nullptr || image.GetImageData() == nullptr || image.GetWidth() != m_Width || image.GetHeight() != m_Height || image.GetFormat() != m_TextureFormat ||
        !IsGfxDeviceCreated())
        return false;
    GfxDevice& device = *GetGfxDevice();
    const int64_t size = int64_t(image.GetHeight()) * image.GetRowBytes();
    if (size <= 0 || size > INT32_MAX)
        return false;
    if (IsUploaded() && !GetGraphicsCaps().forbidsExternalImagePartialUpdates)
    {
        device.UploadTextureSubData2D(m_TexID, image.GetImageData(), int32_t(size), 0, 0, 0, image.GetWidth(), image.GetHeight(),
            GetGraphicsFormat(image.GetFormat(), GetActiveTextureColorSpace() != 0), uint32_t(deviceArgument));
        return true;
    }
    if (!IsUploaded())
        InsertTextureIDIntoMap(m_TexID, this);
    TextureUploadInstruction instruction;
    instruction.textureID = m_TexID;
    instruction.data = image.GetImageData();
    instruction.dataSize = uint64_t(size);
    instruction.width = image.GetWidth();
    instruction.height = image.GetHeight();
    instruction.mipCount = 1;
    instruction.format = image.GetFormat();
    instruction.forcedFallbackFormat = GetForcedFallbackFormat();
    instruction.uploadFlags = uint32_t(deviceArgument);
    instruction.lightmapFormat = m_LightmapFormat;
    instruction.colorSpace = GetActiveTextureColorSpace();
    instruction.masterTextureLimit = GetMasterTextureLimit();
    instruction.downscaleFallback = GetDownscaleFallback();
    UploadTexture2DData(instruction);
    SetUploaded(true);
    ApplySettings();
    return true;
}

Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Texture2D) > 8 ? alignof(Texture2D) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Texture2D), kAlignment);
    Texture2D* texture = new (memory) Texture2D(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
