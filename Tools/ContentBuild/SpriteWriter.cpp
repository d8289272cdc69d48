#include "Tools/ContentBuild/SpriteWriter.h"
#include <cmath>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"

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
    SetSpriteQuadMesh(*mesh, left, bottom, right, top);
    mesh->Release();
    return true;
}
