// The three format enumerations and their tables: GraphicsFormat, the device-level format every
// device, the capabilities and the conversions speak (0 to 146, with one constant descriptor
// each); TextureFormat, the layout of texture data in assets and CPU images (0 to 65); and
// RenderTextureFormat, the colour layout of render targets (0 to 28). The tables are static and
// read without locks from any thread.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum : GraphicsFormat
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatRG8_SRGB = 2,
    kFormatRGB8_SRGB = 3,
    kFormatRGBA8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatRG8_UNorm = 6,
    kFormatRGB8_UNorm = 7,
    kFormatRGBA8_UNorm = 8,
    kFormatR8_SNorm = 9,
    kFormatRG8_SNorm = 10,
    kFormatRGB8_SNorm = 11,
    kFormatRGBA8_SNorm = 12,
    kFormatR8_UInt = 13,
    kFormatRG8_UInt = 14,
    kFormatRGB8_UInt = 15,
    kFormatRGBA8_UInt = 16,
    kFormatR8_SInt = 17,
    kFormatRG8_SInt = 18,
    kFormatRGB8_SInt = 19,
    kFormatRGBA8_SInt = 20,
    kFormatR16_UNorm = 21,
    kFormatRG16_UNorm = 22,
    kFormatRGB16_UNorm = 23,
    kFormatRGBA16_UNorm = 24,
    kFormatR16_SNorm = 25,
    kFormatRG16_SNorm = 26,
    kFormatRGB16_SNorm = 27,
    kFormatRGBA16_SNorm = 28,
    kFormatR16_UInt = 29,
    kFormatRG16_UInt = 30,
    kFormatRGB16_UInt = 31,
    kFormatRGBA16_UInt = 32,
    kFormatR16_SInt = 33,
    kFormatRG16_SInt = 34,
    kFormatRGB16_SInt = 35,
    kFormatRGBA16_SInt = 36,
    kFormatR32_UInt = 37,
    kFormatRG32_UInt = 38,
    kFormatRGB32_UInt = 39,
    kFormatRGBA32_UInt = 40,
    kFormatR32_SInt = 41,
    kFormatRG32_SInt = 42,
    kFormatRGB32_SInt = 43,
    kFormatRGBA32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatRG16_SFloat = 46,
    kFormatRGB16_SFloat = 47,
    kFormatRGBA16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatRG32_SFloat = 50,
    kFormatRGB32_SFloat = 51,
    kFormatRGBA32_SFloat = 52,
    kFormatL8_UNorm = 53,
    kFormatA8_UNorm = 54,
    kFormatA16_UNorm = 55,
    kFormatBGR8_SRGB = 56,
    kFormatBGRA8_SRGB = 57,
    kFormatBGR8_UNorm = 58,
    kFormatBGRA8_UNorm = 59,
    kFormatBGR8_SNorm = 60,
    kFormatBGRA8_SNorm = 61,
    kFormatBGR8_UInt = 62,
    kFormatBGRA8_UInt = 63,
    kFormatBGR8_SInt = 64,
    kFormatBGRA8_SInt = 65,
    kFormatRGBA4_UNorm = 66,
    kFormatBGRA4_UNorm = 67,
    kFormatR5G6B5_UNorm = 68,
    kFormatB5G6R5_UNorm = 69,
    kFormatRGB5A1_UNorm = 70,
    kFormatBGR5A1_UNorm = 71,
    kFormatA1RGB5_UNorm = 72,
    kFormatRGB9E5_UFloat = 73,
    kFormatRG11B10_UFloat = 74,
    kFormatRGB10A2_UNorm = 75,
    kFormatRGB10A2_UInt = 76,
    kFormatRGB10A2_SInt = 77,
    kFormatBGR10A2_UNorm = 78,
    kFormatBGR10A2_UInt = 79,
    kFormatBGR10A2_SInt = 80,
    kFormatBGR10A2XR_SRGB = 81,
    kFormatBGR10A2XR_UNorm = 82,
    kFormatBGR10XR_SRGB = 83,
    kFormatBGR10XR_UNorm = 84,
    kFormatBGRA10XR_SRGB = 85,
    kFormatBGRA10XR_UNorm = 86,
    kFormatARGB8_SRGB = 87,
    kFormatARGB8_UNorm = 88,
    kFormatARGB32_SFloat = 89,
    kFormatD16_UNorm = 90,
    kFormatD24_UNorm = 91,
    kFormatD24_UNorm_S8_UInt = 92,
    kFormatD32_SFloat = 93,
    kFormatD32_SFloat_S8_UInt = 94,
    kFormatS8_UInt = 95,
    kFormatRGBA_DXT1_SRGB = 96,
    kFormatRGBA_DXT1_UNorm = 97,
    kFormatRGBA_DXT3_SRGB = 98,
    kFormatRGBA_DXT3_UNorm = 99,
    kFormatRGBA_DXT5_SRGB = 100,
    kFormatRGBA_DXT5_UNorm = 101,
    kFormatR_BC4_UNorm = 102,
    kFormatR_BC4_SNorm = 103,
    kFormatRG_BC5_UNorm = 104,
    kFormatRG_BC5_SNorm = 105,
    kFormatRGB_BC6H_UFloat = 106,
    kFormatRGB_BC6H_SFloat = 107,
    kFormatRGBA_BC7_SRGB = 108,
    kFormatRGBA_BC7_UNorm = 109,
    kFormatRGB_PVRTC_2BPP_SRGB = 110,
    kFormatRGB_PVRTC_2BPP_UNorm = 111,
    kFormatRGB_PVRTC_4BPP_SRGB = 112,
    kFormatRGB_PVRTC_4BPP_UNorm = 113,
    kFormatRGBA_PVRTC_2BPP_SRGB = 114,
    kFormatRGBA_PVRTC_2BPP_UNorm = 115,
    kFormatRGBA_PVRTC_4BPP_SRGB = 116,
    kFormatRGBA_PVRTC_4BPP_UNorm = 117,
    kFormatRGB_ETC_UNorm = 118,
    kFormatRGB_ETC2_SRGB = 119,
    kFormatRGB_ETC2_UNorm = 120,
    kFormatRGB_A1_ETC2_SRGB = 121,
    kFormatRGB_A1_ETC2_UNorm = 122,
    kFormatRGBA_ETC2_SRGB = 123,
    kFormatRGBA_ETC2_UNorm = 124,
    kFormatR_EAC_UNorm = 125,
    kFormatR_EAC_SNorm = 126,
    kFormatRG_EAC_UNorm = 127,
    kFormatRG_EAC_SNorm = 128,
    kFormatRGBA_ASTC4X4_SRGB = 129,
    kFormatRGBA_ASTC4X4_UNorm = 130,
    kFormatRGBA_ASTC5X5_SRGB = 131,
    kFormatRGBA_ASTC5X5_UNorm = 132,
    kFormatRGBA_ASTC6X6_SRGB = 133,
    kFormatRGBA_ASTC6X6_UNorm = 134,
    kFormatRGBA_ASTC8X8_SRGB = 135,
    kFormatRGBA_ASTC8X8_UNorm = 136,
    kFormatRGBA_ASTC10X10_SRGB = 137,
    kFormatRGBA_ASTC10X10_UNorm = 138,
    kFormatRGBA_ASTC12X12_SRGB = 139,
    kFormatRGBA_ASTC12X12_UNorm = 140,
    kFormatYUV = 141,
    kFormatAutoDefault = 142,
    kFormatAutoDefaultHDR = 143,
    kFormatAutoDepth = 144,
    kFormatAutoShadow = 145,
    kFormatAutoVideo = 146,
    kGraphicsFormatCount = 147,
};

enum : TextureFormat
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9E5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1_Crunch = 28,
    kTexFormatDXT5_Crunch = 29,
    kTexFormatPVRTC_RGB_2BPP = 30,
    kTexFormatPVRTC_RGBA_2BPP = 31,
    kTexFormatPVRTC_RGB_4BPP = 32,
    kTexFormatPVRTC_RGBA_4BPP = 33,
    kTexFormatETC_RGB = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_Signed = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_Signed = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA_Punchthrough = 46,
    kTexFormatETC2_RGBA = 47,
    kTexFormatASTC_RGB_4X4 = 48,
    kTexFormatASTC_RGB_5X5 = 49,
    kTexFormatASTC_RGB_6X6 = 50,
    kTexFormatASTC_RGB_8X8 = 51,
    kTexFormatASTC_RGB_10X10 = 52,
    kTexFormatASTC_RGB_12X12 = 53,
    kTexFormatASTC_RGBA_4X4 = 54,
    kTexFormatASTC_RGBA_5X5 = 55,
    kTexFormatASTC_RGBA_6X6 = 56,
    kTexFormatASTC_RGBA_8X8 = 57,
    kTexFormatASTC_RGBA_10X10 = 58,
    kTexFormatASTC_RGBA_12X12 = 59,
    kTexFormatETC_RGB_Variant = 60,
    kTexFormatETC_RGBA_Variant = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGB_Crunch = 64,
    kTexFormatETC2_RGBA_Crunch = 65,
    kTexFormatCount = 66, // 35 to 40 are not assigned
    // Layouts of CPU images and the image converters only; no texture is made with them.
    kTexFormatABGR32 = 1000,
    kTexFormatLuminance8 = 1001,
    kTexFormatARGB1555 = 1002,
};

enum : RenderTextureFormat
{
    kRTFormatRGBA32 = 0,
    kRTFormatDepth = 1,
    kRTFormatRGBAHalf = 2,
    kRTFormatShadowmap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatRGB10A2 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatRGBA64 = 10,
    kRTFormatRGBAFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatRGBAInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatBGRA32 = 20,
    kRTFormatVideo = 21,
    kRTFormatRG11B10Float = 22,
    kRTFormatRG32 = 23,
    kRTFormatRGBA64UInt = 24,
    kRTFormatRG16 = 25,
    kRTFormatBGRA10XR = 26,
    kRTFormatBGR10XR = 27,
    kRTFormatR16 = 28,
    kRTFormatCount = 29, // also "no render-texture format"
};

// Flags of a graphics format's descriptor.
enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2, // the display name is the block name
    kFormatFlagSRGB = 0x4,
    kFormatFlagNormalized = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagIEEEFloat = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagMinimumBlockSize = 0x400, // an image is never smaller than one block
    kFormatFlagExtraRenderUsage = 0x1000,
};

// What a stored channel carries, in the four channel codes of a descriptor: a component, or
// nothing (reading as zero or as one). A device with texture swizzles takes the four codes as
// the sources of red, green, blue and alpha.
enum GraphicsFormatChannel : uint32_t
{
    kChannelRed = 0,
    kChannelGreen = 1,
    kChannelBlue = 2,
    kChannelAlpha = 3,
    kChannelZero = 4,
    kChannelOne = 5,
};

// One graphics format's constant description.
struct GraphicsFormatDesc
{
    uint8_t blockSize; // bytes of a block (of a pixel for 1x1 blocks)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t channels[4]; // in memory order
    // The format to try when a device cannot use this one (0: none); following fallbacks forms
    // the format's fallback chain.
    GraphicsFormat fallbackFormat;
    // The format of the same family with alpha: itself when it has alpha, 0 when none has.
    GraphicsFormat alphaFormat;
    TextureFormat textureFormat; // 0 when there is none
    RenderTextureFormat renderTextureFormat; // kRTFormatCount when there is none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    // The compression scheme or packed layout named in display names ("" for plain formats).
    const char* blockName;
    uint32_t flags;
};

// Every query below reads a value outside 0..146 as kFormatNone: formats come from files and
// from scripts, so no lookup leaves the table.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
GraphicsFormat GetGraphicsFormatFallback(GraphicsFormat format);
uint32_t GetGraphicsFormatBlockSize(GraphicsFormat format);
// Whether a texture of one format can be copied texel for texel into the other: only between
// formats of the same block size.
bool CanCopyTextureBetweenGraphicsFormats(GraphicsFormat source, GraphicsFormat destination);
uint32_t GetGraphicsFormatColorComponents(GraphicsFormat format);
uint32_t GetGraphicsFormatAlphaComponents(GraphicsFormat format);
bool IsCompressedGraphicsFormat(GraphicsFormat format);
bool IsSRGBGraphicsFormat(GraphicsFormat format);
bool IsIntegerGraphicsFormat(GraphicsFormat format);
bool IsIEEEFloatGraphicsFormat(GraphicsFormat format);
bool IsDepthGraphicsFormat(GraphicsFormat format);
bool IsStencilGraphicsFormat(GraphicsFormat format);
// Floating point with 4 (2) bytes per component: RGB9E5's 4 bytes over 3 components are not.
bool IsFloat32GraphicsFormat(GraphicsFormat format);
bool IsHalfGraphicsFormat(GraphicsFormat format);
// The packed 16-bit colour formats (66 to 72), which a device does not swizzle.
bool IsPackedColor16GraphicsFormat(GraphicsFormat format);
// width x block size / block width; 0 for a negative width and for a format without blocks.
uint32_t GetGraphicsFormatRowBytes(int32_t width, GraphicsFormat format);
// The smallest side of an image: the largest block side for the formats that never go below
// one block, else 1.
uint32_t GetGraphicsFormatMinimumSize(GraphicsFormat format);
// Bytes of one image of the size (PVRTC, ETC and EAC by their bit rate, the other compressed
// formats in whole blocks); 0 for an empty size. The image form multiplies by the depth.
uint64_t ComputeGraphicsFormatMipSize(int32_t width, int32_t height, GraphicsFormat format);
uint64_t ComputeGraphicsFormatImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
// The display name ("RGBA8 UNorm", "RGBA Compressed DXT5 sRGB", "D24 UNorm S8 UInt"); constant
// text, never null.
const char* GetGraphicsFormatName(GraphicsFormat format);
// Prints "WARNING: <display name> format is not supported, decompressing texture" on the console.
void WarnGraphicsFormatDecompressed(GraphicsFormat format);
// Converts count images of width x height from one format into another, the destination rows
// rowBytes apart. Converts between formats of one byte per component (unsigned or sRGB normalised,
// missing colour components 0 and missing alpha 1), RGBA 32-bit floats into those formats
// (clamped to 0..1), those formats into RGBA 16- or 32-bit floats, the ARGB4444 and RGBA4444
// texture layouts (BGRA4 and RGBA4 UNorm) into each other, and copies a format into
// itself. A compressed source is decoded by the installed decoder into the destination's texture
// format (rows packed) when one is installed. False for any other pair.
bool ConvertImageGraphicsFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination, uint32_t rowBytes, int32_t width, int32_t height,
                                int32_t count);
TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format);
// The CPU decoder of compressed images (installed by the texture layer): (format, target, width,
// height, source, source bytes, destination width, destination height, destination).
typedef bool (*CompressedImageDecoder)(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const void* source, uint64_t sourceSize,
    int32_t destinationWidth, int32_t destinationHeight, void* destination);
void SetCompressedImageDecoder(CompressedImageDecoder decoder);
// The render-texture format of a graphics format; kRTFormatCount when it has none.
RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format);

// The graphics formats of a texture or render-texture format: the linear one and the sRGB one
// (0 when the format has no sRGB form).
struct GraphicsFormatPair
{
    GraphicsFormat linear;
    GraphicsFormat sRGB;
};
// kTexFormatCount pairs, indexed by texture format, and kRTFormatCount pairs, indexed by
// render-texture format.
const GraphicsFormatPair* GetTextureFormatGraphicsFormats();
const GraphicsFormatPair* GetRenderTextureFormatGraphicsFormats();
// The sRGB column when asked for and not 0, else the linear one; kFormatNone for a value
// outside the table.
GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB);

// Texture formats. A value outside 0..65 (and, for the byte sizes, 1000..1002) answers as
// format 0: 0 bytes, not compressed, not valid, no alpha, blocks of 1.
//
// Bytes of one pixel in rows of the texture format (0 for block-compressed, crunched and
// unassigned values); 4, 1 and 2 for the image-only 1000, 1001 and 1002.
int32_t GetBytesPerPixel(TextureFormat format);
// width x bytes per pixel; 0 for a negative width or a row past 2^31 bytes.
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format);
// Bytes of one width x height image of the texture format (blocks for block-compressed
// formats); 0 for an empty size.
uint64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format);
// Block-compressed data (DXT, BC, crunched, PVRTC, ETC, EAC, ASTC); the two ETC variants 60 and
// 61 are not.
bool IsCompressedTextureFormat(TextureFormat format);
// Accepted for a 2D texture.
bool IsValidTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
// The side of the block the device size is rounded to: 4 for the 4x4-block formats, else 1
// (PVRTC and ASTC included).
int32_t GetTextureFormatBlockSize(TextureFormat format);
// The smallest width and height the device is given: 16 and 8 for the two PVRTC rates, 4 for
// the 4x4-block formats, else 1.
int32_t GetTextureFormatMinimumSize(TextureFormat format);
// The block format crunched data unpacks into (DXT1, DXT5, ETC_RGB, ETC2_RGBA); any other format
// is itself.
TextureFormat GetCrunchBaseFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// Half or float, RGB9E5 and BC6H included.
bool IsFloatOrHalfTextureFormat(TextureFormat format);
// A format pixels of a render target can be read into; RGB565 only on the OpenGL ES and Metal
// renderers.
bool IsReadPixelsTextureFormat(TextureFormat format, int32_t renderer);
bool IsHDRRenderTextureFormat(RenderTextureFormat format);
bool IsDepthRenderTextureFormat(RenderTextureFormat format);

// The anti-aliasing sample counts and the format usage a render target with as many samples
// needs: (3, 1), (9, 2), (10, 4), (11, 8).
struct SampleCountUsage
{
    int32_t usage;
    int32_t samples;
};
constexpr int32_t kSampleCountUsageCount = 4;
// Null outside 0..3.
const SampleCountUsage* GetSampleCountUsage(int32_t index);
// The index whose sample count is the argument; 0 when none is.
int32_t GetSampleCountIndex(int32_t samples);

// The zeroed bytes an image that owns its pixels allocates past them.
int32_t GetImageAllocationTail();

// Mip levels of a full chain: log2 of the largest side, rounded down, plus one; 0 for no side
// above 0.
int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth);
