#include "Runtime/2D/SpriteSlicedMesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct SliceSegment
{
    float spritePosition;
    float spriteSize;
    float drawnPosition;
    float drawnSize;
    int32_t slot;
};

// One axis of the grid: at most three kept segments laid out from the low end; a negative drawn
// size moves the whole grid below the origin (the cells keep their order and their texels).
int32_t ComputeSliceSegments(float low, float high, float drawn, float spriteSize, SliceSegment* out)
{
    const float size = std::fabs(drawn);
    const float scale = low + high > size ? size / (low + high) : 1.0f;
    const float spriteSizes[3] = {low, spriteSize - low - high, high};
    const float drawnSizes[3] = {low * scale, size - low - high, high * scale};
    const float shift = drawn < 0.0f ? drawn : 0.0f;
    float spriteOffset = 0.0f, drawnOffset = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        // The negated tests also drop NaN sizes.
        if (spriteSizes[i] > 0.0f && drawnSizes[i] > 0.0f)
        {
            out[count++] = SliceSegment{spriteOffset, spriteSizes[i], drawnOffset + shift, drawnSizes[i], i};
        }
        spriteOffset += std::max(spriteSizes[i], 0.0f);
        drawnOffset += std::max(drawnSizes[i], 0.0f);
    }
    return count;
}

// A ratio as a tile count basis: clamped so the conversion to an integer is defined.
double ClampRatio(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return 0.0;
    return std::min(ratio, 2147483648.0);
}

void GenerateSlicedMeshJob(void* userData)
{
    SliceJobData* job = static_cast<SliceJobData*>(userData);
    GenerateSlicedMesh(*job);
    job->mesh->Release();
    job->~SliceJobData();
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job);
}

// One float a store: copying a small array built on the stack makes the compiler store it there
// and load it back as a wider block, which waits on those stores (a tile took twice as long).
void StoreFloat(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof(value));
}

void WriteVertex(uint8_t* position, uint32_t positionStride, uint8_t* uv, uint32_t uvStride, uint32_t index, float x, float y, float u, float v)
{
    uint8_t* p = position + size_t(index) * positionStride;
    StoreFloat(p, x);
    StoreFloat(p + 4, y);
    StoreFloat(p + 8, 0.0f);
    uint8_t* t = uv + size_t(index) * uvStride;
    StoreFloat(t, u);
    StoreFloat(t + 4, v);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

void ComputeSliceCells(const Vector4f& borders, const Vector2f& origin, const Vector2f& drawnSize, const Vector2f& spriteSize, SliceCell* outCells,
    int32_t& outCount)
{
    SliceSegment columns[3], rows[3];
    const int32_t columnCount = ComputeSliceSegments(borders.x, borders.z, drawnSize.x, spriteSize.x, columns);
    const int32_t rowCount = ComputeSliceSegments(borders.y, borders.w, drawnSize.y, spriteSize.y, rows);
    outCount = 0;
    for (int32_t r = 0; r < rowCount; ++r)
    {
        for (int32_t c = 0; c < columnCount; ++c)
        {
            SliceCell& cell = outCells[outCount++];
            cell.index = columns[c].slot + 3 * rows[r].slot;
            cell.spritePosition = Vector2f(columns[c].spritePosition, rows[r].spritePosition);
            cell.spriteSize = Vector2f(columns[c].spriteSize, rows[r].spriteSize);
            cell.drawnPosition = Vector2f(origin.x + columns[c].drawnPosition, origin.y + rows[r].drawnPosition);
            cell.drawnSize = Vector2f(columns[c].drawnSize, rows[r].drawnSize);
        }
    }
}

SliceTiling ComputeSliceTiling(const SliceCell& cell, int32_t drawMode, bool adaptive, float threshold)
{
    SliceTiling tiling;
    tiling.tileSize = cell.drawnSize;
    if (drawMode != 2)
        return tiling;
    const double ratios[2] = {ClampRatio(double(cell.drawnSize.x) / cell.spriteSize.x), ClampRatio(double(cell.drawnSize.y) / cell.spriteSize.y)};
    const float spriteSizes[2] = {cell.spriteSize.x, cell.spriteSize.y};
    int64_t counts[2];
    float tiles[2], fractions[2];
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const double ratio = ratios[axis];
        if (adaptive)
        {
            const double whole = std::floor(ratio);
            int64_t count = int64_t(whole);
            if (ratio - whole > double(spriteSizes[axis]) * threshold)
                ++count;
            count = std::max<int64_t>(count, 1);
            counts[axis] = count;
            tiles[axis] = float((axis == 0 ? cell.drawnSize.x : cell.drawnSize.y) / double(count));
            fractions[axis] = 1.0f;
        }
        else
        {
            counts[axis] = int64_t(std::ceil(ratio));
            tiles[axis] = spriteSizes[axis];
            fractions[axis] = counts[axis] > 0 ? float(ratio - double(counts[axis] - 1)) : 1.0f;
        }
    }
    tiling.countX = counts[0];
    tiling.countY = counts[1];
    tiling.tileSize = Vector2f(tiles[0], tiles[1]);
    tiling.lastFraction = Vector2f(fractions[0], fractions[1]);
    return tiling;
}

void CountSliceGeometry(float threshold, int32_t drawMode, bool adaptive, const SliceCell* cells, int32_t count, int64_t& outIndexCount,
    int64_t& outVertexCount)
{
    outIndexCount = 0;
    outVertexCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SliceTiling tiling = ComputeSliceTiling(cells[i], drawMode, adaptive, threshold);
        // Each count is at most 2^31, so the product fits; the sums saturate far above the limits.
        const int64_t tiles = tiling.countX * tiling.countY;
        const int64_t limit = int64_t(1) << 60;
        outVertexCount = std::min(outVertexCount + std::min(tiles, limit / 8) * 4, limit);
        outIndexCount = std::min(outIndexCount + std::min(tiles, limit / 8) * 6, limit);
    }
}

int32_t PrepareSlicedMesh(SpriteMeshData* mesh, const Vector2f& drawnSize, int32_t drawMode, bool adaptive, const Sprite& sprite, SliceJobData& job,
    float adaptiveThreshold)
{
    const float ppu = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector4f& border = sprite.GetBorder();
    // A non-finite drawn size draws nothing rather than spreading NaN through the mesh.
    const Vector2f size(std::isfinite(drawnSize.x) ? drawnSize.x : 0.0f, std::isfinite(drawnSize.y) ? drawnSize.y : 0.0f);
    const Vector4f borders(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
    const Vector2f spriteSize(rect.width / ppu, rect.height / ppu);
    const Vector2f origin(-pivot.x * size.x, -pivot.y * size.y);

    job.drawMode = drawMode;
    job.spriteSize = spriteSize;
    for (float& threshold : job.adaptiveThreshold)
        threshold = adaptiveThreshold;
    job.adaptive = adaptive ? 1 : 0;
    job.cellCount = 0;
    int64_t indexCount = 0, vertexCount = 0;
    if (std::isfinite(ppu) && ppu > 0.0f)
    {
        ComputeSliceCells(borders, origin, size, spriteSize, job.cells, job.cellCount);
        CountSliceGeometry(adaptiveThreshold, drawMode, adaptive, job.cells, job.cellCount, indexCount, vertexCount);
    }

    Vector4f uvRect(0.0f, 0.0f, 1.0f, 1.0f);
    const SpriteRenderData& data = sprite.GetRenderData();
    const Texture2D* texture = data.GetTexture();
    if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0 && ppu > 0.0f)
    {
        const float corners[2][3] = {{-rect.width * pivot.x / ppu, -rect.height * pivot.y / ppu, 0.0f},
            {(rect.width - rect.width * pivot.x) / ppu, (rect.height - rect.height * pivot.y) / ppu, 0.0f}};
        float uvs[2][2] = {};
        GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uvs), reinterpret_cast<uint8_t*>(uvs) + sizeof(uvs), sizeof(uvs[0]),
            reinterpret_cast<const uint8_t*>(corners), sizeof(corners[0]), texture->GetDataWidth(), texture->GetDataHeight(), pivot, rect,
            data.uvTransform, data.textureRect, data.downscaleMultiplier, data.textureRectOffset, data.GetPackingRotation());
        uvRect = Vector4f(uvs[0][0], uvs[0][1], uvs[1][0], uvs[1][1]);
    }

    if (vertexCount == 0 || vertexCount > kMaxSlicedMeshVertices || indexCount == 0 || indexCount > kMaxSlicedMeshIndices)
    {
        if (vertexCount != 0 && indexCount != 0)
            ErrorStringMsg("Cannot generate 9 slice most likely because the size is too big. Requires %lld vertices and %lld indices",
                (long long)vertexCount, (long long)indexCount);
        ResizeSpriteVertexData(*mesh, 4);
        uint32_t positionStride = 0, uvStride = 0;
        uint8_t* position = mesh->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
        uint8_t* uv = mesh->vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
        WriteVertex(position, positionStride, uv, uvStride, 0, origin.x, origin.y, uvRect.x, uvRect.y);
        WriteVertex(position, positionStride, uv, uvStride, 1, origin.x, origin.y + size.y, uvRect.x, uvRect.w);
        WriteVertex(position, positionStride, uv, uvStride, 2, origin.x + size.x, origin.y + size.y, uvRect.z, uvRect.w);
        WriteVertex(position, positionStride, uv, uvStride, 3, origin.x + size.x, origin.y, uvRect.z, uvRect.y);
        const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
        ResizeSpriteIndexBuffer(*mesh, 6);
        std::memcpy(mesh->indexData.data(), indices, sizeof(indices));
        mesh->subMeshes.clear();
        SharedMeshDataBase::SubMesh range;
        range.indexCount = 6;
        range.vertexCount = 4;
        mesh->subMeshes.push_back(range);
        mesh->Release();
        job.mesh = nullptr;
        return 0;
    }
    job.uvRect = uvRect;
    job.mesh = mesh;
    ResizeSpriteVertexData(*mesh, uint32_t(vertexCount));
    ResizeSpriteIndexBuffer(*mesh, uint32_t(indexCount));
    return 1;
}

void ScheduleSlicedMeshJob(JobGroupHandle& outHandle, int32_t drawMode, const SliceJobData& job)
{
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(SliceJobData), 16);
    SliceJobData* copy = new (memory) SliceJobData(job);
    copy->drawMode = drawMode;
    SpriteMeshData& mesh = *copy->mesh;
    mesh.subMeshes.clear();
    SharedMeshDataBase::SubMesh range;
    range.indexCount = mesh.GetIndexCount();
    range.vertexCount = mesh.vertices.GetVertexCount();
    mesh.subMeshes.push_back(range);
    if (!IsJobQueueCreated())
    {
        GenerateSlicedMeshJob(copy);
        return;
    }
    ScheduleJob(outHandle, &GenerateSlicedMeshJob, copy);
}

void GenerateSlicedMesh(const SliceJobData& job)
{
    SpriteMeshData& mesh = *job.mesh;
    const int64_t vertexCapacity = mesh.vertices.GetVertexCount();
    const int64_t indexCapacity = mesh.GetIndexCount();
    uint32_t positionStride = 0, uvStride = 0;
    uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
    uint8_t* uv = mesh.vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.indexData.data());
    if (position == nullptr || uv == nullptr)
        return;
    const bool continuous = job.drawMode == 2 && job.adaptive == 0;
    int64_t vertex = 0, index = 0;
    for (int32_t i = 0; i < job.cellCount; ++i)
    {
        const SliceCell& cell = job.cells[i];
        const SliceTiling tiling = ComputeSliceTiling(cell, job.drawMode, job.adaptive != 0, job.adaptiveThreshold[0]);
        const int64_t tiles = tiling.countX * tiling.countY;
        if (vertex + 4 * tiles > vertexCapacity || index + 6 * tiles > indexCapacity)
        {
            ErrorStringMsg("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int32_t(vertexCapacity), int32_t(indexCapacity),
                int32_t(std::min<int64_t>(vertex + 4 * tiles, INT32_MAX)), int32_t(std::min<int64_t>(index + 6 * tiles, INT32_MAX)));
            // The rest draws as degenerate triangles at the origin rather than unset memory.
            for (int64_t v = vertex; v < vertexCapacity; ++v)
                WriteVertex(position, positionStride, uv, uvStride, uint32_t(v), 0.0f, 0.0f, 0.0f, 0.0f);
            std::fill(indices + index, indices + indexCapacity, uint16_t(0));
            return;
        }
        const float u0 = Lerp(job.uvRect.x, job.uvRect.z, cell.spritePosition.x / job.spriteSize.x);
        const float v0 = Lerp(job.uvRect.y, job.uvRect.w, cell.spritePosition.y / job.spriteSize.y);
        const float u1 = Lerp(job.uvRect.x, job.uvRect.z, (cell.spritePosition.x + cell.spriteSize.x) / job.spriteSize.x);
        const float v1 = Lerp(job.uvRect.y, job.uvRect.w, (cell.spritePosition.y + cell.spriteSize.y) / job.spriteSize.y);
        for (int64_t r = 0; r < tiling.countY; ++r)
        {
            const float fy = continuous && r == tiling.countY - 1 ? tiling.lastFraction.y : 1.0f;
            const float y0 = cell.drawnPosition.y + tiling.tileSize.y * float(r);
            const float y1 = cell.drawnPosition.y + tiling.tileSize.y * (float(r) + fy);
            const float vy = Lerp(v0, v1, fy);
            for (int64_t c = 0; c < tiling.countX; ++c)
            {
                const float fx = continuous && c == tiling.countX - 1 ? tiling.lastFraction.x : 1.0f;
                const float x0 = cell.drawnPosition.x + tiling.tileSize.x * float(c);
                const float x1 = cell.drawnPosition.x + tiling.tileSize.x * (float(c) + fx);
                const float ux = Lerp(u0, u1, fx);
                const uint32_t o = uint32_t(vertex);
                WriteVertex(position, positionStride, uv, uvStride, o + 0, x0, y0, u0, v0);
                WriteVertex(position, positionStride, uv, uvStride, o + 1, x1, y0, ux, v0);
                WriteVertex(position, positionStride, uv, uvStride, o + 2, x1, y1, ux, vy);
                WriteVertex(position, positionStride, uv, uvStride, o + 3, x0, y1, u0, vy);
                uint16_t* quad = indices + index;
                quad[0] = uint16_t(o), quad[1] = uint16_t(o + 2), quad[2] = uint16_t(o + 1);
                quad[3] = uint16_t(o), quad[4] = uint16_t(o + 3), quad[5] = uint16_t(o + 2);
                vertex += 4;
                index += 6;
            }
        }
    }
}
