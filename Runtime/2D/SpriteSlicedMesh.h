// Sliced and tiled sprite meshes: the 3 x 3 slicing grid of a sprite drawn at a size of its own,
// the geometry it needs, and the job that fills a sprite renderer's generated mesh. The grid is
// shared with the colliders that follow a tiled sprite.
//
// ComputeSliceCells, CountSliceGeometry and PrepareSlicedMesh run on the main thread; the
// generation job touches only its own record and the mesh it holds a reference to.
#pragma once
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
class SpriteMeshData;

// Above these a sliced or tiled mesh falls back to one quad (16-bit indices).
constexpr int64_t kMaxSlicedMeshVertices = 65534;
constexpr int64_t kMaxSlicedMeshIndices = 196604;

// One cell of the grid. index = column + 3 x row (column 0 left, row 0 bottom).
struct SliceCell
{
    int32_t index = 0;
    Vector2f spritePosition; // lower-left corner inside the sprite, units from the rectangle's corner
    Vector2f spriteSize;
    Vector2f drawnPosition; // lower-left corner in the renderer's local space
    Vector2f drawnSize;
};

// Prepared on the main thread and consumed by the generation job.
struct SliceJobData
{
    SpriteMeshData* mesh = nullptr; // one counted reference, owned by the record
    SliceCell cells[9];
    Vector4f uvRect; // uMin, vMin, uMax, vMax of the whole sprite rectangle
    Vector2f spriteSize;
    float adaptiveThreshold[4] = {};
    int32_t drawMode = 0;
    int32_t cellCount = 0;
    uint8_t adaptive = 0;
};

// The grid of a sprite with borders (left, bottom, right, top, in units) drawn at drawnSize with
// its lower-left corner at origin. Cells of zero or negative size are left out; a negative drawn
// size moves the grid, in its own order, towards negative coordinates (drawn sizes stay positive).
void ComputeSliceCells(const Vector4f& borders, const Vector2f& origin, const Vector2f& drawnSize, const Vector2f& spriteSize, SliceCell* outCells,
    int32_t& outCount);

// Tiles of one cell: counts per axis, the size of a whole tile and the fraction of the last one.
struct SliceTiling
{
    int64_t countX = 1;
    int64_t countY = 1;
    Vector2f tileSize;
    Vector2f lastFraction = Vector2f(1.0f, 1.0f);
};
// drawMode 1 sliced (one tile of the drawn size), 2 tiled. Ratios are clamped to 2^31 and a
// non-finite ratio counts as no tiles.
SliceTiling ComputeSliceTiling(const SliceCell& cell, int32_t drawMode, bool adaptive, float threshold);

// 64-bit, so a huge drawn size cannot overflow past the size limits.
void CountSliceGeometry(float threshold, int32_t drawMode, bool adaptive, const SliceCell* cells, int32_t count, int64_t& outIndexCount,
    int64_t& outVertexCount);

// Takes the caller's writable reference to its generated mesh. Returns 1 when a generation job is
// needed (the reference passes to job), 0 when the mesh was completed directly as one quad (too
// large or empty geometry; the reference is dropped).
int32_t PrepareSlicedMesh(SpriteMeshData* mesh, const Vector2f& drawnSize, int32_t drawMode, bool adaptive, const Sprite& sprite, SliceJobData& job,
    float adaptiveThreshold);

// Copies the record into temporary job memory, sets the mesh's one draw range and schedules the
// generation (run at once when there is no job queue). The caller waits on the handle before
// reading or uploading the mesh.
void ScheduleSlicedMeshJob(JobGroupHandle& outHandle, int32_t drawMode, const SliceJobData& job);

// The generation itself: fills the record's mesh. Does not release anything.
void GenerateSlicedMesh(const SliceJobData& job);
