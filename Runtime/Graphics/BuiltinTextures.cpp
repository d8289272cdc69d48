#include "Runtime/Graphics/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Utilities/FloatToHalf.h"
#include "Runtime/Utilities/Random.h"

namespace
{
constexpr uint32_t kBuiltinTexture2DHideFlags = 125;
constexpr uint32_t kBuiltinObjectHideFlags = 61;
constexpr int32_t kPostLoadCreated = 4;
constexpr int32_t kInstalledPropertyCount = 23;

bool s_Initialized = false;

// The textures by role; those of kinds the device lacks stay null.
struct BuiltinSet
{
    Texture2D* normalMap;
    Texture2D* white;
    Texture2D* black;
    Texture2D* randomRotation;
    Texture2D* red;
    Texture2D* grey;
    Texture2D* linearGrey;
    Texture2D* grayscaleRamp;
    Texture2D* halo;
    Texture2D* attenuation;
    Cubemap* blackCube;
    Texture2D* default2D;
    Texture3D* default3D;
    Texture2DArray* default2DArray;
    CubemapArray* defaultCubeArray;
    Cubemap* defaultCube;
    Texture2D* ditherMask2D;
    Texture3D* ditherMask3D;
    Texture2D* nhxRoughness;
};
BuiltinSet s_Set = {};

uint8_t UnitToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void ClampWrap(Texture& texture)
{
    TextureSettings& settings = texture.GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture.ApplySettings();
}

// Set up, fill and upload. texelBytes lists the texel sizes the pixel function writes.
template <typename Texel, typename Function>
Texture2D* BuildTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, Function function, int32_t colorSpace,
    bool mipChain, int32_t texelBytesA, int32_t texelBytesB)
{
    const int32_t step = GetBytesPerPixel(format);
    if (function == nullptr || (step != texelBytesA && step != texelBytesB))
    {
        ErrorStringMsg("TextureFormat %d does not match the pixel function of built-in texture '%s'", int(format), name != nullptr ? name : "");
        return nullptr;
    }
    Texture2D* texture = CreateTexture2DFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject);
    texture->SetHideFlags(kBuiltinTexture2DHideFlags);
    if (!texture->InitTexture(width, height, format, mipChain ? uint32_t(Texture2D::kMipmapsRequested) : 0u, 1, -1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    texture->UnshareTextureData();
    const SharedTextureData* data = texture->GetImageData();
    if (data != nullptr && data->HasBytes())
    {
        uint8_t* row = data->GetImageData(0, 0);
        const int32_t deviceWidth = texture->GetGLWidth();
        const int32_t deviceHeight = texture->GetGLHeight();
        for (int32_t y = 0; y < data->GetHeight(); ++y)
            for (int32_t x = 0; x < data->GetWidth(); ++x)
                function(reinterpret_cast<Texel*>(row + (size_t(y) * size_t(data->GetWidth()) + size_t(x)) * size_t(step)), x, y, deviceWidth,
                    deviceHeight);
    }
    if (mipChain)
        texture->RebuildMipMapAndUpload();
    else
        texture->UploadWithoutMipRebuild();
    return texture;
}

// The rotation texture's random sequence (xorshift128 from seed 0), restarted for every set made
// so that each set holds the same rotations.
Rand s_Random;

void RandomRotationPixel(ColorRGBA32* texel, int32_t, int32_t, int32_t, int32_t)
{
    const float angle = float(s_Random.Get() & 0x7FFFFFu) * (1.0f / 8388608.0f) * 6.2831853f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const uint8_t cosine = UnitToByte(c * 0.5f + 0.5f);
    *texel = ColorRGBA32(cosine, UnitToByte(0.5f - s * 0.5f), UnitToByte(s * 0.5f + 0.5f), cosine);
}

void HaloPixel(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t)
{
    const float half = float(width / 2);
    const float u = (float(x) - half + 0.5f) / half;
    const float v = (float(y) - half + 0.5f) / half;
    *texel = uint8_t((1.0f - std::min(u * u + v * v, 1.0f)) * 255.0f + 0.5f);
}

float AttenuationAt(int32_t x, int32_t width)
{
    return x < width - 1 ? LightAttenuation(float(x) / float(width)) : 0.0f;
}

float LinearToSRGB(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    return 1.0f;
}

// N.H raised to a power that follows the roughness, normalised and sRGB-encoded; the last column
// fades to 0 with the roughness near 0.
float SpecularLookup(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    const float roughness = float(y) / (float(height) - 0.5f);
    const float exponent = std::pow(10.0f / std::log2((1.0f - roughness) * 0.968f + 0.03f), 2.0f) * 0.25f;
    const float value = std::pow(nh, exponent) * ((exponent + 2.0f) / 6.2831853f) / 445.72195f;
    float result = LinearToSRGB(std::clamp(value, 0.0f, 1.0f));
    if (x == width - 1 && roughness <= 0.05f)
        result *= roughness / 0.05f;
    return result;
}

void SpecularPixel16(uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = uint16_t(SpecularLookup(x, y, width, height) * 65535.0f + 0.5f);
}

void SpecularPixel8(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = uint8_t(SpecularLookup(x, y, width, height) * 255.0f + 0.5f);
}

// Tile k of 16 (rows 4k to 4k + 3) of a cross-fade: tiles 0 to 7 set 0 to 7 pixels of the 4 x 4
// pattern by rank, tiles 8 to 15 set 9 to 16, so that a fade never shows exactly half.
uint8_t DitherMaskByte(int32_t tile, int32_t j)
{
    static const uint8_t kRank[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    if (tile < 8)
        return kRank[j] < tile ? 255 : 0;
    return kRank[j] >= 15 - tile ? 255 : 0;
}

void DitherMask2DPixel(uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    *texel = DitherMaskByte(y / 4, (y % 4) * 4 + x);
}

// A hidden (hide flags 61) volume whose texels the function writes, uploaded without mips.
template <typename Fill>
Texture3D* CreateBuiltinTexture3D(const char* name, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t colorSpace, Fill fill)
{
    Texture3D* texture = CreateTexture3DFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject);
    texture->SetHideFlags(kBuiltinObjectHideFlags);
    if (!texture->InitTexture(width, height, depth, format, false))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    fill(texture->GetImageData());
    return texture;
}

// A hidden (hide flags 61) sRGB array of one 1 x 1 RGBA32 element (one cubemap of a cube array)
// whose every texel is grey 128, uploaded without mips.
template <typename ArrayTexture>
ArrayTexture* CreateGreyArrayDefault(ArrayTexture* texture, const char* name)
{
    texture->SetHideFlags(kBuiltinObjectHideFlags);
    if (!texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(1);
    texture->SetName(name);
    std::memset(texture->GetImageData(), 128, size_t(texture->GetDataSize()));
    texture->Apply(false);
    return texture;
}

bool CanSampleR16()
{
    return GetGraphicsCaps().IsFormatSupported(kFormatR16_UNorm, 0, 0);
}

// The device's attenuation format; without one, R16 where the device samples it, else R8. Any
// format outside the five the ramp is written in falls back to Alpha8.
TextureFormat ChooseAttenuationFormat()
{
    TextureFormat format = GetGraphicsCaps().attenuationTextureFormat;
    if (format == -1)
        format = CanSampleR16() ? kTexFormatR16 : kTexFormatR8;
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

Texture2D* CreateAttenuationTexture()
{
    constexpr int32_t kWidth = 1024;
    const TextureFormat format = ChooseAttenuationFormat();
    Texture2D* texture = nullptr;
    switch (format)
    {
        case kTexFormatR16: texture = CreateBuiltinTexture2D("KestuAttenuation", kWidth, 1, format, &AttenuationPixel16, 0, false); break;
        case kTexFormatRHalf: texture = CreateBuiltinTexture2D("KestuAttenuation", kWidth, 1, format, &AttenuationPixelHalf, 0, false); break;
        case kTexFormatRGBAHalf: texture = CreateBuiltinTexture2D("KestuAttenuation", kWidth, 1, format, &AttenuationPixelHalf4, 0, false); break;
        default: texture = CreateBuiltinTexture2D("KestuAttenuation", kWidth, 1, format, &AttenuationPixel8, 0, false); break;
    }
    if (texture != nullptr)
        ClampWrap(*texture);
    return texture;
}

Texture2D* CreateSolid(const char* name, int32_t size, BuiltinPixelFunctionRGBA32 function, int32_t colorSpace, bool mipChain = false)
{
    return CreateBuiltinTexture2D(name, size, size, kTexFormatRGBA32, function, colorSpace, mipChain);
}

Texture2D* Clamped(Texture2D* texture)
{
    if (texture != nullptr)
        ClampWrap(*texture);
    return texture;
}

TextureID IDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// Environments 0 to 22 of the device's built-in textures; 23 and up belong to the reflection
// probes and the light probe volumes.
void InstallBuiltinTextureProperties()
{
    if (!IsGfxDeviceCreated())
        return;
    const Texture* const kTextures[kInstalledPropertyCount] = {s_Set.white, s_Set.black, s_Set.red, s_Set.grey, s_Set.grey, s_Set.linearGrey,
        s_Set.linearGrey, s_Set.grayscaleRamp, s_Set.grayscaleRamp, s_Set.normalMap, s_Set.blackCube, s_Set.black, s_Set.black, s_Set.black,
        s_Set.white, s_Set.black, s_Set.black, s_Set.black, s_Set.ditherMask3D, s_Set.ditherMask2D, s_Set.randomRotation, s_Set.nhxRoughness,
        s_Set.blackCube};
    GfxDevice& device = *GetGfxDevice();
    device.SetBuiltinTexturesInstalled(true);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int32_t index = 0; index < kInstalledPropertyCount; ++index)
    {
        const Texture* texture = kTextures[index];
        builtins.texEnvs[index].values[0] = int32_t(IDOf(texture));
        builtins.texEnvs[index].values[1] = texture != nullptr ? int32_t(texture->GetDimension()) : kTexDimNone;
    }
    builtins.dirty = 1;
}
} // namespace

void AttenuationPixel16(uint16_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    *texel = uint16_t(AttenuationAt(x, width) * 65535.0f + 0.5f);
}

void AttenuationPixel8(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    *texel = uint8_t(AttenuationAt(x, width) * 255.0f + 0.5f);
}

void AttenuationPixelHalf(HalfTexel* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    texel->bits = FloatToHalf(AttenuationAt(x, width));
}

void AttenuationPixelHalf4(HalfTexel* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    const uint16_t half = FloatToHalf(AttenuationAt(x, width));
    for (int32_t channel = 0; channel < 4; ++channel)
        texel[channel].bits = half;
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunctionRGBA32 function,
    int32_t colorSpace, bool mipChain)
{
    return BuildTexture2D<ColorRGBA32>(name, width, height, format, function, colorSpace, mipChain, 4, 4);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunction8 function,
    int32_t colorSpace, bool mipChain)
{
    return BuildTexture2D<uint8_t>(name, width, height, format, function, colorSpace, mipChain, 1, 1);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunction16 function,
    int32_t colorSpace, bool mipChain)
{
    return BuildTexture2D<uint16_t>(name, width, height, format, function, colorSpace, mipChain, 2, 2);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunctionHalf function,
    int32_t colorSpace, bool mipChain)
{
    if (format != kTexFormatRHalf && format != kTexFormatRGBAHalf)
    {
        ErrorStringMsg("TextureFormat %d does not match the pixel function of built-in texture '%s'", int(format), name != nullptr ? name : "");
        return nullptr;
    }
    return BuildTexture2D<HalfTexel>(name, width, height, format, function, colorSpace, mipChain, 2, 8);
}

Cubemap* CreateBuiltinCubemap(const char* name, const ColorRGBA32& value)
{
    Cubemap* cube = CreateCubemapFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject);
    cube->SetHideFlags(kBuiltinObjectHideFlags);
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1))
    {
        DestroySingleObject(cube);
        return nullptr;
    }
    cube->SetStoredColorSpaceNoApply(1);
    cube->SetName(name);
    cube->UnshareTextureData();
    const SharedTextureData* data = cube->GetImageData();
    if (data != nullptr && data->HasBytes())
        for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
            std::memcpy(data->GetImageData(face, 0), &value, sizeof(value));
    cube->UploadWithoutMipRebuild();
    ClampWrap(*cube);
    return cube;
}

void InitBuiltinTextures()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_Set.normalMap = CreateSolid("KestuNormalMap", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(127, 127, 255, 255); }, 0);
    s_Set.white = CreateSolid("KestuWhite", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(255, 255, 255, 255); }, 1);
    s_Set.black = CreateSolid("KestuBlack", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(0, 0, 0, 0); }, 1);
    s_Random.SetSeed(0);
    s_Set.randomRotation = CreateSolid("KestuRandomRotation", 16, &RandomRotationPixel, 0);
    s_Set.red = CreateSolid("KestuRed", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(255, 0, 0, 0); }, 1, true);
    s_Set.grey = CreateSolid("KestuGrey", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(127, 127, 127, 127); }, 1);
    s_Set.linearGrey =
        CreateSolid("KestuLinearGrey", 4, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(127, 127, 127, 127); }, 0);
    s_Set.grayscaleRamp = Clamped(CreateBuiltinTexture2D("KestuGrayscaleRamp", 256, 2, kTexFormatRGBA32,
        [](ColorRGBA32* t, int32_t x, int32_t, int32_t, int32_t) { *t = ColorRGBA32(uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x)); }, 0, false));
    s_Set.halo = Clamped(CreateBuiltinTexture2D("KestuHalo", 64, 64, kTexFormatAlpha8, &HaloPixel, 0, false));
    s_Set.attenuation = CreateAttenuationTexture();
    s_Set.blackCube = CreateBuiltinCubemap("KestuBlackCube", ColorRGBA32(0, 0, 0, 0));
    s_Set.default2D =
        CreateSolid("KestuDefault2D", 16, [](ColorRGBA32* t, int32_t, int32_t, int32_t, int32_t) { *t = ColorRGBA32(128, 128, 128, 128); }, 1);
    const bool volumes = GetGraphicsCaps().has3DTextures;
    if (volumes)
    {
        s_Set.default3D = CreateBuiltinTexture3D("KestuDefault3D", 1, 1, 1, kTexFormatRGBA32, 1, [](uint8_t* texel) { std::memset(texel, 128, 4); });
        if (s_Set.default3D != nullptr)
            s_Set.default3D->Apply(false);
    }
    if (GetGraphicsCaps().has2DArrayTextures)
        s_Set.default2DArray = CreateGreyArrayDefault(CreateTexture2DArrayFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject), "KestuDefault2DArray");
    if (GetGraphicsCaps().hasCubeArrayTextures)
        s_Set.defaultCubeArray = CreateGreyArrayDefault(CreateCubemapArrayFromCode(kPostLoadCreated, MemLabelIdentifier::BaseObject), "KestuDefaultCubeArray");
    s_Set.defaultCube = CreateBuiltinCubemap("KestuDefaultCube", ColorRGBA32(128, 128, 128, 128));

    SetDefaultTextureIDForDimension(kTexDim2D, IDOf(s_Set.default2D));
    SetDefaultTextureIDForDimension(kTexDim3D, IDOf(s_Set.default3D));
    SetDefaultTextureIDForDimension(kTexDimCUBE, IDOf(s_Set.defaultCube));
    SetDefaultTextureIDForDimension(kTexDim2DArray, IDOf(s_Set.default2DArray));
    SetDefaultTextureIDForDimension(kTexDimCubeArray, IDOf(s_Set.defaultCubeArray));
    BuildDefaultTexEnvs(IDOf(s_Set.default2D));

    // The volume mask holds the 2D mask's bytes, tile k as depth slice k.
    if (volumes)
        s_Set.ditherMask3D = CreateBuiltinTexture3D("KestuDitherMask3D", 4, 4, 16, kTexFormatAlpha8, 0, [](uint8_t* bytes) {
            for (int32_t i = 0; i < 256; ++i)
                bytes[i] = DitherMaskByte(i / 16, i % 16);
        });
    if (Texture3D* mask = s_Set.ditherMask3D)
    {
        mask->GetSettings().m_FilterMode = kTexFilterNearest;
        mask->GetSettings().m_Aniso = 0;
        mask->Apply(false);
    }
    if (Texture2D* mask = CreateBuiltinTexture2D("KestuDitherMask2D", 4, 64, kTexFormatAlpha8, &DitherMask2DPixel, 0, false))
    {
        mask->GetSettings().m_FilterMode = kTexFilterNearest;
        mask->ApplySettings();
        s_Set.ditherMask2D = mask;
    }
    s_Set.nhxRoughness = Clamped(CanSampleR16() ? CreateBuiltinTexture2D("KestuNHxRoughness", 256, 64, kTexFormatR16, &SpecularPixel16, 0, false)
                                                : CreateBuiltinTexture2D("KestuNHxRoughness", 256, 64, kTexFormatR8, &SpecularPixel8, 0, false));
    SetDefaultTextureIDForDimension(kTexDimAny, IDOf(s_Set.default2D));
    InstallBuiltinTextureProperties();
}

void ClearBuiltinTextures()
{
    s_Initialized = false;
    s_Set = BuiltinSet{};
    ResetDefaultTexEnvs();
}

Texture2D* GetBuiltinWhiteTexture()
{
    return s_Set.white;
}

Texture2D* GetBuiltinBlackTexture()
{
    return s_Set.black;
}

Texture2D* GetBuiltinHaloTexture()
{
    return s_Set.halo;
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return s_Set.attenuation;
}

Cubemap* GetBuiltinBlackCubeTexture()
{
    return s_Set.blackCube;
}

TextureID GetBlackTextureID()
{
    return IDOf(s_Set.black);
}

TextureID GetBlackCubeTextureID()
{
    return IDOf(s_Set.blackCube);
}
