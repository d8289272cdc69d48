#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t face, int32_t depthSlice, uint32_t flags)
{
    if (!IsGfxDeviceCreated())
        return false;
    // No render texture exists in this build, so every request selects the back buffer.
    SetBackBufferActive(GetGfxDevice());
    return true;
}
