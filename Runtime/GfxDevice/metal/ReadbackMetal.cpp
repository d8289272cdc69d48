// CPU reads of the current targets: screenshots, ReadPixels and grabs. A read ends the render
// encoder, commits the command buffer and waits for the GPU; the next pass loads what was there.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include "Runtime/GfxDevice/FramebufferDepthMemoryless.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kWriteOnlyBackbufferMetal = "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings.";

void* ReadSourceTextureMetal(const RenderSurfaceBase* surface)
{
    const RenderSurfaceMetal* metal = static_cast<const RenderSurfaceMetal*>(surface);
    if (metal == nullptr)
        return nullptr;
    return metal->resolveTexture != nullptr ? metal->resolveTexture : metal->texture;
}

// Converts the rows of source into destination (same size); false for a pair the converter
// does not know.
bool ConvertImageRowsMetal(const ImageReference& destination, const ImageReference& source)
{
    const GraphicsFormat from = GetGraphicsFormat(source.GetFormat(), false);
    const GraphicsFormat to = GetGraphicsFormat(destination.GetFormat(), false);
    if (from == kFormatNone || to == kFormatNone || source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return false;
    const uint32_t rowBytes = uint32_t(GetRowBytesFromWidthAndFormat(destination.GetWidth(), destination.GetFormat()));
    for (int32_t row = 0; row < destination.GetHeight(); ++row)
    {
        if (!ConvertImageGraphicsFormat(from, source.GetRowPtr(row), to, destination.GetRowPtr(row), rowBytes, destination.GetWidth(), 1, 1))
            return false;
    }
    return true;
}
} // namespace

void GfxDeviceMetalBase::ResumeWithContentsMetal()
{
    RenderTargetSetup& setup = m_Encoder.currentSetup;
    if (setup.color[0] != nullptr)
        setup.color[0]->loadAction = kRenderBufferLoadLoad;
    setup.colorLoadAction[0] = kRenderBufferLoadLoad;
    if (setup.depth != nullptr)
        setup.depth->loadAction = kRenderBufferLoadLoad;
    setup.depthLoadAction = kRenderBufferLoadLoad;
}

ImageReference GfxDeviceMetalBase::ReadPixelsMetal(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height, dynamic_array<uint8_t>& pixels)
{
    ResumeWithContentsMetal();
    void* source = ReadSourceTextureMetal(surface);
    EndEncodingAndCommit(kMetalCommitWaitCompleted);
    ApiMetal::TextureInfo info;
    if (width <= 0 || height <= 0 || !ApiMetal::GetTextureInfo(source, info))
        return ImageReference();
    if (!GetInvertProjectionMatrix())
        y = int32_t(info.height) - y - height;
    const TextureFormat format = TextureFormat(GetTextureFormatFromPixelFormatMetal(info.pixelFormat));
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // Zeroed: what is not read stays black.
    pixels.resize_initialized(size_t(rowBytes) * size_t(height), 0, true);
    const ImageReference image(width, height, rowBytes, format, pixels.data());
    if (info.framebufferOnly)
    {
        ErrorString(kWriteOnlyBackbufferMetal);
        return image;
    }
    // A pixel larger than the format it reads back as would not fit the rows.
    if (uint64_t(GetPixelFormatBytesPerPixelMetal(info.pixelFormat)) * uint64_t(width) != uint64_t(rowBytes))
    {
        ErrorStringMsg("Metal: pixels of pixel format %u cannot be read back", info.pixelFormat);
        return image;
    }
    if (x < 0 || y < 0 || int64_t(x) + width > int64_t(info.width) || int64_t(y) + height > int64_t(info.height))
        return image;
    ApiMetal::Region region;
    region.x = uint32_t(x);
    region.y = uint32_t(y);
    region.width = uint32_t(width);
    region.height = uint32_t(height);
    const int32_t face = m_Encoder.currentSetup.cubemapFace;
    if (surface->dimension != kTexDimCUBE || face < 0)
        ApiMetal::GetBytes(source, pixels.data(), uint32_t(rowBytes), 0, region, 0, 0);
    else
        ApiMetal::GetBytes(source, pixels.data(), uint32_t(rowBytes), uint32_t(rowBytes) * uint32_t(height), region, 0, uint32_t(face));
    return image;
}

bool GfxDeviceMetalBase::ReadIntoImageMetal(const ImageReference& destination, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height)
{
    dynamic_array<uint8_t> pixels(MemLabelIdentifier::GfxDevice);
    ImageReference read = ReadPixelsMetal(surface, x, y, width, height, pixels);
    if (read.GetImageData() == nullptr)
        return false;
    // Metal's rows run top-down, the image's bottom-up.
    read.FlipImageY();
    return ConvertImageRowsMetal(destination, read);
}

bool GfxDeviceMetal::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    BindMainDisplayRenderTarget();
    const ImageReference destination(width, height, width * 4, kTexFormatRGBA32, rgba32);
    ReadIntoImageMetal(destination, GetBackBufferColorSurface(), x, y, width, height);
    m_Encoder.EnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY)
{
    RenderSurfaceBase* source = m_Encoder.currentSetup.color[0];
    if (image == nullptr || source == nullptr)
        return false;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(source->height) < int64_t(y) + height || int64_t(source->width) < int64_t(x) + width)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if ((source->flags & RenderSurfaceBase::kMemoryless) != 0)
        return false;
    // Nothing is written outside the image.
    if (image->GetImageData() == nullptr || destinationX < 0 || destinationY < 0 || int64_t(destinationX) + width > image->GetWidth() ||
        int64_t(destinationY) + height > image->GetHeight())
    {
        ErrorStringMsg("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit a %dx%d image", int(width), int(height), int(destinationX), int(destinationY),
                       int(image->GetWidth()), int(image->GetHeight()));
        return false;
    }
    ResumeWithContentsMetal();
    const ImageReference part(width, height, image->GetRowBytes(), image->GetFormat(),
                              image->GetImageData() + int64_t(image->GetRowBytes()) * destinationY + ComputeTextureSize(destinationX, 1, image->GetFormat()));
    ReadIntoImageMetal(part, source, x, y, width, height);
    m_Encoder.EnsureCommandBuffer();
    return true;
}

void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!m_Encoder.IsInRenderEncoder())
        OpenRenderPassMetal(0, nullptr, 0.0f, 0);
    if (!m_Encoder.IsInRenderEncoder())
        return;
    RenderTargetSetup& setup = m_Encoder.currentSetup;
    RenderSurfaceBase* sourceSurface = setup.color[0];
    void* source = ReadSourceTextureMetal(sourceSurface);
    RenderSurfaceMetal* target = AsMetalSurface(color.object);
    void* destination = target != nullptr ? target->texture : nullptr;
    ApiMetal::TextureInfo from, to;
    if (!ApiMetal::GetTextureInfo(source, from) || !ApiMetal::GetTextureInfo(destination, to))
    {
        EndRenderPass(true);
        return;
    }
    if (from.framebufferOnly)
    {
        ErrorString(kWriteOnlyBackbufferMetal);
        return;
    }
    if (setup.depth != nullptr && (setup.depth->flags & RenderSurfaceBase::kMemoryless) != 0)
    {
        if (IsFramebufferDepthAlwaysMemoryless())
            WarningString("Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer with memoryless depth, because this would require depth "
                          "store (In PlayerSettings change Memoryless Depth to 'Unused' or 'Automatic')");
        // Later display surfaces get stored depth.
        SetFramebufferDepthMemorylessFlag(0);
        return;
    }
    ResumeWithContentsMetal();
    if (GetGraphicsCaps().metal.usesDeferredStoreActions && sourceSurface->samples > 1 && setup.depthStoreAction == kRenderBufferStoreDontCare)
    {
        if (setup.depth != nullptr)
            setup.depth->storeAction = kRenderBufferStoreStore;
        setup.depthStoreAction = kRenderBufferStoreStore;
    }
    // The rectangle stays inside both textures.
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::min({width, int32_t(from.width) - x, int32_t(to.width)});
    height = std::min({height, int32_t(from.height) - y, int32_t(to.height)});
    if (width <= 0 || height <= 0)
    {
        EndRenderPass(true);
        return;
    }
    if (from.pixelFormat == to.pixelFormat)
    {
        EndRenderPass(true);
        ApiMetal::Region region;
        region.x = uint32_t(x);
        region.y = from.height - uint32_t(height) - uint32_t(y);
        region.width = uint32_t(width);
        region.height = uint32_t(height);
        void* blit = m_Encoder.GetBlitEncoder();
        ApiMetal::BlitCopyTexture(blit, source, 0, 0, region, destination, 0, 0, 0, 0, 0);
        ApiMetal::EndEncoding(blit);
        ApiMetal::Release(blit);
    }
    else if (x == 0 && y == 0 && IsColorRenderablePixelFormatMetal(to.pixelFormat) && int32_t(to.width) == width && int32_t(to.height) == height)
        CopyTexture(TextureID(sourceSurface->textureID), TextureID(color.object->textureID));
    else
    {
        dynamic_array<uint8_t> pixels(MemLabelIdentifier::GfxDevice);
        const ImageReference read = ReadPixelsMetal(sourceSurface, x, y, width, height, pixels);
        // 16-bit float RGBA, or whatever the destination's own pixels are, so that its rows are
        // exactly what the texture takes.
        const TextureFormat format = TextureFormat(GetTextureFormatFromPixelFormatMetal(to.pixelFormat));
        const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
        dynamic_array<uint8_t> converted(MemLabelIdentifier::GfxDevice);
        converted.resize_initialized(size_t(rowBytes) * size_t(height), 0, true);
        const ImageReference image(width, height, rowBytes, format, converted.data());
        if (read.GetImageData() != nullptr && uint64_t(GetPixelFormatBytesPerPixelMetal(to.pixelFormat)) * uint64_t(width) == uint64_t(rowBytes) &&
            ConvertImageRowsMetal(image, read))
        {
            ApiMetal::Region region;
            region.width = uint32_t(width);
            region.height = uint32_t(height);
            ApiMetal::ReplaceRegion(destination, region, 0, 0, converted.data(), uint32_t(rowBytes), uint32_t(rowBytes) * uint32_t(height));
        }
        m_Encoder.EnsureCommandBuffer();
    }
    EndRenderPass(true);
}
