#include "Runtime/Geometry/TransformVertices.h"
#include <cstddef>
#include <cstring>
#include "Runtime/Geometry/VertexKernels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace transformvertices
{
constexpr int32_t kPositionUVStride = 20;

// The loop for what the kernels do not cover: 24 or more trailing bytes, a count that is no
// multiple of 4, tangents without normals. The same sums in the same order as the kernels.
void TransformVerticesGeneric(uint8_t* destination, const Matrix4x4f& m, size_t count, const uint8_t* source, size_t stride,
    const uint8_t* trailing, size_t trailingBytes, bool normals, bool tangents)
{
    for (size_t i = 0; i < count; ++i, source += stride, trailing += stride)
    {
        float in[10];
        std::memcpy(in, source, 12);
        if (normals)
            std::memcpy(in + 3, source + 12, 12);
        if (tangents)
            std::memcpy(in + 6, source + 24, 16);
        float out[4];
        for (int r = 0; r < 3; ++r)
            out[r] = ((m.Get(r, 3) + m.Get(r, 0) * in[0]) + m.Get(r, 1) * in[1]) + m.Get(r, 2) * in[2];
        std::memcpy(destination, out, 12);
        destination += 12;
        for (int channel = 0; channel < 2; ++channel)
        {
            if (!(channel == 0 ? normals : tangents))
                continue;
            const float* d = in + 3 + 3 * channel;
            for (int r = 0; r < 3; ++r)
                out[r] = (m.Get(r, 0) * d[0] + m.Get(r, 1) * d[1]) + m.Get(r, 2) * d[2];
            out[3] = in[9]; // the tangent's w
            const size_t bytes = channel == 0 ? 12 : 16;
            std::memcpy(destination, out, bytes);
            destination += bytes;
        }
        if (trailingBytes > 0)
            std::memcpy(destination, trailing, trailingBytes);
        destination += trailingBytes;
    }
}
} // namespace transformvertices

bool TransformVertices(void* destination, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride,
    const void* trailingSource, int32_t trailingBytes, uint64_t flags)
{
    using namespace transformvertices;
    if (count < 0 || trailingBytes < 0)
    {
        ErrorStringMsg("TransformVertices: negative vertex count (%d) or trailing byte count (%d).", count, trailingBytes);
        return false;
    }
    if (count == 0)
        return true;
    if (destination == nullptr || source == nullptr)
    {
        ErrorString("TransformVertices: no source or destination vertices.");
        return false;
    }
    const bool normals = (flags & kTransformVerticesNormals) != 0 && (flags & kTransformVerticesNormalsMissing) == 0;
    const bool tangents = (flags & kTransformVerticesTangents) != 0 && (flags & kTransformVerticesTangentsMissing) == 0;
    const uint8_t* begin = static_cast<const uint8_t*>(source);
    const uint8_t* end = begin + size_t(count) * size_t(sourceStride > 0 ? sourceStride : 0);

    if (sourceStride == kPositionUVStride && trailingBytes >= 8 && trailingBytes <= 11 && !normals && !tangents)
    {
        Matrix4x4f m = matrix;
        if ((flags & (kTransformVerticesMirrorX | kTransformVerticesMirrorY)) != 0)
        {
            m.Scale(Vector3f((flags & kTransformVerticesMirrorX) != 0 ? -1.0f : 1.0f,
                (flags & kTransformVerticesMirrorY) != 0 ? -1.0f : 1.0f, 1.0f));
        }
        const uint32_t value = uint32_t(flags >> 32);
        if ((flags & kTransformVerticesTangents) != 0)
            TransformPositionUVVerticesWithNormalTangent(begin, end, m, destination, value);
        else if ((flags & kTransformVerticesNormals) != 0)
            TransformPositionUVVerticesWithNormal(begin, end, m, destination, value);
        else
            TransformPositionUVVertices(begin, end, m, destination, value);
        return true;
    }

    const int32_t channelBytes = tangents ? 40 : normals ? 24 : 12;
    const int64_t neededStride = trailingSource != nullptr ? channelBytes : int64_t(channelBytes) + trailingBytes;
    if (sourceStride < neededStride)
    {
        ErrorStringMsg("TransformVertices: a source stride of %d bytes cannot hold the %lld bytes of each vertex.", sourceStride,
            static_cast<long long>(neededStride));
        return false;
    }
    const uint8_t* trailing = trailingSource != nullptr ? static_cast<const uint8_t*>(trailingSource) : begin + channelBytes;
    if (trailingBytes < 24 && trailingBytes % 4 == 0 && (normals || !tangents))
    {
        const TransformVerticesKernel* table = tangents ? kTransformPositionNormalTangentKernels
            : normals ? kTransformPositionNormalKernels : kTransformPositionKernels;
        table[trailingBytes / 4](begin, end, trailing, matrix, destination, sourceStride);
        return true;
    }
    TransformVerticesGeneric(static_cast<uint8_t*>(destination), matrix, size_t(count), begin, size_t(sourceStride), trailing,
        size_t(trailingBytes), normals, tangents);
    return true;
}
