// The OpenGL ES device's blitter: copies a texture (by texture ID) over the bound draw target
// with one triangle that covers it and a small program of its own, opaque or keeping alpha,
// with or without sRGB output. One record per process serves the shell's display copy (made
// anew with each master context); each record holds the one variant it was first built as.
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Utilities/BasicString.h"

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

struct BlitterGLES
{
    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    // 0 unless the variant samples without sRGB decoding.
    GLuint sampler = 0;
    GLint textureLocation = -1;
    GLint uvOffsetAndScaleLocation = -1;
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

    // Builds the variant when the record has no program yet (alpha: keep the texture's alpha;
    // srgb: sRGB output, by a sampler that skips decoding where the caps control decoding, else
    // by converting in the program) with its geometry and the device's states for it. Whether a
    // program exists.
    bool CreateShader(GfxDeviceGLES& device, bool alpha, bool srgb);
    // Draws the texture over the bound target, texture coordinates scaled by uvOffsetAndScale
    // (offset x, y, scale x, y). An ID of 0x100000 or more is reported ("Resource ID out of range
    // in GetResource: ...") and nothing drawn; an ID without a texture draws nothing.
    void Blit(GfxDeviceGLES& device, uint32_t textureID, const float uvOffsetAndScale[4]);
    // The region (x, y, width, height) of a sourceWidth x sourceHeight texture into the viewport,
    // the scissor off; the device's viewport and scissor are as before afterwards.
    void BlitRect(GfxDeviceGLES& device, int32_t sourceWidth, int32_t sourceHeight, uint32_t textureID, int32_t x, int32_t y, int32_t width, int32_t height,
                  const RectInt& viewport);
    // Deletes its GL objects and empties the record.
    void Destroy();

    // The process's record; a new master context starts it over (the old objects went with it).
    static BlitterGLES& Record();
};

// The whole texture (offset 0, scale 1).
void BlitTextureGLES(BlitterGLES& blitter, GfxDeviceGLES& device, uint32_t textureID);

// The blitter's two program texts for the level, variant and whether the caps control sRGB
// decoding (the conversion goes into the program only without).
struct BlitterShaderSourceGLES
{
    basic_string vertex;
    basic_string fragment;
};
BlitterShaderSourceGLES GetBlitterShaderSourceGLES(int32_t level, bool alpha, bool srgb, bool decodeControl);
