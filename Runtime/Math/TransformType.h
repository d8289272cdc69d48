// Type bits of a transform's scale, as kept per transform in the hierarchy and taken by the
// culling tests (Matrix4x4f::HasUniformScale gives the first two).
#pragma once
#include <cstdint>

enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,      // uniform scale that differs from one
    kNonUniformScaleTransform = 2,   // components differ, or an odd number is negative
    kOddNegativeScaleTransform = 4,  // an odd number of components is negative (mirroring)
};
