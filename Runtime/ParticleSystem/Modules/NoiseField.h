// The noise module's field: gradient noise (the improved form, quintic fade) in one, two or
// three dimensions with its two partial derivatives along the first two inputs computed
// analytically, four lanes at a time, and the sum of up to four octaves of it. Three such
// potentials sampled around a particle give the curl the noise kernels push particles along.
//
// Lattice cells come from a truncating conversion that is defined for every input and then the
// 255 mask, so any position (far away, infinite, NaN) keeps every table index in range; NaN
// positions give NaN derivatives.
//
// Pure functions over constant tables: any thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/SimdMath.h"

struct NoiseDerivatives
{
    math::float4 a; // along the first input
    math::float4 b; // along the second input; 0 in one dimension
};

// The permutation of 0 to 255 written twice (entry i + 256 equals entry i).
extern const int32_t kNoisePermutation[512];

NoiseDerivatives NoiseDerivatives1D(math::float4 a, math::float4 frequency);
NoiseDerivatives NoiseDerivatives2D(math::float4 a, math::float4 b, math::float4 frequency);
// The derivative along c is not needed by the curl and is not computed.
NoiseDerivatives NoiseDerivatives3D(math::float4 a, math::float4 b, math::float4 c, math::float4 frequency);

// The octaves summed at the same point: each further octave's frequency times octaveScale and
// its amplitude times octaveMultiplier, the sum divided by the total amplitude. point holds
// kDimensions lane vectors (1, 2 or 3).
template<int kDimensions>
NoiseDerivatives FractalNoiseDerivatives(const math::float4* point, math::float4 frequency, int32_t octaves, math::float4 octaveScale, math::float4 octaveMultiplier);
