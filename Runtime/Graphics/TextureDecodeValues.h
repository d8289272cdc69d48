// The decode vector shaders undo a texture's colour encoding with: multiplier, exponent,
// offset and alpha flag (1 when the encoding keeps a scale in alpha). RGBM lightmaps (usage 2, 5
// and 9), doubled-range data (1 and 7) and uncompressed normal maps (4) have their own; every
// other usage decodes as plain colour (1, 1, 0, 0).
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector4.h"

// usage: the texture's lightmap-format tag (values outside 0..9 read as 0); linear: the
// project renders in linear space and the texture holds sRGB data.
Vector4f GetTextureDecodeValues(int32_t usage, bool linear);
// The same scaled by an intensity, which a linear colour space (colorSpace 1) converts from
// sRGB first.
Vector4f GetTextureDecodeValuesWithIntensity(int32_t usage, bool linear, int32_t colorSpace, float intensity);
// The decode vector of a lightmap: its lightmap-format tag and the colour-space value the caller
// passes (the texture's own in a linear project, 0 otherwise); (0, 0) without a lightmap.
Vector4f ComputeLightmapDecodeValues(int32_t usage, int32_t colorSpace);
