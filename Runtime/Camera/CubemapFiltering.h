// Filters over cube render textures: blending two cubes into a third and building the blurred
// mip chain of glossy reflections. Each draws one quad per face and mip, whose texture
// coordinates are the face's corner directions, with a hidden material made on first use from
// "Hidden/CubeBlend", "Hidden/CubeCopy" or "Hidden/CubeBlur".
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

class GfxDevice;
class Material;
class RenderTexture;
class Texture;

// What a face draw applies: the material's pass (already set up), the sheet of per-draw values
// (applied and then reset by each draw) and the device.
struct CubeFaceDrawState
{
    explicit CubeFaceDrawState(GfxDevice& gfxDevice) : properties(MemLabelIdentifier::TempAlloc), device(&gfxDevice) {}

    Material* material = nullptr;
    int32_t pass = 0;
    // The vertex channels the applied pass reads.
    uint32_t channels = 0;
    ShaderPropertySheet properties;
    GfxDevice* device = nullptr;
};

// One quad over the destination's face at that mip, at depth z.
void DrawCubeFace(GfxDevice& device, CubeFaceDrawState& state, RenderTexture* destination, int32_t mip, int32_t face, float z);

// Every face and mip of the destination as a x t + b x (1 - t), t clamped to 0..1 (only mip 0
// when the destination has no mips or generates them). False without the shader.
bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float factor);

// The blurred mips of the source from firstMip to lastMip, ping-ponging with the destination;
// with finish (once the chain reaches 1 x 1) the source's mips are resampled from the
// destination's chain. Flags bit 0: the destination's mip firstMip - 1 is already current.
// -1 on a null texture or a missing shader; else 1 when the chain is complete for face 5.
int32_t ConvolveCubemap(RenderTexture* source, RenderTexture* destination, uint32_t flags, uint32_t faceMask, int32_t firstMip, int32_t lastMip, bool finish);

// The cached materials forgotten (they go with the other engine objects).
void ForgetCubeFilterMaterials();
