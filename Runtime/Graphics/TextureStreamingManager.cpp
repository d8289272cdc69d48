#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

TextureStreamingManager::TextureStreamingManager()
    : m_Active(false)
    , m_MemoryBudget(512ull * 1024 * 1024)
    , m_RenderersPerFrame(512)
{
}

void TextureStreamingManager::SetActive(bool active)
{
    m_Active = active;
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    // Quality levels come from stored settings: the product is clamped before it is converted.
    const double bytes = double(megabytes) * 1024.0 * 1024.0;
    if (!(bytes > 0.0))
        m_MemoryBudget = 0;
    else if (bytes >= 18446744073709551615.0)
        m_MemoryBudget = UINT64_MAX;
    else
        m_MemoryBudget = uint64_t(bytes);
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (GetGraphicsCaps().hasMipStreaming && m_Active)
        m_RenderersPerFrame = count;
}

TextureStreamingManager& GetTextureStreamingManager()
{
    static TextureStreamingManager s_Manager;
    return s_Manager;
}
