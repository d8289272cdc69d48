#include "Runtime/Geometry/TransformVertexRun.h"
#include <cstddef>
#include <cstring>
#include "Runtime/Geometry/VertexKernels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr int32_t kSpriteStride = 20;

// The position matrix: mirrored by negating its first and/or second column.
Matrix4x4f PositionMatrix(const Matrix4x4f& m, uint64_t options)
{
    Matrix4x4f p = m;
    for (int c = 0; c < 2; ++c)
    {
        if ((options & (c == 0 ? kVertexMirrorX : kVertexMirrorY)) == 0)
            continue;
        for (int r = 0; r < 4; ++r)
            p.Get(r, c) = -p.Get(r, c);
    }
    return p;
}

// The same sums in the same order as the kernels, so every path gives the same bytes.
inline void WritePoint(uint8_t* out, const Matrix4x4f& m, const float* p)
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = ((m.Get(i, 3) + m.Get(i, 0) * p[0]) + m.Get(i, 1) * p[1]) + m.Get(i, 2) * p[2];
    std::memcpy(out, r, 12);
}

inline void WriteDirection(uint8_t* out, const float n[9], const float* d)
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = (n[i] * d[0] + n[3 + i] * d[1]) + n[6 + i] * d[2];
    std::memcpy(out, r, 12);
}

int32_t TangentOffset(uint64_t options)
{
    return (options & (kVertexSourceNormal | kVertexSourceTangentAt24)) != 0 ? 24 : 12;
}

int32_t SourceBytesRead(uint64_t options)
{
    int32_t bytes = 12;
    if ((options & kVertexSourceNormal) != 0)
        bytes = 24;
    if ((options & kVertexSourceTangent) != 0)
        bytes = TangentOffset(options) + 16;
    return bytes;
}
} // namespace

int32_t GetTransformVertexRunOutputSize(uint64_t options, bool hasExtraSource, int32_t extraBytes)
{
    int32_t size = 12;
    if ((options & (kVertexSourceNormal | kVertexConstantNormal)) != 0)
        size += 12;
    if ((options & (kVertexSourceTangent | kVertexConstantTangent)) != 0)
        size += 16;
    if ((options & kVertexConstantColor) != 0)
        size += 4;
    if (hasExtraSource && extraBytes > 0)
        size += 4 * (extraBytes / 4);
    if ((options & kVertexZeroTexCoord) != 0)
        size += 8;
    return size;
}

void TransformVertexRunGeneric(void* output, const Matrix4x4f& m, int32_t count, const void* source, int32_t sourceStride, const void* extraSource,
    int32_t extraStride, int32_t extraBytes, uint64_t options)
{
    // The normal matrix, column-major 3x3.
    float n[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            n[c * 3 + r] = m.Get(r, c);
    if ((options & kVertexInverseTranspose) != 0)
    {
        Matrix4x4f upper = Matrix4x4f::identity;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                upper.Get(r, c) = m.Get(r, c);
        Matrix4x4f inverse;
        if (InvertMatrix4x4Full(upper, inverse))
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    n[c * 3 + r] = inverse.Get(c, r);
    }
    const Matrix4x4f p = PositionMatrix(m, options);
    const float sign = (options & kVertexNegativeConstants) != 0 ? -1.0f : 1.0f;
    const float constantNormal[3] = {sign * n[6], sign * n[7], sign * n[8]};
    const float constantTangent[4] = {m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), sign};
    // The upper 3x3 of M, for source tangents.
    float t[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            t[c * 3 + r] = m.Get(r, c);
    const uint32_t color = uint32_t(options >> 32);
    const int32_t tangentOffset = TangentOffset(options);
    const size_t extraCopy = extraSource != nullptr && extraBytes > 0 ? size_t(extraBytes / 4) * 4 : 0;

    uint8_t* out = static_cast<uint8_t*>(output);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSource);
    for (int32_t v = 0; v < count; ++v, in += sourceStride, extra += extra != nullptr ? extraStride : 0)
    {
        float values[4];
        std::memcpy(values, in, 12);
        WritePoint(out, p, values);
        out += 12;
        if ((options & kVertexSourceNormal) != 0)
        {
            std::memcpy(values, in + 12, 12);
            WriteDirection(out, n, values);
            out += 12;
        }
        else if ((options & kVertexConstantNormal) != 0)
        {
            std::memcpy(out, constantNormal, 12);
            out += 12;
        }
        if ((options & kVertexSourceTangent) != 0)
        {
            std::memcpy(values, in + tangentOffset, 16);
            WriteDirection(out, t, values);
            std::memcpy(out + 12, &values[3], 4);
            out += 16;
        }
        else if ((options & kVertexConstantTangent) != 0)
        {
            std::memcpy(out, constantTangent, 16);
            out += 16;
        }
        if ((options & kVertexConstantColor) != 0)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (extraCopy != 0)
        {
            std::memcpy(out, extra, extraCopy);
            out += extraCopy;
        }
        if ((options & kVertexZeroTexCoord) != 0)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
    }
}

void TransformVertexRun(void* output, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride, const void* extraSource,
    int32_t extraStride, int32_t extraBytes, uint64_t options)
{
    if (count < 0 || extraBytes < 0)
    {
        ErrorStringMsg("TransformVertexRun: negative vertex count (%d) or extra byte count (%d).", count, extraBytes);
        return;
    }
    if (count == 0)
        return;
    if (output == nullptr || source == nullptr)
    {
        ErrorString("TransformVertexRun: no source or output vertices.");
        return;
    }
    if (sourceStride < SourceBytesRead(options))
    {
        ErrorStringMsg("TransformVertexRun: a source stride of %d bytes cannot hold the %d bytes each vertex is read from.", sourceStride,
            SourceBytesRead(options));
        return;
    }
    const bool sameStride = extraSource == nullptr || extraStride == sourceStride;
    const uint8_t* begin = static_cast<const uint8_t*>(source);
    const uint8_t* end = begin + size_t(count) * size_t(sourceStride);

    const bool sprite = (options & kVertexNegativeConstants) != 0 && (options & (kVertexSourceNormal | kVertexSourceTangent)) == 0 &&
        sourceStride == kSpriteStride && extraBytes >= 8 && extraBytes <= 11 && sameStride && (options & kVertexConstantColor) != 0 &&
        ((options & kVertexConstantTangent) == 0 || (options & kVertexConstantNormal) != 0);
    if (sprite)
    {
        const Matrix4x4f p = PositionMatrix(matrix, options);
        const uint32_t color = uint32_t(options >> 32);
        if ((options & kVertexConstantTangent) != 0)
            TransformPositionUVVerticesWithNormalTangent(begin, end, p, output, color);
        else if ((options & kVertexConstantNormal) != 0)
            TransformPositionUVVerticesWithNormal(begin, end, p, output, color);
        else
            TransformPositionUVVertices(begin, end, p, output, color);
        return;
    }
    // Plain positions, and (as dynamic batching has them) source normals and tangents with
    // nothing added: the table kernels, whose sums are the general loop's.
    const uint32_t low = uint32_t(options);
    const TransformVerticesKernel* table = low == 0 ? kTransformPositionKernels
        : low == kVertexSourceNormal ? kTransformPositionNormalKernels
        : low == (kVertexSourceNormal | kVertexSourceTangent) ? kTransformPositionNormalTangentKernels : nullptr;
    if (table != nullptr && sameStride && extraBytes < 24)
    {
        const int32_t words = extraSource != nullptr ? extraBytes / 4 : 0;
        table[words](begin, end, extraSource, matrix, output, sourceStride);
        return;
    }
    TransformVertexRunGeneric(output, matrix, count, source, sourceStride, extraSource, extraStride, extraBytes, options);
}
