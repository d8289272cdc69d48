// The CPU vertex transformation through which batching and sprite drawing fill dynamic geometry:
// positions, and normals and tangents when the source has them, transformed by one matrix into
// a packed output vertex, with constants for what the source lacks and extra bytes per vertex
// copied from a second source.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

// The option word. The source vertex holds the position (3 floats) at byte 0, then the normal
// and the tangent as the low bits say.
enum TransformVerticesOptions : uint64_t
{
    kTransformSourceNormal = 0x001,      // 3 floats at byte 12
    kTransformSourceTangent = 0x002,     // 4 floats at byte 24 with a normal or 0x004, else at 12
    kTransformTangentAfterNormal = 0x004,
    kTransformConstantNormal = 0x008,    // when the source has none
    kTransformConstantColor = 0x010,     // the 32-bit colour in bits 32 to 63
    kTransformZeroTexCoord = 0x020,      // 8 zero bytes behind every vertex
    kTransformConstantTangent = 0x040,   // when the source has none
    kTransformInverseTranspose = 0x080,  // normals by the inverse transpose of the 3x3 part
    kTransformNegativeConstants = 0x100, // constant normal along -z, constant tangent w = -1
    kTransformMirrorX = 0x200,
    kTransformMirrorY = 0x400,
};

// Bytes of one output vertex for the options and the extra bytes copied per vertex: 12 for the
// position, 12 with a normal, 16 with a tangent, 4 with a colour, the extra bytes down to a
// multiple of 4, 8 with the zero texture coordinate.
uint32_t GetTransformedVertexSize(uint64_t options, uint32_t extraBytes);

// Writes vertexCount packed vertices in this order: P × (position, 1) (P the matrix, its first
// and second columns negated for the mirror bits); the normal (N × source normal, N the upper
// 3x3 of the matrix or its inverse transpose, or the constant ± third column of N); the tangent
// (the upper 3x3 of the unmirrored matrix × its xyz, its w copied, or the constant first column
// with w ±1); the colour; floor(extraBytes / 4) words of the extra source (its own stride); 8
// zero bytes. Normals and tangents are not normalised.
void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                       const void* extraSource, uint32_t extraStride, uint32_t extraBytes, uint64_t options);
