// The small textures the engine makes at start-up, not loaded, for shaders and renderers to fall
// back on: plain colours, a flat normal map, a grey default for each texture dimension, black and
// grey cubemaps, a random-rotation texture, level-of-detail dither masks, the light attenuation
// ramp, the halo falloff and the specular lookup. Once made they fill the device's built-in
// texture environments 0 to 22 and the default binding of every dimension, so that a texture
// property left unset samples one of them.
//
// Textures of a kind the device lacks (volume textures, 2D arrays, cube arrays) are left out:
// their environments and defaults name texture 0.
//
// Main thread, at graphics start-up and shutdown.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Cubemap;
class Texture2D;
struct ColorRGBA32;

// One half-float channel (IEEE 754 binary16 bits).
struct HalfTexel
{
    uint16_t bits;
};

// Writes the texel at (x, y) of a texture of the given device size in the texture's format; the
// one-channel half functions write one HalfTexel, the four-channel ones four.
typedef void (*BuiltinPixelFunctionRGBA32)(ColorRGBA32* texel, int32_t x, int32_t y, int32_t width, int32_t height);
typedef void (*BuiltinPixelFunction8)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
typedef void (*BuiltinPixelFunction16)(uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
typedef void (*BuiltinPixelFunctionHalf)(HalfTexel* texel, int32_t x, int32_t y, int32_t width, int32_t height);

// A hidden (hide flags 125) 2D texture made by code: set up with one image, the full mip chain
// when mipChain is set, its colour space (1 sRGB) and the name (none when null), anisotropy 0,
// every texel of mip 0 written by the function row by row from y = 0, then uploaded (mips
// rebuilt first with a chain). Null, with the set-up's error, when the size or format is refused,
// or when the format's texel is not what the function writes.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunctionRGBA32 function,
    int32_t colorSpace, bool mipChain);
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunction8 function,
    int32_t colorSpace, bool mipChain);
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunction16 function,
    int32_t colorSpace, bool mipChain);
// RHalf (one channel) or RGBAHalf (four).
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, BuiltinPixelFunctionHalf function,
    int32_t colorSpace, bool mipChain);
// A hidden (hide flags 61) 1 x 1 RGBA32 sRGB cubemap whose six faces hold the value, uploaded and
// clamped.
Cubemap* CreateBuiltinCubemap(const char* name, const ColorRGBA32& value);

// The attenuation ramp over texel column x of width n: LightAttenuation(x / n), the last column 0.
void AttenuationPixel16(uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
void AttenuationPixel8(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
void AttenuationPixelHalf(HalfTexel* texel, int32_t x, int32_t y, int32_t width, int32_t height);
void AttenuationPixelHalf4(HalfTexel* texel, int32_t x, int32_t y, int32_t width, int32_t height);

// Creates the textures once (later calls return at once), fills the default bindings and the
// device's built-in texture environments. The render settings' class start-up runs it after the
// graphics device exists.
void InitBuiltinTextures();
// Forgets the textures and the default table without destroying them (they go with the other
// engine objects) and puts the default bindings back; a later InitBuiltinTextures makes a new set.
void ClearBuiltinTextures();

// Null before creation.
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinHaloTexture();
Texture2D* GetBuiltinAttenuationTexture();
Cubemap* GetBuiltinBlackCubeTexture();
// The device texture IDs of the black textures; 0 before creation.
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
