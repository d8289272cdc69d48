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

namespace
{
// What one run of the general loop computes once.
struct GenericRun
{
    float p[12]; // the position matrix's rows 0-2, columns 0-3 (row-major)
    float n[9];  // the normal matrix, column-major
    float t[9];  // the upper 3x3 of M, column-major, for source tangents
    float constantNormal[3];
    float constantTangent[4];
    uint32_t color;
    int32_t tangentOffset;
    uint32_t extraWords;
    uint64_t options;
};

// One of the eight loops: by the source's normal and tangent, and whether constants are written.
template<bool Normal, bool Tangent, bool Constants>
void RunGeneric(const GenericRun& r, uint8_t* out, int32_t count, const uint8_t* in, int32_t sourceStride, const uint8_t* extra, int32_t extraStride)
{
    const bool constantNormal = Constants && !Normal && (r.options & kVertexConstantNormal) != 0;
    const bool constantTangent = Constants && !Tangent && (r.options & kVertexConstantTangent) != 0;
    const bool color = Constants && (r.options & kVertexConstantColor) != 0;
    const bool zeroTexCoord = Constants && (r.options & kVertexZeroTexCoord) != 0;
    for (int32_t v = 0; v < count; ++v, in += sourceStride)
    {
        float values[4];
        std::memcpy(values, in, 12);
        float result[3];
        for (int i = 0; i < 3; ++i)
            result[i] = ((r.p[4 * i + 3] + r.p[4 * i] * values[0]) + r.p[4 * i + 1] * values[1]) + r.p[4 * i + 2] * values[2];
        std::memcpy(out, result, 12);
        out += 12;
        if (Normal)
        {
            std::memcpy(values, in + 12, 12);
            WriteDirection(out, r.n, values);
            out += 12;
        }
        else if (constantNormal)
        {
            std::memcpy(out, r.constantNormal, 12);
            out += 12;
        }
        if (Tangent)
        {
            std::memcpy(values, in + r.tangentOffset, 16);
            WriteDirection(out, r.t, values);
            std::memcpy(out + 12, &values[3], 4);
            out += 16;
        }
        else if (constantTangent)
        {
            std::memcpy(out, r.constantTangent, 16);
            out += 16;
        }
        if (color)
        {
            std::memcpy(out, &r.color, 4);
            out += 4;
        }
        for (uint32_t w = 0; w < r.extraWords; ++w, out += 4)
            std::memcpy(out, extra + 4 * w, 4);
        extra += r.extraWords != 0 ? extraStride : 0;
        if (zeroTexCoord)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
    }
}

template<bool Constants>
void RunGenericByChannels(const GenericRun& r, uint8_t* out, int32_t count, const uint8_t* in, int32_t stride, const uint8_t* extra, int32_t extraStride)
{
    const bool normal = (r.options & kVertexSourceNormal) != 0;
    const bool tangent = (r.options & kVertexSourceTangent) != 0;
    if (normal && tangent)
        RunGeneric<true, true, Constants>(r, out, count, in, stride, extra, extraStride);
    else if (normal)
        RunGeneric<true, false, Constants>(r, out, count, in, stride, extra, extraStride);
    else if (tangent)
        RunGeneric<false, true, Constants>(r, out, count, in, stride, extra, extraStride);
    else
        RunGeneric<false, false, Constants>(r, out, count, in, stride, extra, extraStride);
}
} // namespace

void TransformVertexRunGeneric(void* output, const Matrix4x4f& m, int32_t count, const void* source, int32_t sourceStride, const void* extraSource,
    int32_t extraStride, int32_t extraBytes, uint64_t options)
{
    GenericRun r;
    r.options = options;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.n[c * 3 + row] = r.t[c * 3 + row] = m.Get(row, c);
    if ((options & kVertexInverseTranspose) != 0)
    {
        // The 3x3 part embedded in an identity matrix, inverted, then transposed.
        Matrix4x4f upper = Matrix4x4f::identity;
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                upper.Get(row, c) = m.Get(row, c);
        Matrix4x4f inverse;
        if (InvertMatrix4x4Full(upper, inverse))
            for (int c = 0; c < 3; ++c)
                for (int row = 0; row < 3; ++row)
                    r.n[c * 3 + row] = inverse.Get(c, row);
    }
    const Matrix4x4f p = PositionMatrix(m, options);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c)
            r.p[4 * row + c] = p.Get(row, c);
    const float sign = (options & kVertexNegativeConstants) != 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i)
        r.constantNormal[i] = sign * r.n[6 + i];
    r.constantTangent[0] = m.Get(0, 0);
    r.constantTangent[1] = m.Get(1, 0);
    r.constantTangent[2] = m.Get(2, 0);
    r.constantTangent[3] = sign;
    r.color = uint32_t(options >> 32);
    r.tangentOffset = TangentOffset(options);
    r.extraWords = extraSource != nullptr && extraBytes > 0 ? uint32_t(extraBytes / 4) : 0;

    uint8_t* out = static_cast<uint8_t*>(output);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSource);
    constexpr uint64_t kConstants = kVertexConstantNormal | kVertexConstantColor | kVertexZeroTexCoord | kVertexConstantTangent;
    if ((options & kConstants) != 0)
        RunGenericByChannels<true>(r, out, count, in, sourceStride, extra, extraStride);
    else
        RunGenericByChannels<false>(r, out, count, in, sourceStride, extra, extraStride);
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
