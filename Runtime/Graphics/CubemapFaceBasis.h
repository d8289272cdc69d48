// The six faces of a cube map as cameras render them, in face order +X, -X, +Y, -Y, +Z, -Z: the
// rows of each face's view rotation. The view looks along the negated third row, so that row
// points away from the face. Whatever renders the six faces of a cube (camera cube maps, point
// light shadow faces, the sky capture) reads this one table.
#pragma once
#include "Runtime/Math/Vector3.h"

struct CubemapFaceBasis
{
    Vector3f right;
    Vector3f up;
    Vector3f back;
};

inline const CubemapFaceBasis CubemapFaceBases[6] = {
    {Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
    {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
    {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f)},
    {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f)},
    {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)},
    {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
};

