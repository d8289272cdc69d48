#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
struct SystemTextureKind
{
    const char* suffix;
    TextureFormat format;
    int32_t lightmapFormat;
    bool sRGB;
    uint32_t flags;
    bool pointFiltered;
};

SystemTextureKind DescribeKind(GITextureType kind)
{
    switch (kind)
    {
        case kGITextureTypeCharting: return {" Charting", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeAlbedo: return {" Albedo", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeEmissive: return {" Emissive fp16", kTexFormatRGBAHalf, 0, false, 0, true};
        case kGITextureTypeIrradiance:
            if (GetGraphicsCaps().IsFormatSupported(kFormatRGB9E5_UFloat, kFormatUsageSample, 0))
                return {" Irradiance RGB9e5", kTexFormatRGB9E5Float, 0, false, 0, false};
            return {" Irradiance RGBM", kTexFormatRGBA32, 9, false, 0, false};
        case kGITextureTypeDirectionality: return {" Realtime Directionality", kTexFormatRGBA32, 0, false, 0, false};
        case kGITextureTypeBaked: return {" Baked", kTexFormatRGBA32, 2, true, 32, false};
        case kGITextureTypeBakedDirectional: return {" Baked Dir", kTexFormatRGBA32, 0, true, 32, false};
        case kGITextureTypeInputWorkspace: return {" Input Workspace", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeBakedAlbedo: return {" Baked Albedo", kTexFormatARGB32, 0, true, 0, true};
        case kGITextureTypeBakedEmissive: return {" Baked Emissive fp16", kTexFormatRGBAHalf, 0, false, 0, true};
        case kGITextureTypeBakedCharting: return {" Baked Charting", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeBakedTexelValidity: return {" Baked Texel Validity", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeBakedUVOverlap: return {" Baked UV Overlap", kTexFormatRGBA32, 0, true, 0, true};
        case kGITextureTypeBakedLightmapCulling: return {" Baked Lightmap Culling", kTexFormatRGBA32, 0, true, 0, true};
    }
    ErrorString("Explicitly handle all the GI texture types in BuildSystemTexture.");
    return {"", kTexFormatRGBA32, 0, true, 0, false};
}

constexpr uint32_t kHideFlagsOfSystemTextures = 61;
constexpr uint32_t kFlagOwnLabel = 16;
constexpr int32_t kPostLoadFromCode = 4;
constexpr int32_t kWrapClamp = 1;
constexpr int32_t kFilterPoint = 0;
} // namespace

Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType kind, std::optional<MemLabelId> label)
{
    const SystemTextureKind described = DescribeKind(kind);
    basic_string name = FormatString("Kestu GI (%dx%d)", width, height);
    name += described.suffix;

    Texture2D* texture = CreateTexture2DFromCode(kPostLoadFromCode, label.value_or(MemLabelIdentifier::BaseObject));
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideFlagsOfSystemTextures);
    if (!texture->InitTexture(width, height, described.format, described.flags | (label ? kFlagOwnLabel : 0u), 1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name.c_str());
    texture->SetLightmapFormat(described.lightmapFormat);
    texture->SetWrapMode(kWrapClamp);
    texture->SetStoredColorSpace(described.sRGB ? 1 : 0);
    if (described.pointFiltered)
        texture->SetFilterMode(kFilterPoint);

    if (label)
    {
        // The texture was made without CPU pixels; its block comes from the caller's label.
        const int32_t mipCount = texture->GetMipmapCount();
        SharedTextureData* own = SharedTextureData::Create(*label, width, height, described.format,
            CalculateImageSizeWithMips(width, height, described.format, mipCount), 1, mipCount, true, false);
        if (own != nullptr)
        {
            texture->ShareImageData(own);
            own->Release();
        }
    }

    texture->UnshareTextureData();
    if (SharedTextureData* data = texture->GetImageData(); data != nullptr && data->HasBytes())
        std::memset(data->GetData(), 0, size_t(data->GetDataSize()));
    texture->UploadWithoutMipRebuild();
    return texture;
}
