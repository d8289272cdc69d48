#include "Runtime/2D/SpriteMeshServices.h"
#include <cstring>
#include "Runtime/2D/SpriteRenderData.h"

void ResizeSpriteSharedMesh(SpriteMeshData& mesh, uint32_t vertexCount)
{
    const uint32_t keep = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0);
    mesh.vertices.Resize(vertexCount, keep, kAllVertexChannelsMask & ~keep, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    mesh.indexData.resize_initialized(size_t(vertexCount) * 2);
}

void SetSpriteQuadMesh(SpriteMeshData& mesh, float left, float bottom, float right, float top)
{
    ResizeSpriteSharedMesh(mesh, 4);
    const float corners[4][3] = {{left, bottom, 0}, {right, bottom, 0}, {left, top, 0}, {right, top, 0}};
    uint32_t stride = 0;
    uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    for (int i = 0; i < 4; ++i)
        std::memcpy(position + i * stride, corners[i], sizeof(corners[i]));
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh.indexData.resize_initialized(sizeof(indices));
    std::memcpy(mesh.indexData.data(), indices, sizeof(indices));
    mesh.subMeshes.clear();
    SharedMeshData::SubMesh range;
    range.indexCount = 6;
    range.vertexCount = 4;
    range.localAABB = AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0), Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0));
    mesh.subMeshes.push_back(range);
}

void GenerateSpriteUVs(uint8_t* uv, uint8_t* uvEnd, uint32_t uvStride, const uint8_t* position, uint32_t positionStride, int32_t width, int32_t height,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, float, const Vector2f& textureRectOffset,
    uint32_t packingRotation)
{
    const float w = float(width);
    const float h = float(height);
    const bool mirrorU = packingRotation == 1 || packingRotation == 3;
    const bool mirrorV = packingRotation == 2 || packingRotation == 3;
    const float tu = textureRectOffset.x + textureRect.width + uvTransform.y - rect.width * pivot.x;
    const float tv = textureRectOffset.y + textureRect.height + uvTransform.w - rect.height * pivot.y;
    const float mirroredU = (2.0f * tu - textureRect.width) / w;
    const float mirroredV = (2.0f * tv - textureRect.height) / h;
    for (; uv < uvEnd; uv += uvStride, position += positionStride)
    {
        float xy[2];
        std::memcpy(xy, position, sizeof(xy));
        float out[2] = {(xy[0] * uvTransform.x + uvTransform.y) / w, (xy[1] * uvTransform.z + uvTransform.w) / h};
        if (packingRotation <= 3)
        {
            if (mirrorU)
                out[0] = mirroredU - out[0];
            if (mirrorV)
                out[1] = mirroredV - out[1];
        }
        std::memcpy(uv, out, sizeof(out));
    }
}
