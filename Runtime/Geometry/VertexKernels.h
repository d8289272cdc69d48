// Four-lane loops that run a matrix over interleaved vertices on the CPU: the transform kernels
// of dynamic batching (positions, optionally normals and tangents, then a few trailing bytes
// copied as they are), three kernels for 20-byte sprite vertices (position and texture
// coordinate) that add a constant normal, tangent and 32-bit value, and skinning by one, two or
// four bone matrices per vertex.
//
// Source layout within a vertex: position (3 floats) at 0, normal (3 floats) at 12, tangent
// (4 floats, w the handedness) at 24; a 20-byte vertex holds position and a texture coordinate.
// Positions go through M x (p, 1), normals and tangents through the upper-left 3x3 of M, not
// renormalised; a tangent keeps its w.
//
// Every kernel reads only its source vertices, extra bytes and influences, and writes only its
// destination vertices: inside the loop channels are stored as whole vectors whose surplus lanes
// the next store overwrites, the last vertex with exact-size loads and stores. An empty range
// reads and writes nothing. Ranges are begin to end (begin + count x stride); a partial vertex at
// the end is not touched. The kernels trust their arguments (no failure, no logging); callers
// check them (TransformVertices). They never allocate; any thread may run them.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/BoneWeight.h"

class Matrix4x4f;

// extraSource: where the first vertex's trailing bytes start, advanced by sourceStride per
// vertex; unused by entry 0.
typedef void (*TransformVerticesKernel)(const void* sourceBegin, const void* sourceEnd, const void* extraSource,
    const Matrix4x4f& matrix, void* destination, int32_t sourceStride);

// Entry e of each table copies 4e trailing bytes (0 to 20) after the channels it writes; the
// destination stride is 12 + 4e (positions), 24 + 4e (with normals) or 40 + 4e (with normals
// and tangents).
constexpr int32_t kTransformVerticesKernelCount = 6;
extern const TransformVerticesKernel kTransformPositionKernels[kTransformVerticesKernelCount];
extern const TransformVerticesKernel kTransformPositionNormalKernels[kTransformVerticesKernelCount];
extern const TransformVerticesKernel kTransformPositionNormalTangentKernels[kTransformVerticesKernelCount];

// 20-byte sources. Each writes, per vertex: the position, then the normal M3 x (0, 0, -1) (M's
// column 2 negated) and the tangent (M's column 0, w -1) where named, then value unchanged, then
// the texture coordinate: 24, 36 or 52 bytes.
void TransformPositionUVVertices(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value);
void TransformPositionUVVerticesWithNormal(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value);
void TransformPositionUVVerticesWithNormalTangent(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f& matrix, void* destination, uint32_t value);

// Skinning: one influence element per vertex; the destination has the source's layout and
// stride (12 positions, 24 with normals, 40 with tangents). The blended matrix is
// weight[0] x M[boneIndex[0]] + weight[1] x M[boneIndex[1]] (+ ... for four), summed in index
// order with the weights as given (not renormalised); one-bone kernels use M[index] as it is.
// Every bone index must address a matrix of the array: they are not checked.
void SkinPositions1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionsNormals1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositionsNormalsTangents1Bone(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const int32_t* boneIndices, void* destination);
void SkinPositions2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination);
void SkinPositionsNormals2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination);
void SkinPositionsNormalsTangents2Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight2* influences, void* destination);
void SkinPositions4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination);
void SkinPositionsNormals4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination);
void SkinPositionsNormalsTangents4Bones(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const BoneWeight* influences, void* destination);
