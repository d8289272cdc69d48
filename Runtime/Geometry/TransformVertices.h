// The CPU vertex transform of dynamic batching and sprite drawing: picks the vertex kernel for a
// source's channels and trailing bytes (Runtime/Geometry/VertexKernels.h), or runs a plain loop
// for what no kernel covers.
#pragma once
#include <cstdint>

class Matrix4x4f;

// Flag bits. The channels a source carries are the requested ones it does not lack. The upper
// 32 bits hold the value the 20-byte kernels write into every vertex (a sprite's colour).
enum TransformVerticesFlags : uint64_t
{
    kTransformVerticesNormals = 1u << 0,         // normals requested
    kTransformVerticesTangents = 1u << 1,        // tangents requested
    kTransformVerticesNormalsMissing = 1u << 3,  // the source lacks the requested normals
    kTransformVerticesTangentsMissing = 1u << 6, // the source lacks the requested tangents
    kTransformVerticesMirrorX = 1u << 9,         // 20-byte sources: the matrix mirrored in x first
    kTransformVerticesMirrorY = 1u << 10,        // and in y
};

constexpr uint64_t TransformVerticesValueFlags(uint32_t value)
{
    return uint64_t(value) << 32;
}

// Writes count vertices to destination, packed: the position transformed by matrix, the
// normal and tangent the source carries (normal at byte 12 and tangent at 24 of a source
// vertex), then trailingBytes bytes copied from trailingSource (advanced by sourceStride per
// vertex; null: the bytes that follow the carried channels in each source vertex).
//
// A source of stride 20 with 8 to 11 trailing bytes and neither normals nor tangents is taken as
// position and texture coordinate: it gets the constant normal (and tangent) the flags request
// and the value of the upper flag bits, after the matrix is mirrored as the flags ask
// (TransformPositionUVVertices and its two relatives; trailingSource is not read).
//
// False, after logging, for a negative count or byte count, a missing source or destination, or
// a stride too small for the carried channels and trailing bytes; nothing is written then.
bool TransformVertices(void* destination, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride,
    const void* trailingSource, int32_t trailingBytes, uint64_t flags);
