// The one translation unit that compiles stb_image_resize (kept out of unity batches). Its
// temporaries come from TempAlloc, 16-byte aligned.
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void* ResampleAllocate(size_t size)
{
    return AllocateMemory(size, MemLabelIdentifier::TempAlloc, 16, __FILE__, __LINE__);
}
void ResampleFree(void* pointer)
{
    FreeMemory(pointer, MemLabelIdentifier::TempAlloc);
}
} // namespace

// Without the assertions the library's parameter checks refuse (return 0).
#define STBIR_ASSERT(condition) ((void)0)
#define STBIR_MALLOC(size, context) ((void)(context), ResampleAllocate(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResampleFree(pointer))
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

ResampleFormat GetResampleFormat(TextureFormat format)
{
    switch (format)
    {
        // One channel, and it is the alpha: stb refuses an alpha index past the channels.
        case kTexFormatAlpha8: return {1, 0, STBIR_TYPE_UINT8};
        case kTexFormatRGB24: case kTexFormatBGR24: return {3, -1, STBIR_TYPE_UINT8};
        case kTexFormatRGBA32: case kTexFormatBGRA32: return {4, 3, STBIR_TYPE_UINT8};
        case kTexFormatARGB32: return {4, 0, STBIR_TYPE_UINT8};
        case kTexFormatARGBFloat: return {4, 0, STBIR_TYPE_FLOAT};
        case kTexFormatR16: return {1, -1, STBIR_TYPE_UINT16};
        case kTexFormatRGBAFloat: return {4, 3, STBIR_TYPE_FLOAT};
        case kTexFormatRGBFloat: return {3, -1, STBIR_TYPE_FLOAT};
        default: return {-1, -1, STBIR_TYPE_UINT8};
    }
}

int32_t GetResampleFilter(TextureFormat format, int32_t sourceSize, int32_t destinationSize)
{
    if (destinationSize >= sourceSize)
        return STBIR_FILTER_CUBICBSPLINE;
    // This stb_image_resize has no filter past Mitchell; the box filter does not ring on HDR values.
    return IsFloatOrHalfTextureFormat(format) ? STBIR_FILTER_BOX : STBIR_FILTER_MITCHELL;
}

bool ResampleImageStb(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr || source.GetFormat() != destination.GetFormat())
        return false;
    const ResampleFormat format = GetResampleFormat(source.GetFormat());
    if (format.channels < 0)
    {
        ErrorStringMsg("Images of format %d cannot be resampled", int(source.GetFormat()));
        return false;
    }
    const TextureFormat f = source.GetFormat();
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), destination.GetImageData(),
               destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(), stbir_datatype(format.dataType), format.channels,
               format.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
               stbir_filter(GetResampleFilter(f, source.GetWidth(), destination.GetWidth())),
               stbir_filter(GetResampleFilter(f, source.GetHeight(), destination.GetHeight())),
               sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

void GetReadableImageData(Texture* texture, int32_t element, uint8_t*& data, int32_t& format)
{
    data = nullptr;
    format = -1;
    if (texture == nullptr)
        return;
    if (texture->Is<Texture2D>())
    {
        Texture2D& texture2D = static_cast<Texture2D&>(*texture);
        texture2D.UnshareTextureData();
        const SharedTextureData* block = texture2D.GetImageData();
        format = texture2D.GetTextureFormat();
        // A copy that could not be made leaves the block shared: no pointer then.
        data = block != nullptr && block->GetRefCount() == 1 ? block->GetImageData(element, 0) : nullptr;
    }
    if (texture->Is<Texture3D>())
    {
        const Texture3D& volume = static_cast<const Texture3D&>(*texture);
        data = volume.GetImageData();
        format = volume.GetTextureFormat();
    }
}

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        ReleaseTemp();
}

void StereoRenderTexture::Create(RenderTextureDesc desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    if (!RenderBufferManagerExists())
        return;
    RenderBufferManager& pool = GetRenderBufferManager();
    const bool perEye = desc.bindingUsage == 1;
    RenderTextureDesc right = desc;
    m_Left = pool.GetTempBufferDesc(desc);
    if (perEye)
        m_Right = pool.GetTempBufferDesc(right);
}

void StereoRenderTexture::ReleaseTemp()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (RenderBufferManagerExists())
    {
        RenderBufferManager& pool = GetRenderBufferManager();
        pool.ReleaseTempBuffer(m_Left);
        pool.ReleaseTempBuffer(m_Right);
    }
    m_Left = m_Right = nullptr;
    m_Allocated = false;
}
