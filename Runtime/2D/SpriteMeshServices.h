// Services sprite meshes share with the other sprite paths: sizing a mesh to the two sprite
// channels and computing texture coordinates from vertex positions.
#pragma once
#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class SpriteMeshData;

// n vertices with exactly the position and texture-coordinate-0 channels, n 16-bit indices.
void ResizeSpriteSharedMesh(SpriteMeshData& mesh, uint32_t vertexCount);

// One quad from (left, bottom) to (right, top) at z 0: corners bottom-left, bottom-right,
// top-left, top-right, indices 0 1 2 2 1 3, one draw range over them.
void SetSpriteQuadMesh(SpriteMeshData& mesh, float left, float bottom, float right, float top);

// Per vertex between uv and uvEnd (both strided by uvStride, positions by positionStride):
// u = (x * uvTransform.x + uvTransform.y) / width, v = (y * uvTransform.z + uvTransform.w) / height,
// then packing rotation 1 mirrors u about the trimmed rectangle, 2 mirrors v, 3 both; other
// rotations leave them. width and height are the texture's data size, both above 0.
void GenerateSpriteUVs(uint8_t* uv, uint8_t* uvEnd, uint32_t uvStride, const uint8_t* position, uint32_t positionStride, int32_t width, int32_t height,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, float downscaleMultiplier,
    const Vector2f& textureRectOffset, uint32_t packingRotation);
