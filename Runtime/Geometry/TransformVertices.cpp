#include "Runtime/Geometry/TransformVertices.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

bool TransformVertices(void* destination, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride,
    const void* trailingSource, int32_t trailingBytes, uint64_t flags)
{
    const bool normals = (flags & kTransformVerticesNormals) != 0 && (flags & kTransformVerticesNormalsMissing) == 0;
    const bool tangents = (flags & kTransformVerticesTangents) != 0 && (flags & kTransformVerticesTangentsMissing) == 0;
    const int32_t carried = 12 + (normals || tangents ? 12 : 0) + (tangents ? 16 : 0);
    if (count < 0 || trailingBytes < 0 || (count != 0 && (source == nullptr || destination == nullptr)) ||
        (trailingSource == nullptr && carried + trailingBytes > sourceStride) || (trailingSource != nullptr && sourceStride < carried))
    {
        ErrorStringMsg("TransformVertices: %d vertices of stride %d with %d trailing bytes cannot be transformed", count, sourceStride, trailingBytes);
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* trailing = trailingSource != nullptr ? static_cast<const uint8_t*>(trailingSource) : in + carried;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i, in += sourceStride, trailing += sourceStride)
    {
        float p[4];
        float r[3];
        std::memcpy(p, in, 12);
        for (int row = 0; row < 3; ++row)
            r[row] = matrix.Get(row, 0) * p[0] + matrix.Get(row, 1) * p[1] + matrix.Get(row, 2) * p[2] + matrix.Get(row, 3);
        std::memcpy(out, r, 12);
        out += 12;
        for (int channel = 0; channel < 2; ++channel)
        {
            if ((channel == 0 && !normals) || (channel == 1 && !tangents))
                continue;
            std::memcpy(p, in + (channel == 0 ? 12 : 24), channel == 0 ? 12 : 16);
            for (int row = 0; row < 3; ++row)
                r[row] = matrix.Get(row, 0) * p[0] + matrix.Get(row, 1) * p[1] + matrix.Get(row, 2) * p[2];
            std::memcpy(out, r, 12);
            out += 12;
            if (channel == 1)
            {
                std::memcpy(out, &p[3], 4);
                out += 4;
            }
        }
        std::memcpy(out, trailing, size_t(trailingBytes));
        out += trailingBytes;
    }
    return true;
}
