// Collider shapes that follow a sliced or tiled sprite renderer: paths authored for the sprite at
// its natural size are cut along the slicing borders and repeated or stretched exactly as the
// renderer draws the sprite. Coordinates are in the collider's space (units from the pivot).
//
// The schedule functions run on the main thread; the cell jobs each write their own cell's
// output, and the caller waits on the handle before reading its output paths.
#pragma once
#include <cstdint>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/SpriteSlicedMesh.h"
#include "Runtime/2D/TilingParams.h"
#include "Runtime/Jobs/JobTypes.h"

// Lives in temporary job memory from scheduling until the combine step.
struct ColliderTilingJobData
{
    SliceCell cells[9];
    int32_t cellCount = 0;
    Polygon2D regions[9]; // the source cut into the nine regions, relative to each region's origin
    Polygon2D cellOutputs[9];
    TilingParams params;
    Polygon2D* output = nullptr;
    float mergeDistance = 0.0f;
    int32_t minimumPoints = 0;
    bool boxJob = false;
};

// Paths of at least minimumPoints points after merging points closer than mergeDistance are
// appended to output, cell by cell.
void ScheduleTiledPolygonJob(JobGroupHandle& outHandle, const TilingParams& params, int32_t minimumPoints, const Polygon2D& source,
    Polygon2D& output, float mergeDistance);

// Four-point paths: one between the mapped corners, or one per tile of a covered tiled section.
void ScheduleTiledBoxJob(JobGroupHandle& outHandle, const TilingParams& params, const Vector2f& lowerLeft, const Vector2f& upperRight,
    Polygon2D& output, float mergeDistance);
