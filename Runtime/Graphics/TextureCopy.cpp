#include "Runtime/Graphics/TextureCopy.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

#define CopyErrorMsg(instanceID, ...) DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, (instanceID), __VA_ARGS__)
#define CopyWarningMsg(instanceID, ...) DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, (instanceID), __VA_ARGS__)

namespace
{
int32_t MipWidth(const Texture& texture, int32_t mip)
{
    return std::max(1, texture.GetGLWidth() >> mip);
}

int32_t MipHeight(const Texture& texture, int32_t mip)
{
    return std::max(1, texture.GetGLHeight() >> mip);
}

bool IsVolume(const Texture& texture)
{
    return texture.GetDimension() == kTexDim3D;
}

bool CreateRenderTextureOperand(Texture* texture)
{
    if (!texture->Is<RenderTexture>())
        return true;
    RenderTexture& target = static_cast<RenderTexture&>(*texture);
    if (!target.IsCreated())
        target.Create();
    return target.GetColorSurface() != nullptr || target.GetDepthSurface() != nullptr;
}

// The CPU bytes of one mip: of one element of a 2D texture or cube face; of a volume, all the
// slices of the mip (slice < 0) or one slice. Volumes are addressed by their own layout, so that
// CPU and GPU copies of a slice other than 0 agree. Null without readable data or where the
// data does not hold the mip.
struct ReadableMip
{
    uint8_t* data = nullptr;
    int32_t format = -1;
    uint64_t size = 0;
};

ReadableMip GetReadableMip(Texture* texture, int32_t element, int32_t mip, int32_t slice)
{
    ReadableMip result;
    uint8_t* data = nullptr;
    GetReadableImageData(texture, IsVolume(*texture) ? 0 : element, data, result.format);
    if (data == nullptr || result.format < 0)
        return result;
    const TextureFormat format = TextureFormat(result.format);
    const int32_t width = texture->GetDataWidth();
    const int32_t height = texture->GetDataHeight();
    uint64_t offset = 0;
    uint64_t available = 0;
    if (texture->Is<Texture3D>())
    {
        const Texture3D& volume = static_cast<const Texture3D&>(*texture);
        const int32_t depth = std::max(1, volume.GetDepthOrSliceCount() >> mip);
        const uint64_t sliceBytes = CalculateMipLevelImageSize(width, height, format, mip);
        if (slice >= depth)
            return result;
        offset = ComputeTexture3DSize(mip, width, height, volume.GetDepthOrSliceCount(), format) + (slice >= 0 ? uint64_t(slice) * sliceBytes : 0);
        result.size = slice >= 0 ? sliceBytes : sliceBytes * uint64_t(depth);
        available = volume.GetDataSize();
    }
    else
    {
        const SharedTextureData* block = static_cast<Texture2D&>(*texture).GetImageData();
        offset = CalculateImageSizeWithMips(width, height, format, mip);
        result.size = CalculateMipLevelImageSize(width, height, format, mip);
        available = block != nullptr ? block->GetImageSize() : 0;
    }
    if (offset + result.size > available)
        return result;
    result.data = data + offset;
    return result;
}

ImageReference MipImage(const ReadableMip& mip, const Texture& texture, int32_t level)
{
    const int32_t width = std::max(1, texture.GetDataWidth() >> level);
    const int32_t height = std::max(1, texture.GetDataHeight() >> level);
    const TextureFormat format = TextureFormat(mip.format);
    return ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, format), format, mip.data);
}

// The render-texture format a conversion into each accepted texture format draws into.
int32_t ConvertTextureTemporaryFormat(int32_t textureFormat)
{
    static const struct
    {
        int32_t texture;
        int32_t render;
    } kFormats[] = {{2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {9, 28}, {13, 5}, {15, 15}, {16, 13}, {17, 2}, {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16}};
    for (const auto& entry : kFormats)
        if (entry.texture == textureFormat)
            return entry.render;
    return -1;
}
} // namespace

int32_t GetTextureFormatOfTexture(const Texture* texture)
{
    if (texture == nullptr)
        return -1;
    if (texture->Is<Texture2D>())
        return static_cast<const Texture2D&>(*texture).GetTextureFormat();
    if (texture->Is<Texture3D>())
        return static_cast<const Texture3D&>(*texture).GetTextureFormat();
    return -1;
}

bool ValidateCopyTextureObjects(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorStringObject("Graphics.CopyTexture called with null destination texture", source->GetInstanceID());
        return false;
    }
    if (!CreateRenderTextureOperand(source))
    {
        ErrorStringObject("Graphics.CopyTexture source render texture could not be created.", source->GetInstanceID());
        return false;
    }
    if (!CreateRenderTextureOperand(destination))
    {
        ErrorStringObject("Graphics.CopyTexture destination render texture could not be created.", source->GetInstanceID());
        return false;
    }
    return true;
}

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!ValidateCopyTextureObjects(source, destination))
        return false;
    const int32_t id = source->GetInstanceID();
    if (source->GetDimension() != destination->GetDimension())
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", int(source->GetDimension()), int(destination->GetDimension()));
        return false;
    }
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight() ||
        source->GetDepthOrSliceCount() != destination->GetDepthOrSliceCount())
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetGLWidth(), source->GetGLHeight(),
                     source->GetDepthOrSliceCount(), destination->GetGLWidth(), destination->GetGLHeight(), destination->GetDepthOrSliceCount());
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        ErrorStringObject("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", id);
        return false;
    }
    const uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    uint64_t fromSize = 0;
    uint64_t toSize = 0;
    if (source->Is<Texture2D>() && destination->Is<Texture2D>())
    {
        Texture2D& from2D = static_cast<Texture2D&>(*source);
        Texture2D& to2D = static_cast<Texture2D&>(*destination);
        from2D.UnshareTextureData();
        to2D.UnshareTextureData();
        const SharedTextureData* fromBlock = from2D.GetImageData();
        SharedTextureData* toBlock = to2D.GetImageData();
        // Every image: a cubemap's six faces stay in step with the GPU copy of all six.
        if (fromBlock != nullptr && toBlock != nullptr && fromBlock->GetRefCount() == 1 && toBlock->GetRefCount() == 1)
        {
            from = fromBlock->GetData();
            to = toBlock->GetData();
            fromSize = fromBlock->GetImageSize() * uint64_t(fromBlock->GetImageCount());
            toSize = toBlock->GetImageSize() * uint64_t(toBlock->GetImageCount());
        }
    }
    else if (source->Is<Texture3D>() && destination->Is<Texture3D>())
    {
        from = static_cast<Texture3D&>(*source).GetImageData();
        to = static_cast<Texture3D&>(*destination).GetImageData();
        fromSize = static_cast<Texture3D&>(*source).GetDataSize();
        toSize = static_cast<Texture3D&>(*destination).GetDataSize();
    }
    if (from != nullptr && to != nullptr)
    {
        if (fromSize != toSize)
        {
            CopyErrorMsg(id, "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)", int(fromSize), int(toSize));
            return false;
        }
        std::memcpy(to, from, size_t(fromSize));
    }
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool ValidateCopyTextureElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement, int32_t destinationMip)
{
    if (!ValidateCopyTextureObjects(source, destination))
        return false;
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        CopyErrorMsg(source->GetInstanceID(), "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, source->GetMipmapCount());
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        CopyErrorMsg(destination->GetInstanceID(), "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip,
                     destination->GetMipmapCount());
        return false;
    }
    if (sourceElement < 0 || sourceElement >= source->GetDepthOrSliceCount())
    {
        CopyErrorMsg(source->GetInstanceID(), "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement,
                     source->GetDepthOrSliceCount());
        return false;
    }
    if (destinationElement < 0 || destinationElement >= destination->GetDepthOrSliceCount())
    {
        CopyErrorMsg(destination->GetInstanceID(), "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)", destinationElement,
                     destination->GetDepthOrSliceCount());
        return false;
    }
    if (sourceElement == destinationElement && sourceMip == destinationMip && source->GetTextureID() == destination->GetTextureID())
    {
        CopyErrorMsg(source->GetInstanceID(), "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                     sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

bool CopyTextureElement(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        CopyErrorMsg(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTextureMip(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

bool CopyTextureMip(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement, int32_t destinationMip)
{
    if (!ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    if (MipWidth(*source, sourceMip) != MipWidth(*destination, destinationMip) || MipHeight(*source, sourceMip) != MipHeight(*destination, destinationMip))
    {
        CopyErrorMsg(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", MipWidth(*source, sourceMip), MipHeight(*source, sourceMip),
                     MipWidth(*destination, destinationMip), MipHeight(*destination, destinationMip));
        return false;
    }
    // A volume's mip copy on the device takes every slice of the mip: so does the CPU copy.
    const ReadableMip from = GetReadableMip(source, sourceElement, sourceMip, -1);
    const ReadableMip to = from.data != nullptr ? GetReadableMip(destination, destinationElement, destinationMip, -1) : ReadableMip();
    if (from.data != nullptr && to.data != nullptr)
    {
        if (from.size == to.size)
            std::memmove(to.data, from.data, size_t(from.size));
        else if (IsCompressedTextureFormat(TextureFormat(from.format)))
        {
            CopyWarningMsg(source->GetInstanceID(), "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)", from.format);
            return false;
        }
        else if (IsCompressedTextureFormat(TextureFormat(to.format)))
        {
            CopyWarningMsg(destination->GetInstanceID(), "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format %i)",
                           to.format);
            return false;
        }
        else if (!IsVolume(*source) && !IsVolume(*destination))
            BlitImage(MipImage(to, *destination, destinationMip), MipImage(from, *source, sourceMip), kImageBlitCopy);
    }
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureElement(source->GetTextureID(), IsVolume(*source) ? 0 : sourceElement, sourceMip, source->GetMipmapCount(), destination->GetTextureID(),
                                   IsVolume(*destination) ? 0 : destinationElement, destinationMip, destination->GetMipmapCount());
    return true;
}

bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, Texture* destination,
                       int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    if (!ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t id = source->GetInstanceID();
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)", sourceX, sourceY,
                     width, height, destinationX, destinationY);
        return false;
    }
    // In 64 bits: coordinates near the int range must not wrap into a fit.
    const int32_t sourceWidth = MipWidth(*source, sourceMip);
    const int32_t sourceHeight = MipHeight(*source, sourceMip);
    if (int64_t(sourceX) + width > sourceWidth || int64_t(sourceY) + height > sourceHeight)
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)", sourceX, sourceY, width,
                     height, sourceMip);
        return false;
    }
    if (int64_t(destinationX) + width > MipWidth(*destination, destinationMip) || int64_t(destinationY) + height > MipHeight(*destination, destinationMip))
    {
        CopyErrorMsg(id, "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)", destinationX,
                     destinationY, width, height, destinationMip);
        return false;
    }
    const bool sourceVolume = IsVolume(*source);
    const bool destinationVolume = IsVolume(*destination);
    const ReadableMip from = GetReadableMip(source, sourceElement, sourceMip, sourceVolume ? sourceElement : 0);
    const ReadableMip to = from.data != nullptr ? GetReadableMip(destination, destinationElement, destinationMip, destinationVolume ? destinationElement : 0) : ReadableMip();
    if (from.data != nullptr && to.data != nullptr)
    {
        if (IsCompressedTextureFormat(TextureFormat(from.format)))
            CopyWarningMsg(id, "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)", from.format);
        else if (IsCompressedTextureFormat(TextureFormat(to.format)))
            CopyWarningMsg(destination->GetInstanceID(), "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format %i)",
                           to.format);
        else
            BlitImage(MipImage(to, *destination, destinationMip).ClipImage(destinationX, destinationY, width, height),
                      MipImage(from, *source, sourceMip).ClipImage(sourceX, sourceY, width, height), kImageBlitCopy);
    }
    GfxDevice* device = GetGfxDevice();
    if (!source->IsDepthTexture())
    {
        if (device != nullptr)
            device->CopyTextureRegion(source->GetTextureID(), sourceVolume ? 0 : sourceElement, sourceMip, source->GetMipmapCount(), sourceX, sourceY, sourceVolume ? sourceElement : 0,
                                      width, height, 1, destination->GetTextureID(), destinationVolume ? 0 : destinationElement, destinationMip, destination->GetMipmapCount(),
                                      destinationX, destinationY, destinationVolume ? destinationElement : 0);
        return true;
    }
    if (width != sourceWidth || height != sourceHeight || destinationX != 0 || destinationY != 0)
    {
        ErrorStringObject("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", id);
        return false;
    }
    if (device != nullptr)
        device->CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(), destination->GetTextureID(), destinationElement, destinationMip,
                                   destination->GetMipmapCount());
    return true;
}

RenderTexture* ConvertTextureIntoTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return nullptr;
    const int32_t format = GetTextureFormatOfTexture(destination);
    const int32_t renderFormat = ConvertTextureTemporaryFormat(format);
    if (renderFormat < 0 ||
        !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(renderFormat), false), kFormatUsageRender, 0))
    {
        CopyErrorMsg(source->GetInstanceID(),
                     "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this format as a rendertarget format.", format);
        return nullptr;
    }
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace && destination->GetStoredColorSpace() == 1;
    const bool sourceCube = source->GetDimension() == kTexDimCUBE;
    const bool destinationCube = destination->GetDimension() == kTexDimCUBE;
    const bool destinationCubeArray = destination->GetDimension() == kTexDimCubeArray;
    uint32_t flags = RenderBufferManager::kRequestNoCreate | RenderBufferManager::kRequestNoAutoGenerateMips;
    if (sourceCube && (destinationCube || destinationCubeArray))
        flags |= RenderBufferManager::kRequestCube;
    if (destination->HasMipMap())
        flags |= RenderBufferManager::kRequestMipMap;
    if (!RenderBufferManagerExists())
        return nullptr;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary = pool.GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0, renderFormat, sRGB ? 2 : 1, flags, 1);
    GfxDevice* device = GetGfxDevice();
    if (temporary == nullptr || device == nullptr)
    {
        pool.ReleaseTempBuffer(temporary);
        return nullptr;
    }
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    RenderTexture* previousTarget = RenderTexture::GetActive();
    const bool savedSRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(sRGB);
    bool drawn = passContext != nullptr;
    const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
    // A cube face is drawn with the conversion shader, the face to sample in "_faceIndex".
    auto blitFace = [&](int32_t face) {
        static const FastPropertyName kFaceIndex("_faceIndex");
        Material* material = GetConvertTextureMaterial();
        if (material == nullptr)
            return false;
        passContext->properties.SetFloat(kFaceIndex, float(face));
        BlitWithMaterial(*passContext, source, temporary, 0, *material, -1, kBlitBindDestination, face, scale, offset);
        return true;
    };
    if (drawn && !sourceCube)
    {
        if (source->GetDimension() == kTexDim2D && (drawn = GetBlitMaterial(kBlitCopy) != nullptr))
            Blit(*passContext, source, temporary, 0, scale, offset, kBlitBindDestination);
    }
    else if (drawn && destinationCube)
    {
        for (int32_t face = 0; face < 6 && drawn; ++face)
            drawn = blitFace(face);
    }
    else if (drawn && destinationCubeArray)
        drawn = blitFace(sourceElement);
    else if (drawn)
    {
        device->SetSRGBWrite(savedSRGBWrite);
        CopyErrorMsg(source->GetInstanceID(), "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)", int(source->GetDimension()),
                     int(destination->GetDimension()));
        pool.ReleaseTempBuffer(temporary);
        return nullptr;
    }
    device->SetSRGBWrite(savedSRGBWrite);
    if (RenderTexture::GetActive() != previousTarget)
        RenderTexture::SetActive(previousTarget);
    // A temporary the build could not draw into would overwrite the destination with nothing.
    if (!drawn)
    {
        pool.ReleaseTempBuffer(temporary);
        return nullptr;
    }
    return temporary;
}

bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    const int32_t id = source != nullptr ? source->GetInstanceID() : 0;
    if ((GetGraphicsCaps().copyTextureSupport & kCopyTextureSupportRenderTextureToTexture) == 0)
    {
        ErrorStringObject("Graphics.ConvertTexture is not supported on the target device.", id);
        return false;
    }
    if (destination != nullptr && destination->Is<RenderTexture>())
    {
        ErrorStringObject("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", id);
        return false;
    }
    if (!ValidateCopyTextureObjects(source, destination))
        return false;
    // The drawn temporary reaches the destination by a texel copy, which needs equal texel sizes:
    // refuse before drawing rather than report a copy that never happened.
    const int32_t format = GetTextureFormatOfTexture(destination);
    const int32_t renderFormat = ConvertTextureTemporaryFormat(format);
    if (renderFormat >= 0 &&
        !CanCopyTextureBetweenGraphicsFormats(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(renderFormat), false), GetGraphicsFormat(TextureFormat(format), false)))
    {
        CopyErrorMsg(id, "Graphics.ConvertTexture cannot copy into the destination format (%i): its texel size differs from that of the render texture format it is drawn in (%i).",
                     format, renderFormat);
        return false;
    }
    RenderTexture* temporary = ConvertTextureIntoTemporary(source, sourceElement, destination, destinationElement);
    if (temporary == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (destination->HasMipMap())
    {
        temporary->GenerateMips();
        for (int32_t mip = 0; mip < temporary->GetMipmapCount(); ++mip)
            device->CopyTextureElement(temporary->GetTextureID(), sourceElement, mip, temporary->GetMipmapCount(), destination->GetTextureID(), destinationElement, mip,
                                       temporary->GetMipmapCount());
    }
    else
        device->CopyTextureElement(temporary->GetTextureID(), sourceElement, 0, 1, destination->GetTextureID(), destinationElement, 0, 1);
    GetRenderBufferManager().ReleaseTempBuffer(temporary);
    return true;
}
