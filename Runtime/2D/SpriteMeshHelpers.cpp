#include "Runtime/2D/SpriteMeshHelpers.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"

void ResizeSpriteVertexData(SpriteMeshData& mesh, uint32_t vertexCount)
{
    const uint32_t keep = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0);
    mesh.vertices.Resize(vertexCount, keep, kAllVertexChannelsMask & ~keep, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
}

void ResizeSpriteIndexBuffer(SpriteMeshData& mesh, uint32_t indexCount)
{
    mesh.indexData.resize_initialized(size_t(indexCount & 0x7FFFFFFFu) * 2);
}

void SetSpriteQuadMesh(SpriteMeshData& mesh, float left, float bottom, float right, float top)
{
    ResizeSpriteVertexData(mesh, 4);
    const float corners[4][3] = {{left, bottom, 0}, {right, bottom, 0}, {left, top, 0}, {right, top, 0}};
    uint32_t stride = 0;
    uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    for (int i = 0; i < 4; ++i)
        std::memcpy(position + i * stride, corners[i], sizeof(corners[i]));
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ResizeSpriteIndexBuffer(mesh, 6);
    std::memcpy(mesh.indexData.data(), indices, sizeof(indices));
    mesh.subMeshes.clear();
    SharedMeshDataBase::SubMesh range;
    range.indexCount = 6;
    range.vertexCount = 4;
    range.localAABB = AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0), Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0));
    mesh.subMeshes.push_back(range);
}

void GenerateSpriteUVs(uint8_t* uv, uint8_t* uvEnd, uint32_t uvStride, const uint8_t* position, uint32_t positionStride, int32_t width, int32_t height,
    const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect, float downscaleMultiplier,
    const Vector2f& textureRectOffset, uint32_t packingRotation)
{
    if (packingRotation > 3 || uvStride == 0)
        return;
    // A texture without a size would make every coordinate infinite.
    const bool sized = width > 0 && height > 0;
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
        float out[2] = {0.0f, 0.0f};
        if (sized)
        {
            float xy[2];
            std::memcpy(xy, position, sizeof(xy));
            out[0] = (xy[0] * uvTransform.x + uvTransform.y) / w;
            out[1] = (xy[1] * uvTransform.z + uvTransform.w) / h;
            if (mirrorU)
                out[0] = mirroredU - out[0];
            if (mirrorV)
                out[1] = mirroredV - out[1];
            out[0] *= downscaleMultiplier;
            out[1] *= downscaleMultiplier;
        }
        std::memcpy(uv, out, sizeof(out));
    }
}

bool GetSpritePixelRect(int32_t textureWidth, int32_t textureHeight, const Rectf& rect, int32_t& xMin, int32_t& yMin, int32_t& xMax, int32_t& yMax)
{
    // Scripts make sprites: keep the conversions to int defined for any float.
    auto toInt = [](float value) { return std::isfinite(value) ? int32_t(std::clamp(value, -1.0e9f, 1.0e9f)) : int32_t(-1); };
    xMin = toInt(std::floor(rect.x));
    yMin = toInt(std::floor(rect.y));
    xMax = toInt(std::ceil(rect.x + rect.width));
    yMax = toInt(std::ceil(rect.y + rect.height));
    const bool outside = xMin < 0 || yMin < 0 || int64_t(yMax) > int64_t(textureHeight) + 1 || int64_t(xMax) > int64_t(textureWidth) + 1;
    xMax = std::min(xMax, textureWidth);
    yMax = std::min(yMax, textureHeight);
    return outside;
}

void GenerateSpriteOutline(int32_t textureInstanceID, const Rectf& rect, const Vector2f& offset, int32_t detail, uint8_t alphaTolerance, int32_t limit,
    bool flag, float simplificationDetail, Polygon2D::TPaths& paths, SpriteOutlineTracer* tracer)
{
    Texture2D* texture = PPtr<Texture2D>(textureInstanceID);
    if (texture == nullptr)
        return;
    const int32_t textureWidth = texture->GetDataWidth();
    const int32_t textureHeight = texture->GetDataHeight();
    int32_t xMin, yMin, xMax, yMax;
    if (GetSpritePixelRect(textureWidth, textureHeight, rect, xMin, yMin, xMax, yMax))
        return;
    const int32_t w = xMax - xMin;
    const int32_t h = yMax - yMin;
    // A rect of no size (scripts make sprites) has no pixels to trace.
    if (w <= 0 || h <= 0 || !paths.empty())
        return;
    const float originX = float(w) * 0.5f + offset.x - (rect.x - float(xMin));
    const float originY = float(h) * 0.5f + offset.y - (rect.y - float(yMin));

    const size_t imageCount = size_t(textureWidth) * size_t(textureHeight);
    ColorRGBA32* image = static_cast<ColorRGBA32*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Default, imageCount * 4, 16));
    if (!texture->IsReadable() || !texture->GetPixels32(0, image, int64_t(imageCount)))
    {
        DebugStringToFile(kSpriteOutlineUnreadableError, kLogModeError, __FILE__, __LINE__, texture->GetInstanceID());
        KESTU_FREE(MemLabelIdentifier::Default, image);
        return;
    }
    ColorRGBA32* pixels = static_cast<ColorRGBA32*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Default, size_t(w) * size_t(h) * 4, 16));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(pixels + size_t(y) * size_t(w), image + size_t(yMin + y) * size_t(textureWidth) + size_t(xMin), size_t(w) * 4);
    KESTU_FREE(MemLabelIdentifier::Default, image);

    const float tolerance = simplificationDetail >= 0.0f ? 1.0f - std::min(simplificationDetail, 1.0f) : simplificationDetail;
    const int32_t clampedLimit = limit == 0 ? 1 : (limit < 0 || limit > 32 ? 32 : limit);
    SpriteOutlineTracer engineTracer(MemLabelIdentifier::TempAlloc);
    SpriteOutlineTracer& used = tracer != nullptr ? *tracer : engineTracer;
    used.Trace(pixels, w, h, detail, alphaTolerance, clampedLimit, flag, tolerance, 1);

    paths.resize_initialized(used.GetOutlineCount());
    for (size_t i = 0; i < used.GetOutlineCount(); ++i)
    {
        const dynamic_array<Vector2f>& outline = used.GetOutline(i);
        Polygon2D::TPath& path = paths[i];
        path.resize_uninitialized(outline.size());
        for (size_t p = 0; p < outline.size(); ++p)
            path[p] = Vector2f(outline[p].x - originX, outline[p].y - originY);
    }
    KESTU_FREE(MemLabelIdentifier::Default, pixels);
}

namespace
{
// An undirected edge's use count, in the vertex order of the first triangle that used it.
struct BoundaryEdge
{
    uint32_t count;
    uint16_t start;
    uint16_t end;
};
} // namespace

void GenerateOutlineFromMeshBoundary(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride, uint32_t vertexCount,
    Polygon2D::TPaths& paths)
{
    paths.clear();
    HashMap<uint32_t, BoundaryEdge> edges(MemLabelIdentifier::TempAlloc);
    for (uint64_t i = 0; i + 3 <= indexCount; i += 3)
    {
        const uint16_t corners[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = corners[e];
            const uint16_t b = corners[(e + 1) % 3];
            const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
            std::pair<HashMap<uint32_t, BoundaryEdge>::iterator, bool> inserted = edges.Insert(key, BoundaryEdge{0, a, b});
            ++inserted.first->value.count;
        }
    }
    dynamic_array<BoundaryEdge> chain(MemLabelIdentifier::TempAlloc);
    for (const auto& bucket : edges)
    {
        if (bucket.value.count == 1)
            chain.push_back(bucket.value);
    }
    for (size_t i = 1; i < chain.size(); ++i)
    {
        for (size_t j = i; j < chain.size(); ++j)
        {
            if (chain[j].start == chain[i - 1].end)
            {
                std::swap(chain[i], chain[j]);
                break;
            }
        }
    }
    // The chain runs loop after loop: where an edge does not start at the previous one's end, a
    // new path begins (a hole, another island).
    for (size_t i = 0; i < chain.size(); ++i)
    {
        if (i == 0 || chain[i].start != chain[i - 1].end)
            paths.push_back(Polygon2D::TPath(paths.get_label()));
        float xy[2];
        std::memcpy(xy, positions + size_t(chain[i].start) * positionStride, sizeof(xy));
        paths.back().push_back(Vector2f(xy[0], xy[1]));
    }
}

ColorRGBA32 GetSpriteRendererVertexColor(const ColorRGBAf& color)
{
    return ConvertToColorRGBA32(GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(color) : color);
}

void MarkAllSpritesDirty()
{
    dynamic_array<Object*, 0> sprites(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Sprite>(), sprites, true);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkRenderDataDirty();
}

namespace
{
// Reloaded textures make every sprite build its texture coordinates and buffers again.
const bool s_TextureDependentRefreshInstalled = (SetTextureDependentRefreshFunction(&MarkAllSpritesDirty), true);
} // namespace
