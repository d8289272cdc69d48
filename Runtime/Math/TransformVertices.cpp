#include "Runtime/Math/TransformVertices.h"
#include <cstring>

namespace
{
void TransformPoint(const Matrix4x4f& m, const float* p, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2] + m.Get(row, 3);
}

void TransformDirection(const Matrix4x4f& m, const float* d, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * d[0] + m.Get(row, 1) * d[1] + m.Get(row, 2) * d[2];
}
}

uint32_t GetTransformedVertexSize(uint64_t options, uint32_t extraBytes)
{
    uint32_t size = 12;
    if ((options & (kTransformSourceNormal | kTransformConstantNormal)) != 0)
        size += 12;
    if ((options & (kTransformSourceTangent | kTransformConstantTangent)) != 0)
        size += 16;
    if ((options & kTransformConstantColor) != 0)
        size += 4;
    size += extraBytes / 4 * 4;
    if ((options & kTransformZeroTexCoord) != 0)
        size += 8;
    return size;
}

void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                       const void* extraSource, uint32_t extraStride, uint32_t extraBytes, uint64_t options)
{
    // The normal matrix: the upper 3x3, or its inverse transpose for non-uniform scale.
    Matrix4x4f normalMatrix = matrix;
    for (int i = 0; i < 3; ++i)
    {
        normalMatrix.Get(i, 3) = 0.0f;
        normalMatrix.Get(3, i) = 0.0f;
    }
    normalMatrix.Get(3, 3) = 1.0f;
    if ((options & kTransformInverseTranspose) != 0)
    {
        Matrix4x4f inverse;
        if (InvertMatrix4x4Full(normalMatrix, inverse))
            TransposeMatrix4x4f(inverse, normalMatrix);
    }
    Matrix4x4f positionMatrix = matrix;
    for (int row = 0; row < 4; ++row)
    {
        if ((options & kTransformMirrorX) != 0)
            positionMatrix.Get(row, 0) = -positionMatrix.Get(row, 0);
        if ((options & kTransformMirrorY) != 0)
            positionMatrix.Get(row, 1) = -positionMatrix.Get(row, 1);
    }
    const float sign = (options & kTransformNegativeConstants) != 0 ? -1.0f : 1.0f;
    const float constantNormal[3] = {sign * normalMatrix.Get(0, 2), sign * normalMatrix.Get(1, 2), sign * normalMatrix.Get(2, 2)};
    const float constantTangent[4] = {matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0), sign};
    const uint32_t color = uint32_t(options >> 32);
    const bool hasNormal = (options & kTransformSourceNormal) != 0;
    const bool hasTangent = (options & kTransformSourceTangent) != 0;
    const uint32_t tangentOffset = hasNormal || (options & kTransformTangentAfterNormal) != 0 ? 24 : 12;
    const uint32_t extraWords = extraSource != nullptr ? extraBytes / 4 : 0;

    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSource);
    for (uint32_t i = 0; i < vertexCount; ++i, in += sourceStride, extra += extraSource != nullptr ? extraStride : 0)
    {
        float values[3];
        float read[4];
        std::memcpy(read, in, 12);
        TransformPoint(positionMatrix, read, values);
        std::memcpy(out, values, 12);
        out += 12;
        if (hasNormal)
        {
            std::memcpy(read, in + 12, 12);
            TransformDirection(normalMatrix, read, values);
            std::memcpy(out, values, 12);
            out += 12;
        }
        else if ((options & kTransformConstantNormal) != 0)
        {
            std::memcpy(out, constantNormal, 12);
            out += 12;
        }
        if (hasTangent)
        {
            std::memcpy(read, in + tangentOffset, 16);
            TransformDirection(matrix, read, values);
            std::memcpy(out, values, 12);
            std::memcpy(out + 12, &read[3], 4);
            out += 16;
        }
        else if ((options & kTransformConstantTangent) != 0)
        {
            std::memcpy(out, constantTangent, 16);
            out += 16;
        }
        if ((options & kTransformConstantColor) != 0)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (extraWords != 0)
        {
            std::memcpy(out, extra, size_t(extraWords) * 4);
            out += size_t(extraWords) * 4;
        }
        if ((options & kTransformZeroTexCoord) != 0)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
    }
}
