// What sprites build their geometry and outlines with: sizing a sprite mesh to its two channels
// and its 16-bit indices, texture coordinates from vertex positions with the packing mirror
// modes, the outline traced from a texture's alpha or taken from a mesh's boundary edges, the
// renderer's vertex colour, and the refresh of every sprite after textures were reloaded.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class SpriteMeshData;
class SpriteOutlineTracer;

// n vertices with exactly the position and texture-coordinate-0 channels (the sprite layout);
// the other channels go.
void ResizeSpriteVertexData(SpriteMeshData& mesh, uint32_t vertexCount);
// 2 x (indexCount without its top bit) bytes of 16-bit indices.
void ResizeSpriteIndexBuffer(SpriteMeshData& mesh, uint32_t indexCount);

// One quad from (left, bottom) to (right, top) at z 0: corners bottom-left, bottom-right,
// top-left, top-right, indices 0 1 2 2 1 3, one draw range over them.
void SetSpriteQuadMesh(SpriteMeshData& mesh, float left, float bottom, float right, float top);

// Per vertex between uv and uvEnd (both strided by uvStride, positions by positionStride):
// u = (x * uvTransform.x + uvTransform.y) / width, v = (y * uvTransform.z + uvTransform.w) / height;
// packing rotation 1 mirrors u about the trimmed rectangle (textureRect, textureRectOffset, the
// pivot of rect), 2 mirrors v, 3 both; then both are scaled by downscaleMultiplier. A rotation
// above 3 writes nothing; a width or height of 0 or less writes (0, 0).
void GenerateSpriteUVs(uint8_t* uv, uint8_t* uvEnd, uint32_t uvStride, const uint8_t* position, uint32_t positionStride, int32_t width, int32_t height,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, float downscaleMultiplier,
    const Vector2f& textureRectOffset, uint32_t packingRotation);

// The whole pixels the rect covers: floor of its minimum, ceiling of its maximum, the maximum
// then clamped to the texture. True when the rect lies outside the texture (a minimum below 0,
// or a maximum more than one pixel past the texture).
bool GetSpritePixelRect(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& xMin, int32_t& yMin, int32_t& xMax, int32_t& yMax);

// The outlines of the alpha of the texture (a Texture2D by instance ID) inside the rect, in
// pixels around the rect's centre moved by offset, into paths. Paths that are not empty on entry
// are kept as they are. The limit is clamped to 1..32 (values above, negative ones too, are
// 32); a simplification detail d of 0 or more becomes the tolerance 1 - min(d, 1). A texture
// whose pixels cannot be read logs an error and leaves paths unchanged; an unresolved texture
// or a rect outside it yields nothing. A null tracer uses the engine's.
void GenerateSpriteOutline(int32_t textureInstanceID, const Rectf& rect, const Vector2f& offset, int32_t detail, uint8_t alphaTolerance, int32_t limit,
    bool flag, float simplificationDetail, Polygon2D::TPaths& paths, SpriteOutlineTracer* tracer = nullptr);
constexpr const char* kSpriteOutlineUnreadableError =
    "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";

// The boundary of a triangle list (edges used by one triangle only), chained where one edge's
// end is the next one's start, replacing paths with one path per chain (an outer loop, a hole,
// each island), one point per edge (its start vertex's x and y). Triangles with an index at or
// past vertexCount are skipped, and so is a partial last triangle.
void GenerateOutlineFromMeshBoundary(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride, uint32_t vertexCount,
    Polygon2D::TPaths& paths);

// A renderer's colour as 8-bit vertex colour: converted from gamma to linear first when the
// project's colour space is linear, then each channel clamped to 0..1, times 255, plus 0.5,
// truncated.
ColorRGBA32 GetSpriteRendererVertexColor(const ColorRGBAf& color);

// Every loaded sprite, in instance-ID order, has its texture coordinates and buffers built again
// at its next draw (after textures were reloaded).
void MarkAllSpritesDirty();
