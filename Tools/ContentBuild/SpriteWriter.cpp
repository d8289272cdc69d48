#include "Tools/ContentBuild/SpriteWriter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Outline simplification by vertex removal, which only ever enlarges the solid area.
constexpr int32_t kTightMeshSimplification = 1;
constexpr float kTightMeshTolerance = 0.5f;

// The tight mesh: the texels of the texture part whose alpha is above 0, widened by the sprite's
// extrude (at least one texel, what filtering reads past an edge), holes kept, triangulated.
// Positions as for the quad: texture pixels from the sprite rectangle's corner, around the pivot.
bool SetTightSpriteMesh(const DescribedAsset& asset, Sprite& sprite, SpriteMeshData& mesh, float pivotX, float pivotY, ContentDescription& description)
{
    const SpriteRenderData& data = sprite.GetRenderData();
    Texture2D* texture = data.GetTexture();
    const int32_t textureWidth = texture != nullptr ? texture->GetDataWidth() : 0;
    const int32_t textureHeight = texture != nullptr ? texture->GetDataHeight() : 0;
    std::vector<ColorRGBA32> image(size_t(textureWidth) * size_t(textureHeight));
    if (texture == nullptr || image.empty() || !texture->GetPixels32(0, image.data(), int64_t(image.size())))
    {
        description.AddError(asset.at.Member("fields"), "a sprite with a tight mesh (\"settingsRaw\" bit 6) needs a texture whose pixels the builder has");
        return false;
    }
    const Rectf& part = data.textureRect;
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // A tight outline follows whole texels: the part must start and end on them.
    if (GetSpritePixelRect(textureWidth, textureHeight, part, xMin, yMin, xMax, yMax) || float(xMin) != part.x || float(yMin) != part.y ||
        float(xMax - xMin) != part.width || float(yMax - yMin) != part.height)
    {
        description.AddError(asset.at.Member("fields"), "a sprite with a tight mesh lies on whole texels inside its texture");
        return false;
    }
    const int32_t width = xMax - xMin;
    const int32_t height = yMax - yMin;
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)], &image[size_t(yMin + y) * size_t(textureWidth) + size_t(xMin)], size_t(width) * sizeof(ColorRGBA32));

    const int32_t widening = int32_t(std::min<uint32_t>(std::max<uint32_t>(sprite.GetExtrude(), 1), 32));
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    TraceOutlines(contours, pixels.data(), width, height, 0, true, widening, kTightMeshSimplification, kTightMeshTolerance, 0.0f);
    dynamic_array<Vector2f> corners(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
    TriangulateOutlines(contours, corners, indices, 1);
    if (indices.empty())
    {
        description.AddError(asset.at.Member("fields"), "a sprite with a tight mesh has visible texels that make an outline");
        return false;
    }
    const float pixelsToUnits = sprite.GetPixelsToUnits();
    const Vector2f& offset = data.textureRectOffset;
    ResizeSpriteVertexData(mesh, uint32_t(corners.size()));
    uint32_t stride = 0;
    uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const float xyz[3] = {(offset.x + corners[i].x - pivotX) / pixelsToUnits, (offset.y + corners[i].y - pivotY) / pixelsToUnits, 0.0f};
        std::memcpy(position + i * stride, xyz, sizeof(xyz));
        minX = i == 0 ? xyz[0] : std::min(minX, xyz[0]);
        minY = i == 0 ? xyz[1] : std::min(minY, xyz[1]);
        maxX = i == 0 ? xyz[0] : std::max(maxX, xyz[0]);
        maxY = i == 0 ? xyz[1] : std::max(maxY, xyz[1]);
    }
    ResizeSpriteIndexBuffer(mesh, uint32_t(indices.size()));
    std::memcpy(mesh.indexData.data(), indices.data(), indices.size() * sizeof(uint16_t));
    mesh.subMeshes.clear();
    SharedMeshDataBase::SubMesh range;
    range.indexCount = uint32_t(indices.size());
    range.vertexCount = uint32_t(corners.size());
    range.localAABB = AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0), Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0));
    mesh.subMeshes.push_back(range);
    return true;
}
} // namespace

bool WriteSpriteAsset(const DescribedAsset& asset, Sprite& sprite, ContentDescription& description)
{
    const Rectf& rect = sprite.GetRect();
    const float pixelsToUnits = sprite.GetPixelsToUnits();
    if (!(std::isfinite(pixelsToUnits) && pixelsToUnits > 0))
    {
        description.AddError(asset.at.Member("fields"), "a sprite's \"m_PixelsToUnits\" is a number above 0");
        return false;
    }
    if (!(rect.width > 0 && rect.height > 0 && std::isfinite(rect.width) && std::isfinite(rect.height)))
    {
        description.AddError(asset.at.Member("fields"), "a sprite's \"m_Rect\" has a width and a height above 0");
        return false;
    }
    SpriteRenderData& data = sprite.GetRenderData();
    if (data.textureRect.width <= 0 || data.textureRect.height <= 0)
    {
        data.textureRect = rect;
        data.textureRectOffset = Vector2f(0, 0);
    }
    const Rectf& part = data.textureRect;
    const Vector2f& offset = data.textureRectOffset;
    // Pixels from the pivot, in the sprite's rectangle.
    const float pivotX = sprite.GetPivot().x * rect.width;
    const float pivotY = sprite.GetPivot().y * rect.height;
    const float left = (offset.x - pivotX) / pixelsToUnits;
    const float bottom = (offset.y - pivotY) / pixelsToUnits;
    const float right = (offset.x + part.width - pivotX) / pixelsToUnits;
    const float top = (offset.y + part.height - pivotY) / pixelsToUnits;
    // Texture pixel = position * pixels per unit + the pivot's place in the texture.
    data.uvTransform = Vector4f(pixelsToUnits, part.x - offset.x + pivotX, pixelsToUnits, part.y - offset.y + pivotY);

    SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
    bool ok = true;
    if ((data.settingsRaw & kSpriteSettingTightMesh) != 0)
        ok = SetTightSpriteMesh(asset, sprite, *mesh, pivotX, pivotY, description);
    else
        SetSpriteQuadMesh(*mesh, left, bottom, right, top);
    mesh->Release();
    return ok;
}
