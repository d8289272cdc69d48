// The albedo and emission of a GI system's surfaces in the system's texture space: every
// renderer of the system drawn with its materials' Meta pass into an off-screen target whose
// pixels are the system's texels, read back, dilated over chart borders and box-filtered down to
// the system's size. Main thread, with the main-thread graphics device.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector4.h"

class ImageReference;
struct ChartMap;

// One renderer of the system: its instance ID and its lightmap scale-offset in the system.
struct GIMetaPassEntry
{
    int32_t instanceID;
    Vector4f scaleOffset;
};

enum GIMetaFlags : uint32_t
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaVertexControlX = 8,
};

enum GIMetaPassMode : int32_t
{
    kGIMetaPassAlbedo = 0,
    kGIMetaPassEmission = 1,
};

// RGBA8 texels (render size >> downsample count per side with dilateAndDownsample, else the
// render size) into output; false without a usable device or when the read-back fails. A chart
// map of another size than the render size is left out, with a warning.
bool RenderSystemAlbedo(int32_t renderWidth, int32_t renderHeight, const GIMetaPassEntry* entries, int32_t entryCount, uint8_t* output,
    int32_t downsampleCount, int32_t dilationPasses, uint32_t metaFlags, bool dilateAndDownsample, const ChartMap* chartMap);
// The same with RGBA half-float texels; the flags must hold 2 or 4.
bool RenderSystemEmission(int32_t renderWidth, int32_t renderHeight, const GIMetaPassEntry* entries, int32_t entryCount, uint16_t* output,
    int32_t downsampleCount, int32_t dilationPasses, uint32_t metaFlags, bool dilateAndDownsample, const ChartMap* chartMap);
// Draws the entries into a temporary target the image's size and reads it back into the image.
bool RenderMetaPass(GIMetaPassMode mode, const GIMetaPassEntry* entries, int32_t entryCount, uint32_t metaFlags, ImageReference& image, bool swizzle);
// Draws every entry with the current target and matrices.
void DrawMetaPassEntries(uint32_t metaFlags, const GIMetaPassEntry* entries, int32_t entryCount, GIMetaPassMode mode);

// One dilation pass over RGBA texels (coverage in the fourth channel): uncovered texels take the
// coverage-weighted mean of their covered neighbours (of the same chart when a map is given).
void DilateRGBA8(const uint8_t* input, uint8_t* output, int32_t width, int32_t height, const int32_t* chartMap);
void DilateRGBAHalf(const uint16_t* input, uint16_t* output, int32_t width, int32_t height, const int32_t* chartMap);
// Halves both sides in place, each texel the mean of the 2 x 2 it covers; the new sides are
// written back.
void DownsampleRGBA8(uint8_t* texels, int32_t& width, int32_t& height);
void DownsampleRGBAHalf(uint16_t* texels, int32_t& width, int32_t& height);
