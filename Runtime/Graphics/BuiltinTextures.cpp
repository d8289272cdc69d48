#include "Runtime/Graphics/BuiltinTextures.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
constexpr uint32_t kBuiltinTexture2DHideFlags = 125;
constexpr uint32_t kBuiltinCubemapHideFlags = 61;
constexpr int32_t kPostLoadCreated = 4;

bool s_Initialized = false;
Texture2D* s_White = nullptr;
Texture2D* s_Black = nullptr;
Texture2D* s_Halo = nullptr;
Texture2D* s_Attenuation = nullptr;
Cubemap* s_BlackCube = nullptr;

uint8_t UnitToByte(float value)
{
    return uint8_t(value * 255.0f + 0.5f);
}

void ClampWrap(Texture& texture)
{
    TextureSettings& settings = texture.GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture.ApplySettings();
}

// The pixels (rows from y = 0) into the texture's CPU copy, so that a device reload finds them too.
void FillPixels(Texture2D& texture, const std::vector<uint8_t>& pixels)
{
    SharedTextureData* data = texture.GetImageData();
    if (data == nullptr || !data->HasBytes())
        return;
    texture.UnshareTextureData();
    data = texture.GetImageData();
    const size_t bytes = std::min<size_t>(pixels.size(), size_t(data->GetImageSize()));
    for (int32_t image = 0; image < data->GetImageCount(); ++image)
        std::memcpy(data->GetImageData(image, 0), pixels.data(), bytes);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, int32_t colorSpace,
    const std::vector<uint8_t>& pixels)
{
    Texture2D* texture = CreateTexture2DFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject);
    texture->SetHideFlags(kBuiltinTexture2DHideFlags);
    texture->InitTexture(width, height, format, 0, 1, -1);
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    FillPixels(*texture, pixels);
    texture->UploadTexture();
    return texture;
}

Texture2D* CreateSolidTexture(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return CreateBuiltinTexture2D(name, 4, 4, kTexFormatRGBA32, 1, pixels);
}

Texture2D* CreateHaloTexture()
{
    constexpr int32_t kSize = 64;
    constexpr float kHalf = kSize / 2;
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const float u = (float(x) - kHalf + 0.5f) / kHalf;
            const float v = (float(y) - kHalf + 0.5f) / kHalf;
            const float d = std::min(u * u + v * v, 1.0f);
            pixels.push_back(UnitToByte(1.0f - d));
        }
    Texture2D* halo = CreateBuiltinTexture2D("KestuHalo", kSize, kSize, kTexFormatAlpha8, 0, pixels);
    ClampWrap(*halo);
    return halo;
}

// The device's attenuation format; without one, R16 where the device samples it, else R8. Any
// format outside the five the ramp is written in falls back to Alpha8.
TextureFormat ChooseAttenuationFormat()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    TextureFormat format = caps.attenuationTextureFormat;
    if (format == -1)
        format = caps.IsFormatSupported(kFormatR16_UNorm, 0, 0) ? kTexFormatR16 : kTexFormatR8;
    switch (format)
    {
        case kTexFormatR16:
        case kTexFormatRHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatR8:
        case kTexFormatAlpha8:
            return format;
        default:
            WarningStringMsg("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", int(format));
            return kTexFormatAlpha8;
    }
}

void AppendUInt16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t(value >> 8));
}

Texture2D* CreateAttenuationTexture()
{
    constexpr int32_t kWidth = 1024;
    const TextureFormat format = ChooseAttenuationFormat();
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < kWidth; ++i)
    {
        const float value = i < kWidth - 1 ? LightAttenuation(float(i) / float(kWidth)) : 0.0f;
        switch (format)
        {
            case kTexFormatR16: AppendUInt16(pixels, uint16_t(value * 65535.0f + 0.5f)); break;
            case kTexFormatRHalf: AppendUInt16(pixels, FloatToHalf(value)); break;
            case kTexFormatRGBAHalf:
                for (int channel = 0; channel < 4; ++channel)
                    AppendUInt16(pixels, FloatToHalf(value));
                break;
            default: pixels.push_back(UnitToByte(value)); break;
        }
    }
    Texture2D* attenuation = CreateBuiltinTexture2D("KestuAttenuation", kWidth, 1, format, 0, pixels);
    ClampWrap(*attenuation);
    return attenuation;
}

Cubemap* CreateBlackCube()
{
    Cubemap* cube = CreateCubemapFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject);
    cube->SetHideFlags(kBuiltinCubemapHideFlags);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1);
    cube->SetStoredColorSpaceNoApply(1);
    cube->SetName("KestuBlackCube");
    FillPixels(*cube, std::vector<uint8_t>(4, 0));
    cube->UploadTexture();
    ClampWrap(*cube);
    return cube;
}
} // namespace

void InitBuiltinTextures()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_White = CreateSolidTexture("KestuWhite", 255, 255, 255, 255);
    s_Black = CreateSolidTexture("KestuBlack", 0, 0, 0, 0);
    s_Halo = CreateHaloTexture();
    s_Attenuation = CreateAttenuationTexture();
    s_BlackCube = CreateBlackCube();
}

void ClearBuiltinTextures()
{
    s_Initialized = false;
    s_White = s_Black = s_Halo = s_Attenuation = nullptr;
    s_BlackCube = nullptr;
}

Texture2D* GetBuiltinWhiteTexture()
{
    return s_White;
}

Texture2D* GetBuiltinBlackTexture()
{
    return s_Black;
}

Texture2D* GetBuiltinHaloTexture()
{
    return s_Halo;
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return s_Attenuation;
}

Cubemap* GetBuiltinBlackCubeTexture()
{
    return s_BlackCube;
}

TextureID GetBlackTextureID()
{
    return s_Black != nullptr ? s_Black->GetTextureID() : 0;
}

TextureID GetBlackCubeTextureID()
{
    return s_BlackCube != nullptr ? s_BlackCube->GetTextureID() : 0;
}
