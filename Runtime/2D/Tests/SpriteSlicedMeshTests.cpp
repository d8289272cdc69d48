// Sliced and tiled sprite meshes: the slicing grid and its geometry counts, the single-quad
// fallback, the generated vertices and texture coordinates, and the renderer's hand-off of the
// generation job. Expected values come from the grid's arithmetic, worked out in the tests.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteSlicedMesh.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A 3 x 3 unit sprite with 1-unit borders: 30 x 30 px at 10 px per unit.
const Vector4f kBorders(1, 1, 1, 1);
const Vector2f kSpriteSize(3, 3);

struct Grid
{
    SliceCell cells[9];
    int32_t count = 0;
    int64_t indices = 0;
    int64_t vertices = 0;
};

Grid MakeGrid(Vector4f borders, Vector2f origin, Vector2f drawn, int32_t mode, bool adaptive = false, float threshold = 0.5f)
{
    Grid grid;
    ComputeSliceCells(borders, origin, drawn, kSpriteSize, grid.cells, grid.count);
    CountSliceGeometry(threshold, mode, adaptive, grid.cells, grid.count, grid.indices, grid.vertices);
    return grid;
}

std::vector<int32_t> Indices(const Grid& grid)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < grid.count; ++i)
        out.push_back(grid.cells[i].index);
    return out;
}

struct Vertex
{
    float x, y, u, v;
};

std::vector<Vertex> ReadVertices(const SpriteMeshData& mesh)
{
    uint32_t positionStride = 0, uvStride = 0;
    const uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
    const uint8_t* uv = mesh.vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
    std::vector<Vertex> out(mesh.vertices.GetVertexCount());
    for (size_t i = 0; i < out.size(); ++i)
    {
        std::memcpy(&out[i].x, position + i * positionStride, 8);
        std::memcpy(&out[i].u, uv + i * uvStride, 8);
    }
    return out;
}

std::vector<uint16_t> ReadIndices(const SpriteMeshData& mesh)
{
    return std::vector<uint16_t>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
}
} // namespace

TEST(SliceCells, GridLayoutAndCountsFollowTheBorders)
{
    struct Case
    {
        const char* name;
        Vector4f borders;
        Vector2f drawn;
        std::vector<int32_t> cells;
        int64_t vertices, indices;
    } const cases[] = {
        {"natural size", kBorders, Vector2f(3, 3), {0, 1, 2, 3, 4, 5, 6, 7, 8}, 36, 54},
        {"no borders", Vector4f(0, 0, 0, 0), Vector2f(3, 3), {4}, 4, 6},
        // 1.5 < left + right: borders drawn 0.75 each, middle 1.5 - 2 < 0 goes.
        {"narrower than the borders", kBorders, Vector2f(1.5f, 3), {0, 2, 3, 5, 6, 8}, 24, 36},
        {"no size", kBorders, Vector2f(0, 0), {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Grid grid = MakeGrid(c.borders, Vector2f(0, 0), c.drawn, kSpriteDrawModeSliced);
        EXPECT_EQ(c.cells, Indices(grid)) << c.name;
        EXPECT_EQ(c.vertices, grid.vertices) << c.name;
        EXPECT_EQ(c.indices, grid.indices) << c.name;
    }
    const Grid narrow = MakeGrid(kBorders, Vector2f(0, 0), Vector2f(1.5f, 3), kSpriteDrawModeSliced);
    EXPECT_EQ(Vector2f(0.75f, 1), narrow.cells[0].drawnSize);
    EXPECT_EQ(Vector2f(0.75f, 0), narrow.cells[1].drawnPosition);
    EXPECT_EQ(Vector2f(2, 0), narrow.cells[1].spritePosition) << "the right border of the sprite";
}

TEST(SliceCells, TiledCountsContinuousAndAdaptive)
{
    struct Case
    {
        const char* name;
        float drawnWidth;
        bool adaptive;
        int64_t middleColumns;
        float tileWidth, lastFraction;
    } const cases[] = {
        // Middle ratio 2.5: three columns, the last one half a tile.
        {"continuous 2.5", 4.5f, false, 3, 1.0f, 0.5f},
        // Adaptive, threshold 0.5 x cell size 1: 2.3 leaves 0.3 -> two tiles of 1.15; 2.6 -> three.
        {"adaptive 2.3", 4.3f, true, 2, 1.15f, 1.0f},
        {"adaptive 2.6", 4.6f, true, 3, 2.6f / 3.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const Grid grid = MakeGrid(kBorders, Vector2f(0, 0), Vector2f(c.drawnWidth, 3), kSpriteDrawModeTiled, c.adaptive);
        ASSERT_EQ(9, grid.count) << c.name;
        const SliceTiling middle = ComputeSliceTiling(grid.cells[4], kSpriteDrawModeTiled, c.adaptive, 0.5f);
        EXPECT_EQ(c.middleColumns, middle.countX) << c.name;
        EXPECT_EQ(1, middle.countY) << c.name;
        EXPECT_NEAR(c.tileWidth, middle.tileSize.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.lastFraction, middle.lastFraction.x, 1e-5f) << c.name;
        // Three rows; the corners one tile each, the middle column's cells the counted tiles.
        const int64_t tiles = 3 * (2 + c.middleColumns);
        EXPECT_EQ(4 * tiles, grid.vertices) << c.name;
        EXPECT_EQ(6 * tiles, grid.indices) << c.name;
    }
}

TEST(SliceCells, HugeAndNonFiniteRatiosCountWithoutOverflow)
{
    SliceCell tiny;
    tiny.spriteSize = Vector2f(1e-30f, 1e-30f);
    tiny.drawnSize = Vector2f(1e30f, 1e30f);
    SliceCell bad = tiny;
    bad.drawnSize = Vector2f(NAN, 1);
    int64_t indices = 0, vertices = 0;
    CountSliceGeometry(0.5f, kSpriteDrawModeTiled, false, &tiny, 1, indices, vertices);
    EXPECT_GT(vertices, kMaxSlicedMeshVertices);
    EXPECT_GT(indices, kMaxSlicedMeshIndices);
    CountSliceGeometry(0.5f, kSpriteDrawModeTiled, false, &bad, 1, indices, vertices);
    EXPECT_EQ(0, vertices);
}

TEST(SliceCells, NegativeDrawnSizeMovesTheGridBehindTheOriginUnmirrored)
{
    const Grid positive = MakeGrid(kBorders, Vector2f(0, 0), Vector2f(3, 3), kSpriteDrawModeSliced);
    const Grid grid = MakeGrid(kBorders, Vector2f(0, 0), Vector2f(-3, 3), kSpriteDrawModeSliced);
    ASSERT_EQ(9, grid.count);
    for (int32_t i = 0; i < grid.count; ++i)
    {
        // The same cells in the same order, x moved by the drawn width -3.
        const SliceCell& cell = grid.cells[i];
        EXPECT_EQ(positive.cells[i].index, cell.index) << i;
        EXPECT_EQ(positive.cells[i].spritePosition.x, cell.spritePosition.x) << i;
        EXPECT_EQ(positive.cells[i].drawnSize.x, cell.drawnSize.x) << i;
        EXPECT_EQ(positive.cells[i].drawnPosition.x - 3.0f, cell.drawnPosition.x) << i;
        EXPECT_EQ(positive.cells[i].drawnPosition.y, cell.drawnPosition.y) << i;
    }
    EXPECT_EQ(-3.0f, grid.cells[0].drawnPosition.x) << "the left border stays on the left";
}

class SlicedMeshJob : public spritetest::SpriteRendererTest
{
protected:
    // 30 x 30 px at 10 px per unit, 10 px borders, positions mapped to pixels of the 64 x 32
    // texture: u = px / 64, v = py / 32.
    Sprite& MakeSlicedSprite(Vector2f pivot)
    {
        Sprite& sprite = MakeSprite(30, 30, 10, pivot);
        sprite.SetBorder(Vector4f(10, 10, 10, 10));
        sprite.GetRenderData().uvTransform = Vector4f(10, 30 * pivot.x, 10, 30 * pivot.y);
        return sprite;
    }
    SpriteMeshData& NewMesh()
    {
        SpriteMeshData* mesh = m_Data.AcquireWritableSharedMeshData();
        mesh->Release();
        return *mesh;
    }
    // Prepares and, when needed, runs the job; returns what PrepareSlicedMesh returned.
    int32_t Generate(Sprite& sprite, Vector2f drawn, int32_t mode, bool adaptive = false)
    {
        SliceJobData job;
        const int32_t result = PrepareSlicedMesh(m_Data.AcquireWritableSharedMeshData(), drawn, mode, adaptive, sprite, job, 0.5f);
        if (result == 1)
        {
            JobGroupHandle handle;
            ScheduleSlicedMeshJob(handle, mode, job);
            SyncJobGroupHandle(handle);
        }
        return result;
    }
    SpriteRenderData m_Data;
};

TEST_F(SlicedMeshJob, SlicedAtNaturalSizeReproducesTheSprite)
{
    Sprite& sprite = MakeSlicedSprite(Vector2f(0.5f, 0.5f));
    ASSERT_EQ(1, Generate(sprite, Vector2f(3, 3), kSpriteDrawModeSliced));
    const SpriteMeshData& mesh = *m_Data.GetSharedMeshData();
    const std::vector<Vertex> vertices = ReadVertices(mesh);
    ASSERT_EQ(36u, vertices.size());
    const std::set<float> grid = {-1.5f, -0.5f, 0.5f, 1.5f};
    for (const Vertex& v : vertices)
    {
        EXPECT_TRUE(grid.count(v.x) && grid.count(v.y)) << v.x << ", " << v.y;
        // Each corner samples the pixel under it: (x + 1.5) x 10 px.
        EXPECT_NEAR((v.x + 1.5f) * 10 / 64, v.u, 1e-6f);
        EXPECT_NEAR((v.y + 1.5f) * 10 / 32, v.v, 1e-6f);
    }
    const std::vector<uint16_t> indices = ReadIndices(mesh);
    ASSERT_EQ(54u, indices.size());
    for (uint16_t quad = 0; quad < 9; ++quad)
    {
        const uint16_t o = uint16_t(quad * 4);
        EXPECT_EQ((std::vector<uint16_t>{o, uint16_t(o + 2), uint16_t(o + 1), o, uint16_t(o + 3), uint16_t(o + 2)}),
            std::vector<uint16_t>(indices.begin() + quad * 6, indices.begin() + quad * 6 + 6));
    }
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(54u, mesh.subMeshes[0].indexCount);
    EXPECT_EQ(36u, mesh.subMeshes[0].vertexCount);
}

TEST_F(SlicedMeshJob, TiledContinuousEndsWithAPartialTile)
{
    // Drawn 4.5 x 3 from the lower-left pivot: the middle column's tiles start at x 1, 2, 3; the
    // last covers 3 to 3.5 and half the centre's texture range, u from 10/64 to 15/64.
    Sprite& sprite = MakeSlicedSprite(Vector2f(0, 0));
    ASSERT_EQ(1, Generate(sprite, Vector2f(4.5f, 3), kSpriteDrawModeTiled));
    const std::vector<Vertex> vertices = ReadVertices(*m_Data.GetSharedMeshData());
    ASSERT_EQ(4u * 15, vertices.size());
    // Bottom row: cell 0 (vertices 0-3), then the middle cell's three tiles (4-15), then cell 2.
    const Vertex* last = &vertices[12];
    EXPECT_FLOAT_EQ(3.0f, last[0].x);
    EXPECT_FLOAT_EQ(3.5f, last[1].x);
    EXPECT_FLOAT_EQ(10.0f / 64, last[0].u);
    EXPECT_FLOAT_EQ(15.0f / 64, last[1].u);
    EXPECT_FLOAT_EQ(3.5f, vertices[16].x) << "the right border follows the partial tile";
    EXPECT_FLOAT_EQ(20.0f / 64, vertices[16].u);
}

TEST_F(SlicedMeshJob, TooLargeOrEmptyGeometryBecomesOneQuad)
{
    // 300 x 300 units tiled: a 300 x 300 grid of unit tiles (298 in the middle plus two borders).
    const int64_t tiles = int64_t(300) * 300;
    struct Case
    {
        Vector2f drawn;
        std::string message;
    } const cases[] = {
        {Vector2f(300, 300), "Cannot generate 9 slice most likely because the size is too big. Requires " + std::to_string(4 * tiles) + " vertices and " +
                                 std::to_string(6 * tiles) + " indices"},
        {Vector2f(0, 0), ""},
    };
    Sprite& sprite = MakeSlicedSprite(Vector2f(0, 0));
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0, Generate(sprite, c.drawn, kSpriteDrawModeTiled));
        EXPECT_EQ(c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}, log.Messages());
        const SpriteMeshData& mesh = *m_Data.GetSharedMeshData();
        EXPECT_EQ(1, mesh.GetRefCount()) << "the reference was dropped";
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 1, 2, 3}), ReadIndices(mesh));
        const std::vector<Vertex> vertices = ReadVertices(mesh);
        ASSERT_EQ(4u, vertices.size());
        // Corners of the sprite's pixels: (0, 0) and (30, 30) of the 64 x 32 texture.
        const float u1 = 30.0f / 64, v1 = 30.0f / 32;
        const Vertex expected[4] = {{0, 0, 0, 0}, {0, c.drawn.y, 0, v1}, {c.drawn.x, c.drawn.y, u1, v1}, {c.drawn.x, 0, u1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(expected[i].x, vertices[i].x);
            EXPECT_FLOAT_EQ(expected[i].y, vertices[i].y);
            EXPECT_FLOAT_EQ(expected[i].u, vertices[i].u);
            EXPECT_FLOAT_EQ(expected[i].v, vertices[i].v);
        }
        ASSERT_EQ(1u, mesh.subMeshes.size());
        EXPECT_EQ(6u, mesh.subMeshes[0].indexCount);
    }
}

TEST_F(SlicedMeshJob, TooLittleCapacityLogsAndLeavesDegenerateTriangles)
{
    SpriteMeshData& mesh = NewMesh();
    // Room for the first cell and a little more: the rest of the nine cells does not fit.
    ResizeSpriteVertexData(mesh, 5);
    mesh.indexData.resize_initialized(18);
    std::memset(mesh.indexData.data(), 0xFF, 18);
    SliceJobData job;
    job.mesh = &mesh;
    job.drawMode = kSpriteDrawModeSliced;
    job.spriteSize = kSpriteSize;
    job.uvRect = Vector4f(0, 0, 1, 1);
    ComputeSliceCells(kBorders, Vector2f(0, 0), Vector2f(3, 3), kSpriteSize, job.cells, job.cellCount);
    LogCollector log(LogCollector::kQuietConsole);
    GenerateSlicedMesh(job);
    EXPECT_EQ(std::vector<std::string>{"Only allocated 5,9 but needs 8, 12 for Sprite tiling generation"}, log.Messages());
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 0, 0}), ReadIndices(mesh)) << "the first cell, then degenerate triangles";
    const Vertex tail = ReadVertices(mesh)[4];
    EXPECT_EQ(0.0f, tail.x + tail.y + tail.u + tail.v);
}

TEST_F(SlicedMeshJob, RendererWaitsForTheJobAndDropsASupersededOne)
{
    SpriteRenderer& renderer = MakeRenderer();
    Sprite& sprite = MakeSlicedSprite(Vector2f(0.5f, 0.5f));
    renderer.SetSprite(&sprite);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(4, 3));
    ASSERT_TRUE(renderer.IsSliceJobPending());
    SpriteMeshData* mesh = renderer.GetNineSliceRenderData().GetSharedMeshData();
    EXPECT_EQ(2, mesh->GetRefCount()) << "the render data and the pending record";
    renderer.SetSize(Vector2f(5, 3));
    mesh = renderer.GetNineSliceRenderData().GetSharedMeshData();
    EXPECT_EQ(2, mesh->GetRefCount()) << "the superseded record let go of its reference";

    ASSERT_TRUE(renderer.PrepareRenderData(false));
    EXPECT_FALSE(renderer.IsSliceJobPending());
    EXPECT_EQ(1, mesh->GetRefCount());
    EXPECT_FALSE(renderer.GetNineSliceRenderData().AreBuffersStale()) << "uploaded after the job";
    ASSERT_EQ(&renderer.GetNineSliceRenderData(), renderer.GetRenderDataForDrawing());
    // 5 wide: middle ratio 3 -> three columns; 3 high: one row per cell row.
    EXPECT_EQ(4u * 15, mesh->vertices.GetVertexCount());
    float minX = 1e9f, maxX = -1e9f;
    for (const Vertex& v : ReadVertices(*mesh))
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    EXPECT_FLOAT_EQ(-2.5f, minX);
    EXPECT_FLOAT_EQ(2.5f, maxX);
}
