// Software decoders for block formats the device cannot sample: PVRTC (2 and 4 bits a pixel),
// ETC and ETC2 RGB (with punch-through alpha), ETC2 alpha and EAC (decoded at 8-bit precision),
// and ASTC (LDR, through libastcenc). DXT, BC4 to BC7, signed EAC and crunched data have no
// decoder here: crunched data is unpacked into its block format first.
//
// Decoding is re-entrant and may run on any thread; each thread keeps its own ASTC contexts.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GraphicsFormat.h"

// Prints the console warning of the format's family ("WARNING: ETC texture format is not
// supported, decompressing texture"), on every call.
void WarnTextureFormatDecompressed(TextureFormat format);

// Decodes one width x height image of the format from source (laid out as ComputeTextureSize
// describes; sourceSize bytes there) into destination, whose rows are destination width pixels
// apart. Targets: ETC and ETC2 RGB into RGB565 or RGBA32; punch-through and ETC2 RGBA into
// RGBA4444 or RGBA32; EAC R into R8, else (R, 0, 0, 255) RGBA32; EAC RG into RG16, else
// (R, G, 0, 255) RGBA32; PVRTC and ASTC always RGBA32. False, nothing written, for a format
// without a decoder, a target the format does not take, a source shorter than the image, and a
// PVRTC image whose sides are not powers of two.
bool DecompressImageData(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const void* source, uint64_t sourceSize,
    int32_t destinationWidth, int32_t destinationHeight, void* destination);
// The same, with the texture's sRGB flag (decoding does not depend on it).
bool DecompressTextureImage(TextureFormat format, TextureFormat target, int32_t width, int32_t height, const void* source, uint64_t sourceSize,
    int32_t destinationWidth, int32_t destinationHeight, void* destination, bool sRGB);

// Block index of PVRTC block (x, y) of a blocksX x blocksY image: the bits of x and y
// interleaved (y in the lower bit of each pair) over the smaller block count, the remaining high
// bits of the larger coordinate above them.
uint32_t PVRTCTwiddleIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY);

// The ASTC decoder's internal-error report: "ASTCenc: Internal error: File=<file> Line=<line>".
void ReportASTCDecoderError(const char* file, int32_t line);

// Installs DecompressImageData as the graphics-format converter's decoder of compressed sources.
void InstallTextureDecompression();
