// Render textures. So far the choice of the active render target: the back buffer (no render
// texture), which is what the frame and the device's start need; render texture objects join
// with the textures of the scene.
#pragma once
#include <cstdint>

class RenderTexture
{
public:
    enum SetActiveFlags : uint32_t
    {
        kFlagNone = 0,
    };

    // Makes the texture's surfaces the device's render targets; null makes the back buffer
    // active. The mip level, cube face (-1 none) and depth slice select the texture's part.
    // False when there is no device.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t face = -1, int32_t depthSlice = 0, uint32_t flags = kFlagNone);
};
