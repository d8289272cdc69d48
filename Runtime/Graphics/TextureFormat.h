// The texture binding record renderers and render loops keep per bound texture, filled from a
// texture. The texture formats themselves, their sizes and their graphics formats are in
// Runtime/GfxDevice/GraphicsFormat.h, which the device layer shares.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Texture;

struct TexEnvData
{
    TextureID textureID; // 0: no texture, and nothing else was written
    int32_t dimension;
    int32_t bindingUsage;
    bool multisampled;
    Vector2f texelSize;
    float width;
    float height;
    Vector4f decodeValues;
};

// direct: the texture's own ID and its device size, else its virtual ID and its data size. A
// null texture writes the zero ID alone.
void BuildTexEnvData(TexEnvData& out, const Texture* texture, bool direct);
