// What line and trail strips are built from beyond their plain vertex pairs: the strip's colour
// at a point, round end caps and round corner joins, in the two vertex layouts of line geometry
// (24 bytes: position, colour, u, v; 52 bytes: position, normal, tangent, colour, u, v). Points
// arrive in strip space (x, y in the strip's plane, z along its normal) and are written in world
// space through the strip-to-world matrix.
//
// Pure functions: safe on any thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// Polynomial sine of an angle in turns (odd polynomial over a quarter turn after folding) and
// arctangent of y / x with quadrant correction; both within 1e-4 of the library functions.
float FastSinTurns(float turns);
float FastAtan2(float y, float x);

// The gradient at t by its mode, each channel clamped to 0..1 and stored as floor(c * 255 + 0.5).
ColorRGBA32 EvaluateLineColor(const Gradient& gradient, float t);
ColorRGBA32 EvaluateLineColorBlend(const Gradient& gradient, float t);
ColorRGBA32 EvaluateLineColorFixed(const Gradient& gradient, float t);

// One 24-byte vertex at toWorld x (x, y, z, 1); returns the cursor after it.
uint8_t* WriteLineVertex(uint8_t* cursor, const Matrix4x4f& toWorld, float x, float y, float z, ColorRGBA32 color, float u, float v);
// One 52-byte vertex: normal toWorld x (0, 0, 1, 0), tangent toWorld x (side.y, -side.x, 0, 0)
// with w 1.
uint8_t* WriteLineVertexWithLightingData(uint8_t* cursor, const Matrix4x4f& toWorld, float x, float y, float z, const Vector2f& side, ColorRGBA32 color,
    float u, float v);

// A round cap of capVertices + 2 vertex pairs fanning a half disc of the half width around the
// point, starting at point + direction x halfWidth: each pair a rim vertex (v = k / (capVertices
// + 1)) and the point itself (v 0.5). The fan turns one way for the end cap and the other for
// the start cap (swapped when the point's z is not positive), so that it joins the strip without
// a twist. Nothing below capVertices -1.
uint8_t* EmitLineCap(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, float halfWidth, ColorRGBA32 color, float u, bool end,
    const Vector2f& direction, int32_t capVertices);
uint8_t* EmitLineCapCompact(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, float halfWidth, ColorRGBA32 color, float u, bool end,
    const Vector2f& direction, int32_t capVertices);

// A round join of cornerVertices + 1 vertex pairs at an inner point: the fixed vertex is the
// point moved by the join offset (in half widths) to the inside of the turn, the sweeping one
// sweeps the incoming side direction towards the outgoing one at a full width from it. The first
// vertex of a pair has v 1, the second v 0.
uint8_t* EmitLineCorner(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, const Vector2f& joinOffset, const Vector2f& incoming,
    const Vector2f& outgoing, float halfWidth, ColorRGBA32 color, float u, int32_t cornerVertices);
uint8_t* EmitLineCornerCompact(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, const Vector2f& joinOffset, const Vector2f& incoming,
    const Vector2f& outgoing, float halfWidth, ColorRGBA32 color, float u, int32_t cornerVertices);
