// The six sequences in which three axis rotations act, and the four-lane quaternion-to-Euler
// conversion the animation code uses.
#pragma once
#include <cstdint>
#include "Runtime/Math/SimdMath.h"

struct Quaternionf;

// Named by the order in which the axis rotations act on a vector, first to last.
enum RotationOrder : int32_t
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kRotationOrderDefault = kOrderZXY,
};

// Euler angles (radians) of q for the order in lanes x, y, z; lane 3 carries no meaning.
// q is not normalised first. Orders outside 0-5 give four zero lanes. Polynomial arc functions,
// no library calls; agrees with QuaternionToEulerScalar to about 1e-5 away from the singular pose,
// where this form zeroes the angle of the axis that acts last.
math::float4 QuaternionToEuler(const Quaternionf& q, RotationOrder order);
