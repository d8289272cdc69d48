// Turns an ordered list of world positions into the vertices of one triangle strip of varying
// width and colour (the trail's strip). The strip is laid out in a plane of a strip space (the
// camera's view space for view alignment, the transform's frame otherwise) and its vertices come
// back to world space through the inverse matrix: they are drawn with an identity world matrix.
//
// Pure functions: geometry jobs call them on worker threads, each with its own output range.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct LineParameters;

// Per-position working set of one strip.
struct LineGeometryWorkspace
{
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t positionCount = 0;
    int32_t alignment = 0;
    // positionCount entries each.
    float* stripPositions = nullptr; // x, y, z, 1 in strip space
    float* segmentLengths = nullptr; // 3D length of the segment ending here; 0 at position 0
    float* widthRatios = nullptr;    // 2D length of that segment over twice the width multiplier
    Vector2f* sides = nullptr;       // unit side direction in the strip plane
    // positionCount entries; only the inner ones are set: the join offset in half widths.
    Vector2f* joinOffsets = nullptr;
};

// Vertices of a strip of n positions: 2 per end position, 2 + 2c per inner one, 2 (d + 2) per
// cap when d > 0 (c = max(corner vertices, 0), d = cap vertices). 64 bits: a caller checks the
// count against what one draw can take.
uint64_t GetLineVertexCount(int64_t positionCount, int32_t cornerVertices, int32_t capVertices);

// Fills the workspace from its position count and alignment; returns the strip's total length
// (at least 1e-6). A multiplier of 0 is taken as 1e-30 for the width ratios, so they stay finite.
float TransformLinePoints(LineGeometryWorkspace& workspace, const Matrix4x4f& toStrip, const Vector3f* positions, float widthMultiplier);

// Writes exactly GetLineVertexCount vertices (24 bytes, or 52 with lighting data). weights may be
// null (1 everywhere); bias moves each position along strip-space z by its width. Fewer than 2
// positions write nothing.
void BuildLineGeometry(uint8_t* vertices, const LineParameters& parameters, const Matrix4x4f& toStrip, const Matrix4x4f& toWorld, const Vector3f* positions,
    const float* weights, int32_t positionCount, float bias);
