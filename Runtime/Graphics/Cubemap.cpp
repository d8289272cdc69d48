#include "Runtime/Graphics/Cubemap.h"
#include <algorithm>
#include <climits>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Cubemap, 89);
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
// 0 counts as a power of two, as for the other texture kinds.
bool IsPowerOfTwoSide(int32_t value)
{
    return (value & (value - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode)
    : Texture2D(label, mode)
    , m_SourceTextures(label)
{
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t, int32_t mipCount, intptr_t nativeTexture,
    int32_t nativeArgument)
{
    const int32_t npotSupport = GetGraphicsCaps().npotSupport;
    const bool npotAllowed = npotSupport == 2 || (mipCount <= 1 && npotSupport >= 1);
    if ((!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)) && !npotAllowed)
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture, nativeArgument);
}

void Cubemap::ClampAllAxes()
{
    TextureSettings& settings = GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
}

void Cubemap::UploadTexture()
{
    SharedTextureData* data = GetImageData();
    // Anything but six square faces would have the device read faces past the block.
    if (GetGLWidth() != GetGLHeight() || data == nullptr || data->GetImageCount() != kFaceCount)
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        return;
    }
    if (!data->HasBytes())
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (!IsGfxDeviceCreated())
        return;
    UnshareTextureData();
    data = GetImageData();
    const bool crunched = IsCrunched();
    const uint64_t faceSize = data->GetImageSize();
    const uint64_t total = crunched ? faceSize : faceSize * kFaceCount;
    if (total > data->GetDataSize())
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        return;
    }
    if (total > uint64_t(INT32_MAX))
    {
        ErrorStringObject("Cubemap is too large to upload", GetInstanceID());
        return;
    }
    const GraphicsFormat format = GetGraphicsFormat(data->GetFormat(), GetActiveTextureColorSpace() != 0);
    GfxDevice& device = *GetGfxDevice();
    // The device's own reference: a threaded device may still read the block after this returns.
    data->AddRef();
    if (!UploadCubemapData(GetTextureID(), data->GetData(), total, faceSize, GetGLWidth(), GetGLHeight(), std::min(GetMipmapCount(), data->GetMipCount()),
            format, crunched ? 5u : 1u, device))
    {
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        data->Release();
        return;
    }
    device.ReleaseSharedArrayData(data);
    InsertTextureIDIntoMap(GetTextureID(), this);
    ClampAllAxes();
    SetUploaded(true);
    ApplySettings();
    device.SetTextureName(GetTextureID(), GetName());
    if (!IsReadable())
        ReleaseImageData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetDataFormat()) || IsCrunched())
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    const SharedTextureData* data = GetImageData();
    if (data == nullptr || !data->HasBytes() || data->GetImageCount() != kFaceCount)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    data = GetImageData();
    for (int32_t face = 0; face < kFaceCount; ++face)
        CreateMipMap(data->GetImageData(face, 0), data->GetWidth(), data->GetWidth(), 1, data->GetFormat(), data->GetMipCount());
}

bool Cubemap::FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t)
{
    const uint64_t offset = GetStreamData().offset;
    const uint64_t size = GetStreamData().size;
    if (IsCrunched() || GetImageCount() != kFaceCount || offset > UINT32_MAX || size > UINT32_MAX || GetCompleteImageSize() <= 0)
        return false;
    request.format = GetDataFormat();
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(offset);
    request.fileSize = uint32_t(size);
    request.faceSize = uint64_t(GetCompleteImageSize());
    request.imageSize = request.faceSize * kFaceCount;
    request.imageCount = 1;
    request.width = GetDataWidth();
    request.height = GetDataHeight();
    request.mipsDropped = 0;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    ClampAllAxes();
    constexpr uint32_t kWrapBits = (0x3u << 25) | (0x3u << 27) | (0x3u << 29);
    request.packedSettings = (request.packedSettings & ~kWrapBits) | (uint32_t(kTexWrapClamp) << 25) | (uint32_t(kTexWrapClamp) << 27) |
                             (uint32_t(kTexWrapClamp) << 29);
    SetTexelSize(1.0f / float(GetDataWidth()), 1.0f / float(GetDataHeight()));
    SetUploaded(true);
    return true;
}

bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t totalSize, uint64_t faceSize, int32_t width, int32_t, int32_t mipCount,
    GraphicsFormat format, uint32_t uploadFlags, GfxDevice& device)
{
    uint8_t* decompressed = nullptr;
    if ((uploadFlags & 4u) != 0)
    {
        uint32_t size = totalSize <= UINT32_MAX ? uint32_t(totalSize) : 0;
        TextureFormat crunchedFormat = -1;
        decompressed = DecompressCrunchTexture(data, size, crunchedFormat, mipCount, width, width, Cubemap::kFaceCount, MemLabelIdentifier::TempAlloc, 0);
        if (decompressed == nullptr)
            return false;
        data = decompressed;
        totalSize = size;
        faceSize = totalSize / Cubemap::kFaceCount;
        uploadFlags &= ~1u;
    }
    // The device takes 32-bit sizes: a cube beyond them is not handed over at all.
    if (totalSize <= uint64_t(INT32_MAX))
        device.UploadTextureCube(texture, data, int32_t(totalSize), int32_t(faceSize), width, format, mipCount, uploadFlags);
    else
        ErrorString("Cubemap is too large to upload");
    if (decompressed != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, decompressed);
    return true;
}

Cubemap* CreateCubemapFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Cubemap) > 8 ? alignof(Cubemap) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Cubemap), kAlignment);
    Cubemap* cubemap = new (memory) Cubemap(label, ObjectCreationMode::Main);
    cubemap->AllocateAndAssignInstanceID();
    cubemap->Reset();
    cubemap->PostLoad(loadMode);
    return cubemap;
}
