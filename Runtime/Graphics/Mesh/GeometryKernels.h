// Small geometry routines of the mesh and renderer code's hot paths.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class VertexData;
struct BlendShapeData;
struct MeshBlendShape;
struct SkinnedPose;

// Whether the vertex data's layout is the one CPU skinning relies on: position, normal and
// tangent, where present, as float x 3, x 3 and x 4 packed from offset 0 of stream 0; the present
// colour and texture coordinates in stream 0, each starting where the previous one ended; their
// total size a multiple of 4. Blend weights and indices are not looked at.
bool HasStandardSkinnedVertexLayout(const VertexData& data);

// Triangles of a 16-bit strip whose three indices all differ; 0 below 3 indices.
uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count);
// Three 32-bit indices per such triangle, the first two swapped at odd strip positions (skipped
// degenerate triangles still count for the parity). output holds 3 x CountTrianglesInStrip.
void ConvertTriangleStripToList(const uint16_t* indices, uint32_t count, uint32_t* output);

// The same over 32-bit strips.
uint32_t CountTrianglesInStrip32(const uint32_t* indices, uint32_t count);
void ConvertTriangleStripToList32(const uint32_t* indices, uint32_t count, uint32_t* output);

// One frame of a mesh's blend shapes and the weight it is applied with.
struct BlendShapeFrameWeight
{
    int32_t frameIndex = 0;
    float weight = 0.0f;
};
static_assert(sizeof(BlendShapeFrameWeight) == 8, "frame weights are packed pairs");

// Appends the frame weights the first weightCount channel weights give: a weight below its
// channel's first full weight (or on a one-frame channel) scales that frame, clamped to
// [minimum, maximum]; otherwise it blends the two frames whose full weights enclose it.
// Channels whose frames lie outside the data and weights that are not finite are skipped with
// an error.
void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data, uint32_t weightCount, const float* weights,
                                   float minimum, float maximum);
// Adds the frame's position deltas (and normal deltas, when the pose and the frame have
// normals), times weight, to the four vertices whose indices the frame lists. positions and
// normals are three rows (x, y, z) of the four vertices. A frame reaching beyond the shape
// vertices is skipped with an error.
void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinnedPose& pose, const uint32_t vertexIndices[4], float positions[3][4],
                          float normals[3][4], float weight);
// The pose's blend-shape weights applied to four sampled vertices; nothing without weights.
void ApplyBlendShapesToSampledVertices(const SkinnedPose& pose, const uint32_t vertexIndices[4], float positions[3][4], float normals[3][4]);
