// Small graphics helpers that texture, render-texture, shader and back-end code call: the depth
// format to create, the shader level of a capability mask, aspect-preserving fitting, the mip
// limit arithmetic, the format compressed data is decompressed into, the reload of graphics
// resources after a lost context, and the draw with an index buffer's own stride.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Rect.h"

// The first of the kind's candidates the device renders (kind 0: none; 1: D16, D24S8, D32S8;
// 2: D24S8, D32S8, D32S8), else the last candidate anyway. Another kind counts as 0.
GraphicsFormat ChooseSupportedDepthFormat(int32_t depthKind);

// The shader level (20, 25, 30, 35, 40, 45, 46 or 50) of a shader capability mask. A mask with
// neither bit 0 nor 0x21 has no level of its own: it answers 20 (and asserts in debug builds).
int32_t GetShaderLevelFromRequirements(uint32_t mask);

// The largest rectangle of the source's aspect that fits the target, centred (integer division
// throughout); all zero for an empty source.
RectInt FitRectPreservingAspect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);

// The mips to skip for a mip limit: the limit, lowered while the mip there would be 7 pixels or
// less both ways and once more with the flag, kept below the mip count and raised again while
// the mip is larger than the capabilities' maximum texture size.
int32_t CalculateMipSkipForLimit(int32_t mipLimit, int32_t mipCount, int32_t width, int32_t height, bool flag);
// Skips those mips of a texture: adds their bytes to skippedBytes and halves the size per mip;
// true when the remaining size is within the maximum texture size.
bool CalculateTextureSizeForMipLimit(int32_t mipLimit, TextureFormat format, int32_t mipCount, uint64_t& skippedBytes, int32_t& width, int32_t& height, int32_t& mipsSkipped, bool flag);

// RGBAHalf for BC6H data when half floats can be sampled, else RGBA32.
TextureFormat GetUncompressedFormatForDecompression(TextureFormat format);

// After a lost context (the OpenGL ES device): bit 2 reloads every texture, bit 1 logs "Cannot
// reload shaders on this platform", bit 0 releases every render texture's surfaces. The texture
// layer, which sits above the device, installs the two texture functions.
enum GraphicsResourceReloadFlags : uint32_t
{
    kReleaseRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
void ReloadGraphicsResources(uint32_t flags);
typedef void (*ReloadAllTexturesFunction)(bool unload, bool upload, bool third);
typedef void (*ReleaseAllRenderTexturesFunction)();
void SetGraphicsResourceReloadFunctions(ReloadAllTexturesFunction reloadAllTextures, ReleaseAllRenderTexturesFunction releaseAllRenderTextures);

// Binds a pass's programs with the values of the sheets (either may be null): a device that
// draws itself gets the values prepared and the pass through SetShadersThreadable; a recording
// client records it through SetShadersMainThread.
struct GfxPassPrograms;
class ShaderPropertySheet;
void SetShaders(GfxDevice& device, const GfxPassPrograms* programs, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

// DrawBuffers with the index buffer's own index stride (2 without an index buffer).
void DrawBuffersWithIndexBuffer(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);

// The quad clear GraphicsHelper::Clear falls back to: the built-in clear shader's pass, which
// lives above the device (the shader layer installs it). Without it such a clear draws nothing.
typedef void (*ClearWithQuadFunction)(GfxDevice& device, uint32_t clearFlags, const float color[4]);
void SetClearWithQuadFunction(ClearWithQuadFunction function);

namespace GraphicsHelper
{
// Clears the active target within the viewport: one device clear when the viewport covers the
// target, else the same clear scissored to the viewport, the previous scissor state (enabled with
// its rectangle, or disabled) restored afterwards. Nothing without a device.
// Where the device cannot clear (both eyes in one call without multiview, or a device that
// clears with a quad), the built-in clear shader's pass (clearFlags & 7) draws a quad in the
// colour over the viewport; depth and stencil values are not used then.
void Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil);
// Writes the unit square at depth 0.1 into the device's dynamic vertex buffer (20-byte vertices:
// position, then the rectangle's texture coordinates, rows swapped when flipping) and releases
// the chunk with 4 vertices; false when no space was given.
bool DrawQuad(GfxDevice& device, bool flip, float x, float y, float width, float height);
// Draws the quad DrawQuad wrote, as position and first texture coordinate, declaring the ones of
// the two the pass's channel mask reads.
void DrawQuadBuffers(GfxDevice& device, uint32_t channelMask);
}
