// The device resources shader values name: textures and compute buffers by their ids, and the
// dimensions a texture binding checks.
#pragma once
#include <cstdint>

typedef uint32_t TextureID;
typedef uint32_t ComputeBufferID;

enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};
