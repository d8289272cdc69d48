#include "Runtime/Graphics/ImageFilters.h"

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
