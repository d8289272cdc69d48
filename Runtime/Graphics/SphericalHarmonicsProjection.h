// The projection of one cubemap face into second-order spherical harmonics, for ambient probes
// computed from cube faces.
#pragma once
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

// Adds the face's lighting to probe. The face is n x n texels (n its width) of ARGB32 or
// ARGBFloat, any other format adding nothing; texel (column j, row i) looks along centre + u
// column + v row, u and v the texel centres in -1..1. Each texel is weighted by its solid angle,
// the sum normalised to a sixth of the sphere; sRGB converts the colours to linear first.
void ProjectCubemapFaceToSH(SphericalHarmonicsL2& probe, const ImageReference& face, const Vector3f& column, const Vector3f& row,
    const Vector3f& centre, bool sRGB);
