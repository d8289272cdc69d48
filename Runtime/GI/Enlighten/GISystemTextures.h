// The engine textures the real-time GI keeps its per-atlas output in, named after the kind of GI
// data each holds. Main thread.
#pragma once
#include <cstdint>
#include <optional>
#include "Runtime/Allocator/MemoryLabels.h"

class Texture2D;

// Values fixed: they name the kinds everywhere GI textures are made.
enum GITextureType : int32_t
{
    kGITextureTypeCharting = 0,
    kGITextureTypeAlbedo = 1,
    kGITextureTypeEmissive = 2,
    kGITextureTypeIrradiance = 3,
    kGITextureTypeDirectionality = 4,
    kGITextureTypeBaked = 5,
    kGITextureTypeBakedDirectional = 6,
    kGITextureTypeInputWorkspace = 7,
    kGITextureTypeBakedAlbedo = 9,
    kGITextureTypeBakedEmissive = 10,
    kGITextureTypeBakedCharting = 11,
    kGITextureTypeBakedTexelValidity = 12,
    kGITextureTypeBakedUVOverlap = 13,
    kGITextureTypeBakedLightmapCulling = 14,
};

// A new zero-filled, uploaded texture named "Kestu GI (WxH)" plus the kind's suffix, in the
// kind's format, lightmap format and colour space. With a label its pixels live under that label
// (flag 16); without, the texture is made under BaseObject. Null when it cannot be made.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType kind, std::optional<MemLabelId> label);
