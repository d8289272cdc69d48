// Translations between Metal's enumerations (MTLPixelFormat; MTLVertexFormat and MTLDataType as
// their numbers) and the engine's format codes. Pure functions over constant tables: any thread.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"

// The texture format (TextureFormat) a pixel format reads back as: R8, R16, RG16, RGHalf, RGBA32,
// RGBAHalf, RGBAFloat for the formats listed, BGRA32 for every other one. Some give a smaller
// pixel than their own: size buffers from the texture's own pixel
// (GetPixelFormatBytesPerPixelMetal).
int32_t GetTextureFormatFromPixelFormatMetal(uint32_t pixelFormat);
// Bytes of one pixel; 0 for compressed, unlisted and A8 formats.
uint32_t GetPixelFormatBytesPerPixelMetal(uint32_t pixelFormat);
// The smallest edge of one level: 16 and 8 for the PVRTC formats, 4 for EAC and ETC2, the block
// edge of the square ASTC formats, 1 otherwise.
int32_t GetPixelFormatMinimumSizeMetal(uint32_t pixelFormat);
bool IsColorRenderablePixelFormatMetal(uint32_t pixelFormat);
// The colour-renderable formats without the integer ones and RGBA32Float.
bool IsBlendablePixelFormatMetal(uint32_t pixelFormat);
// The vertex format of a present channel (engine format 0 to 12, dimension 1 to 4 in the low four
// bits); 0 (invalid) for a single 8- or 16-bit component and for anything out of the table.
uint32_t GetVertexFormatMetal(const VertexChannelInfo& channel);
// The vertex format of a shader data type; 0 for types with no such format (scalar halves, shorts
// and chars among them).
uint32_t GetVertexFormatForDataTypeMetal(uint32_t dataType);
// The element size of a data type rounded up to a power of two (0 for an unlisted type), and its
// format (with the scalar small types' own formats) when asked.
uint32_t GetVertexFormatAndSizeForDataTypeMetal(uint32_t dataType, uint32_t* vertexFormat = nullptr);
