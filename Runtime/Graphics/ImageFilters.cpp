#include "Runtime/Graphics/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"

void ImageFilters::Clear()
{
    m_OpaqueFilters.free_storage();
    m_FinalFilters.free_storage();
}

RenderTexture* RenderImageFilters(ShaderPassContext&, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& filters)
{
    if (filters.empty() && source == destination)
        return destination;
    return source;
}

bool Blit(Texture* source, RenderTexture* destination, int32_t sourceElement, int32_t destinationFace)
{
    if (source == nullptr || RenderTexture::CreateIfNeeded(destination) == nullptr || GetGfxDevice() == nullptr)
        return false;
    const int32_t sourceFormat = GetTextureFormatOfTexture(source);
    const GraphicsFormat drawn = sourceFormat >= 0 ? GetGraphicsFormat(TextureFormat(sourceFormat), false) : GraphicsFormat(0);
    const GraphicsFormat target = GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(destination->GetResolvedColorFormat()), false);
    if (sourceFormat < 0 || drawn != target || source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight())
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return false;
    }
    GetGfxDevice()->CopyTextureElement(source->GetTextureID(), sourceElement, 0, source->GetMipmapCount(), destination->GetTextureID(), destinationFace, 0,
                                      destination->GetMipmapCount());
    return true;
}
