#include "Runtime/2D/SpriteMeshServices.h"
#include <cstring>
#include "Runtime/2D/SpriteRenderData.h"

void ResizeSpriteSharedMesh(SpriteMeshData& mesh, uint32_t vertexCount)
{
    const uint32_t keep = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0);
    mesh.vertices.Resize(vertexCount, keep, kAllVertexChannelsMask & ~keep, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    mesh.indexData.resize_initialized(size_t(vertexCount) * 2);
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
