#include "Runtime/2D/ColliderTiling.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr float kTilingInfinity = 3.0e38f;

// The border lines and the sprite's edges in the collider's space, per axis (0 x, 1 y).
struct TilingFrame
{
    float spriteLow[2];
    float spriteHigh[2];
    float lineLow[2]; // left or bottom border line
    float lineHigh[2]; // right or top border line
    bool hasLowBand[2]; // false when the border line coincides with the sprite's edge
    bool hasHighBand[2];
    int32_t cellOf[9]; // cell position of each region, -1 when the region has no cell
};

float TilingFinite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

TilingFrame MakeTilingFrame(const TilingParams& params, const SliceCell* cells, int32_t cellCount)
{
    TilingFrame frame;
    const float size[2] = {params.oldSize.x, params.oldSize.y};
    const float pivot[2] = {params.pivot.x, params.pivot.y};
    const float low[2] = {params.border.x, params.border.y};
    const float high[2] = {params.border.z, params.border.w};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        frame.spriteLow[axis] = -pivot[axis] * size[axis];
        frame.spriteHigh[axis] = size[axis] - pivot[axis] * size[axis];
        frame.lineLow[axis] = low[axis] - pivot[axis] * size[axis];
        frame.lineHigh[axis] = size[axis] - high[axis] - pivot[axis] * size[axis];
        // A band of zero width never holds points: its neighbour keeps them as overhang.
        frame.hasLowBand[axis] = std::fabs(frame.lineLow[axis] - frame.spriteLow[axis]) > 1e-6f;
        frame.hasHighBand[axis] = std::fabs(frame.lineHigh[axis] - frame.spriteHigh[axis]) > 1e-6f;
    }
    std::fill(frame.cellOf, frame.cellOf + 9, -1);
    for (int32_t i = 0; i < cellCount; ++i)
        frame.cellOf[cells[i].index] = i;
    return frame;
}

int32_t TilingBand(const TilingFrame& frame, int32_t axis, float v)
{
    if (frame.hasLowBand[axis] && v < frame.lineLow[axis])
        return 0;
    if (frame.hasHighBand[axis] && v >= frame.lineHigh[axis])
        return 2;
    return 1;
}

int32_t TilingRegion(const TilingFrame& frame, const Vector2f& p)
{
    return TilingBand(frame, 0, p.x) + 3 * TilingBand(frame, 1, p.y);
}

// The band's extent: outer bands reach to infinity.
void TilingBandRange(const TilingFrame& frame, int32_t axis, int32_t band, float& outLow, float& outHigh)
{
    const float lowEdge = frame.hasLowBand[axis] ? frame.lineLow[axis] : -kTilingInfinity;
    const float highEdge = frame.hasHighBand[axis] ? frame.lineHigh[axis] : kTilingInfinity;
    outLow = band == 0 ? -kTilingInfinity : band == 1 ? lowEdge : frame.lineHigh[axis];
    outHigh = band == 0 ? frame.lineLow[axis] : band == 1 ? highEdge : kTilingInfinity;
}

// The lower-left corner of the region's part of the sprite.
float TilingBandOrigin(const TilingFrame& frame, int32_t axis, int32_t band)
{
    if (band == 0 || (band == 1 && !frame.hasLowBand[axis]))
        return frame.spriteLow[axis];
    return band == 1 ? frame.lineLow[axis] : frame.lineHigh[axis];
}

Vector2f TilingRegionOrigin(const TilingFrame& frame, int32_t region)
{
    return Vector2f(TilingBandOrigin(frame, 0, region % 3), TilingBandOrigin(frame, 1, region / 3));
}

void AddTilingRegionPoint(Polygon2D::TPath& path, const Vector2f& p)
{
    if (!path.empty())
    {
        const Vector2f a = p - path.back();
        const Vector2f b = p - path.front();
        if (a.x * a.x + a.y * a.y <= 1e-10f || b.x * b.x + b.y * b.y <= 1e-10f)
            return;
    }
    path.push_back(p);
}

struct TilingCrossing
{
    float distance2;
    int32_t region;
    Vector2f point;
};

// Cuts every source path into the nine regions, crossing points placed on the borders.
void SplitTilingRegions(const TilingFrame& frame, const Polygon2D& source, Polygon2D* regions)
{
    for (const Polygon2D::TPath& path : source.m_Paths)
    {
        if (path.empty())
            continue;
        const size_t slot = regions[0].GetPathCount();
        for (int32_t r = 0; r < 9; ++r)
            regions[r].SetPathCount(slot + 1);
        const auto add = [&](int32_t region, const Vector2f& p) {
            AddTilingRegionPoint(regions[region].GetPath(slot), p - TilingRegionOrigin(frame, region));
        };
        Vector2f prev = path.back();
        int32_t prevRegion = TilingRegion(frame, prev);
        add(prevRegion, prev);
        for (const Vector2f& cur : path)
        {
            const int32_t curRegion = TilingRegion(frame, cur);
            if (curRegion != prevRegion)
            {
                TilingCrossing crossings[24];
                int32_t count = 0;
                // Both orders of the columns: an edge from the upper left to the lower right crosses
                // vertical borders too.
                for (int32_t axis = 0; axis < 2; ++axis)
                {
                    const int32_t a = axis == 0 ? prevRegion % 3 : prevRegion / 3;
                    const int32_t b = axis == 0 ? curRegion % 3 : curRegion / 3;
                    for (int32_t k = std::min(a, b); k < std::max(a, b); ++k)
                    {
                        const float line = k == 0 ? frame.lineLow[axis] : frame.lineHigh[axis];
                        const Vector2f c = axis == 0 ? Vector2f(line, 0.0f) : Vector2f(0.0f, line);
                        const Vector2f d = axis == 0 ? Vector2f(line, 1.0f) : Vector2f(1.0f, line);
                        Vector2f hit;
                        if (!IntersectLineSegments2D(prev, cur, c, d, hit))
                            continue;
                        for (int32_t side = k; side <= k + 1; ++side)
                        {
                            for (int32_t other = 0; other < 3; ++other)
                            {
                                const int32_t region = axis == 0 ? side + 3 * other : other + 3 * side;
                                float lx, hx, ly, hy;
                                TilingBandRange(frame, 0, region % 3, lx, hx);
                                TilingBandRange(frame, 1, region / 3, ly, hy);
                                const Vector2f p(std::min(std::max(hit.x, lx), hx), std::min(std::max(hit.y, ly), hy));
                                const Vector2f delta = hit - prev;
                                crossings[count++] = TilingCrossing{delta.x * delta.x + delta.y * delta.y, region, p};
                            }
                        }
                    }
                }
                std::stable_sort(crossings, crossings + count, [](const TilingCrossing& x, const TilingCrossing& y) { return x.distance2 < y.distance2; });
                for (int32_t i = 0; i < count; ++i)
                    add(crossings[i].region, crossings[i].point);
            }
            add(curRegion, cur);
            prev = cur;
            prevRegion = curRegion;
        }
    }
    for (int32_t r = 0; r < 9; ++r)
    {
        bool any = false;
        for (const Polygon2D::TPath& path : regions[r].m_Paths)
            any = any || path.size() > 1;
        if (!any)
            regions[r].Clear();
    }
}

struct CellSides
{
    bool lowOuter[2];
    bool highOuter[2];
};

CellSides MakeCellSides(const SliceCell& cell, const TilingParams& params)
{
    CellSides sides;
    const float position[2] = {cell.spritePosition.x, cell.spritePosition.y};
    const float size[2] = {cell.spriteSize.x, cell.spriteSize.y};
    const float total[2] = {params.oldSize.x, params.oldSize.y};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        sides.lowOuter[axis] = position[axis] <= 1e-6f;
        sides.highOuter[axis] = position[axis] + size[axis] >= total[axis] - 1e-6f;
    }
    return sides;
}

// A whole tile: scaled about the cell centre inside the sprite cell, overhang kept unscaled.
float MapWholeTileCoordinate(float v, float spriteSize, float tileSize, bool lowOuter, bool highOuter)
{
    const float c = v - 0.5f * spriteSize;
    const bool inside = (v >= 0.0f || !lowOuter) && (v <= spriteSize || !highOuter);
    if (inside)
        return 0.5f * tileSize + c * (tileSize / spriteSize);
    const float overhang = 0.5f * tileSize + std::fabs(c) - 0.5f * spriteSize;
    return 0.5f * tileSize + (c < 0.0f ? -overhang : overhang);
}

// A partial tile keeps [0, kept] of the sprite cell: points beyond are moved back to it, overhang
// beyond an outer edge of the sprite kept.
float PlacePartialTileCoordinate(float v, float spriteSize, float kept, bool lowOuter, bool highOuter)
{
    if (v < 0.0f && !lowOuter)
        v = 0.0f;
    if (v > kept)
        v = highOuter && v > spriteSize ? v + (kept - spriteSize) : kept;
    return v;
}

void AddMergedTilingPoint(Polygon2D::TPath& path, const Vector2f& p, float merge2)
{
    for (const Vector2f& q : path)
    {
        const Vector2f d = p - q;
        if (d.x * d.x + d.y * d.y <= merge2)
            return;
    }
    path.push_back(p);
}

void MapTilingCell(ColliderTilingJobData& job, int32_t cellIndex)
{
    const SliceCell& cell = job.cells[cellIndex];
    const Polygon2D& paths = job.regions[cell.index];
    Polygon2D& out = job.cellOutputs[cellIndex];
    if (paths.GetPathCount() == 0)
        return;
    const TilingParams& params = job.params;
    const SliceTiling tiling = ComputeSliceTiling(cell, params.drawMode, params.adaptiveTiling, params.adaptiveTilingThreshold);
    const bool continuous = params.drawMode == 2 && !params.adaptiveTiling;
    const CellSides sides = MakeCellSides(cell, params);
    const float merge2 = job.mergeDistance * job.mergeDistance;
    // A cell with an absurd tile count keeps its first tiles only: the shapes could not be built.
    const int64_t maxTiles = 65536;
    // One buffer for every tile's mapped path: its storage is kept from path to path.
    Polygon2D::TPath mapped(MemLabelIdentifier::TempJobAlloc);
    for (int64_t r = 0; r < tiling.countY && r * tiling.countX < maxTiles; ++r)
    {
        const float fy = continuous && r == tiling.countY - 1 ? tiling.lastFraction.y : 1.0f;
        for (int64_t c = 0; c < tiling.countX && r * tiling.countX + c < maxTiles; ++c)
        {
            const float fx = continuous && c == tiling.countX - 1 ? tiling.lastFraction.x : 1.0f;
            const Vector2f base(cell.drawnPosition.x + tiling.tileSize.x * float(c), cell.drawnPosition.y + tiling.tileSize.y * float(r));
            const bool partial = fx < 1.0f || fy < 1.0f;
            const Vector2f kept(cell.spriteSize.x * fx, cell.spriteSize.y * fy);
            for (const Polygon2D::TPath& path : paths.m_Paths)
            {
                if (path.empty())
                    continue;
                mapped.clear();
                if (!partial)
                {
                    for (const Vector2f& p : path)
                        AddMergedTilingPoint(mapped,
                            base + Vector2f(MapWholeTileCoordinate(p.x, cell.spriteSize.x, tiling.tileSize.x, sides.lowOuter[0], sides.highOuter[0]),
                                       MapWholeTileCoordinate(p.y, cell.spriteSize.y, tiling.tileSize.y, sides.lowOuter[1], sides.highOuter[1])),
                            merge2);
                }
                else
                {
                    Vector2f prev = path.back();
                    for (const Vector2f& p : path)
                    {
                        Vector2f list[3];
                        int32_t count = 0;
                        // Crossings with the kept rectangle's cut edges, clamped into it.
                        for (int32_t axis = 0; axis < 2 && !job.boxJob; ++axis)
                        {
                            if ((axis == 0 ? fx : fy) >= 1.0f)
                                continue;
                            const float line = axis == 0 ? kept.x : kept.y;
                            Vector2f hit;
                            const Vector2f a = axis == 0 ? Vector2f(line, 0.0f) : Vector2f(0.0f, line);
                            const Vector2f b = axis == 0 ? Vector2f(line, 1.0f) : Vector2f(1.0f, line);
                            if (IntersectLineSegments2D(prev, p, a, b, hit))
                                list[count++] = Vector2f(PlacePartialTileCoordinate(std::min(hit.x, kept.x), cell.spriteSize.x, kept.x, sides.lowOuter[0], false),
                                    PlacePartialTileCoordinate(std::min(hit.y, kept.y), cell.spriteSize.y, kept.y, sides.lowOuter[1], false));
                        }
                        list[count++] = Vector2f(PlacePartialTileCoordinate(p.x, cell.spriteSize.x, kept.x, sides.lowOuter[0], sides.highOuter[0]),
                            PlacePartialTileCoordinate(p.y, cell.spriteSize.y, kept.y, sides.lowOuter[1], sides.highOuter[1]));
                        const Vector2f from = mapped.empty() ? prev : mapped.back() - base;
                        std::sort(list, list + count, [&](const Vector2f& x, const Vector2f& y) {
                            const Vector2f dx = x - from, dy = y - from;
                            return dx.x * dx.x + dx.y * dx.y < dy.x * dy.x + dy.y * dy.y;
                        });
                        for (int32_t i = 0; i < count; ++i)
                            AddMergedTilingPoint(mapped, base + list[i], merge2);
                        prev = p;
                    }
                }
                if (int32_t(mapped.size()) >= job.minimumPoints)
                {
                    out.SetPathCount(out.GetPathCount() + 1);
                    out.GetPath(out.GetPathCount() - 1).assign(mapped.begin(), mapped.end());
                }
            }
        }
    }
}

void DestroyTilingJobData(ColliderTilingJobData* job)
{
    job->~ColliderTilingJobData();
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job);
}

void TilingCellJob(void* userData, uint32_t index)
{
    MapTilingCell(*static_cast<ColliderTilingJobData*>(userData), int32_t(index));
}

void TilingCombineJob(void* userData)
{
    ColliderTilingJobData* job = static_cast<ColliderTilingJobData*>(userData);
    for (int32_t i = 0; i < job->cellCount; ++i)
    {
        for (const Polygon2D::TPath& path : job->cellOutputs[i].m_Paths)
        {
            if (path.empty())
                continue;
            job->output->SetPathCount(job->output->GetPathCount() + 1);
            job->output->GetPath(job->output->GetPathCount() - 1).assign(path.begin(), path.end());
        }
    }
    DestroyTilingJobData(job);
}

ColliderTilingJobData* CreateTilingJobData(const TilingParams& params, Polygon2D& output, float mergeDistance, int32_t minimumPoints, bool box)
{
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(ColliderTilingJobData), 16);
    ColliderTilingJobData* job = new (memory) ColliderTilingJobData();
    job->params = params;
    // A non-finite drawn size draws nothing, as in the renderer.
    job->params.newSize = Vector2f(TilingFinite(params.newSize.x), TilingFinite(params.newSize.y));
    job->output = &output;
    job->mergeDistance = std::isfinite(mergeDistance) ? mergeDistance : 0.0f;
    job->minimumPoints = minimumPoints;
    job->boxJob = box;
    const TilingParams& p = job->params;
    ComputeSliceCells(p.border, Vector2f(-p.pivot.x * p.newSize.x, -p.pivot.y * p.newSize.y), p.newSize, p.oldSize, job->cells, job->cellCount);
    return job;
}

// The drawn intervals of the tiles of the bands from..to along one axis, cut to [low, high]; the
// outermost reach out to the box's own edges.
int32_t CollectTileIntervals(const ColliderTilingJobData& job, int32_t axis, int32_t from, int32_t to, float low, float high, float* outLow,
    float* outHigh, int32_t capacity)
{
    int32_t count = 0;
    for (int32_t band = from; band <= to; ++band)
    {
        const SliceCell* cell = nullptr;
        for (int32_t i = 0; i < job.cellCount && cell == nullptr; ++i)
            if ((axis == 0 ? job.cells[i].index % 3 : job.cells[i].index / 3) == band)
                cell = &job.cells[i];
        if (cell == nullptr)
            continue;
        const SliceTiling tiling = ComputeSliceTiling(*cell, job.params.drawMode, job.params.adaptiveTiling, job.params.adaptiveTilingThreshold);
        const int64_t tiles = axis == 0 ? tiling.countX : tiling.countY;
        const float start = axis == 0 ? cell->drawnPosition.x : cell->drawnPosition.y;
        const float end = start + (axis == 0 ? cell->drawnSize.x : cell->drawnSize.y);
        const float tile = axis == 0 ? tiling.tileSize.x : tiling.tileSize.y;
        for (int64_t k = 0; k < tiles && count < capacity; ++k)
        {
            const float a = std::max(start + tile * float(k), low);
            const float b = std::min(k == tiles - 1 ? end : std::min(start + tile * float(k + 1), end), high);
            if (b - a > job.mergeDistance)
            {
                outLow[count] = a;
                outHigh[count] = b;
                ++count;
            }
        }
    }
    if (count > 0)
    {
        outLow[0] = std::min(outLow[0], low);
        outHigh[count - 1] = std::max(outHigh[count - 1], high);
    }
    return count;
}

void AddTilingBox(Polygon2D& out, const Vector2f& a, const Vector2f& b)
{
    const Vector2f corners[4] = {a, Vector2f(b.x, a.y), b, Vector2f(a.x, b.y)};
    out.SetPathCount(out.GetPathCount() + 1);
    out.GetPath(out.GetPathCount() - 1).assign(corners, corners + 4);
}

struct TilingBoxJob
{
    ColliderTilingJobData* data;
    Vector2f corners[2];
};

void RunTilingBoxJob(void* userData)
{
    TilingBoxJob* box = static_cast<TilingBoxJob*>(userData);
    ColliderTilingJobData& job = *box->data;
    const TilingFrame frame = MakeTilingFrame(job.params, job.cells, job.cellCount);
    static const int32_t kCandidates[9][2] = {{-1, -1}, {0, 2}, {-1, -1}, {0, 6}, {1, 7}, {2, 8}, {-1, -1}, {6, 8}, {-1, -1}};
    int32_t regions[2], cells[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        regions[i] = TilingRegion(frame, box->corners[i]);
        cells[i] = frame.cellOf[regions[i]];
        for (int32_t k = 0; k < 2 && cells[i] < 0 && kCandidates[regions[i]][k] >= 0; ++k)
            cells[i] = frame.cellOf[kCandidates[regions[i]][k]];
    }
    for (int32_t i = 0; i < 2; ++i)
        if (cells[i] < 0)
            cells[i] = cells[1 - i];
    Vector2f mapped[2];
    bool tiledSection = false;
    for (int32_t i = 0; i < 2 && cells[0] >= 0; ++i)
    {
        const SliceCell& cell = job.cells[cells[i]];
        Vector2f p = box->corners[i];
        if (regions[i] / 3 == 1)
            p.y = std::min(std::max(p.y, frame.lineLow[1]), frame.lineHigh[1]);
        if (regions[i] % 3 == 1)
            p.x = std::min(std::max(p.x, frame.lineLow[0]), frame.lineHigh[0]);
        p = p - TilingRegionOrigin(frame, cell.index);
        const SliceTiling tiling = ComputeSliceTiling(cell, job.params.drawMode, job.params.adaptiveTiling, job.params.adaptiveTilingThreshold);
        const CellSides sides = MakeCellSides(cell, job.params);
        // The lower corner maps into the first tile, the upper one into the last.
        const float cx = i == 0 ? 0.0f : float(tiling.countX - 1);
        const float cy = i == 0 ? 0.0f : float(tiling.countY - 1);
        const bool continuous = job.params.drawMode == 2 && !job.params.adaptiveTiling;
        const float fx = continuous && i == 1 ? tiling.lastFraction.x : 1.0f;
        const float fy = continuous && i == 1 ? tiling.lastFraction.y : 1.0f;
        const float x = fx < 1.0f ? PlacePartialTileCoordinate(p.x, cell.spriteSize.x, cell.spriteSize.x * fx, sides.lowOuter[0], sides.highOuter[0])
                                  : MapWholeTileCoordinate(p.x, cell.spriteSize.x, tiling.tileSize.x, sides.lowOuter[0], sides.highOuter[0]);
        const float y = fy < 1.0f ? PlacePartialTileCoordinate(p.y, cell.spriteSize.y, cell.spriteSize.y * fy, sides.lowOuter[1], sides.highOuter[1])
                                  : MapWholeTileCoordinate(p.y, cell.spriteSize.y, tiling.tileSize.y, sides.lowOuter[1], sides.highOuter[1]);
        mapped[i] = Vector2f(cell.drawnPosition.x + tiling.tileSize.x * cx + x, cell.drawnPosition.y + tiling.tileSize.y * cy + y);
        tiledSection = tiledSection || (job.params.drawMode == 2 && (cell.index % 3 == 1 || cell.index / 3 == 1));
    }
    if (cells[0] >= 0)
    {
        const int32_t c0 = job.cells[cells[0]].index % 3, c1 = job.cells[cells[1]].index % 3;
        const int32_t r0 = job.cells[cells[0]].index / 3, r1 = job.cells[cells[1]].index / 3;
        tiledSection = tiledSection || (job.params.drawMode == 2 && ((c0 < 1 && c1 > 1) || (r0 < 1 && r1 > 1)));
        if (!tiledSection)
            AddTilingBox(*job.output, mapped[0], mapped[1]);
        else
        {
            // One box per tile of the covered section; bounded so a hostile size cannot explode.
            constexpr int32_t kMaxIntervals = 256;
            float xl[kMaxIntervals], xh[kMaxIntervals], yl[kMaxIntervals], yh[kMaxIntervals];
            const int32_t nx = CollectTileIntervals(job, 0, std::min(c0, c1), std::max(c0, c1), mapped[0].x, mapped[1].x, xl, xh, kMaxIntervals);
            const int32_t ny = CollectTileIntervals(job, 1, std::min(r0, r1), std::max(r0, r1), mapped[0].y, mapped[1].y, yl, yh, kMaxIntervals);
            for (int32_t y = 0; y < ny; ++y)
                for (int32_t x = 0; x < nx; ++x)
                    AddTilingBox(*job.output, Vector2f(xl[x], yl[y]), Vector2f(xh[x], yh[y]));
        }
    }
    DestroyTilingJobData(box->data);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, box);
}
} // namespace

void ScheduleTiledPolygonJob(JobGroupHandle& outHandle, const TilingParams& params, int32_t minimumPoints, const Polygon2D& source,
    Polygon2D& output, float mergeDistance)
{
    ColliderTilingJobData* job = CreateTilingJobData(params, output, mergeDistance, minimumPoints, false);
    const TilingFrame frame = MakeTilingFrame(job->params, job->cells, job->cellCount);
    SplitTilingRegions(frame, source, job->regions);
    if (!IsJobQueueCreated() || job->cellCount == 0)
    {
        for (int32_t i = 0; i < job->cellCount; ++i)
            TilingCellJob(job, uint32_t(i));
        TilingCombineJob(job);
        return;
    }
    ScheduleJobForEach(outHandle, &TilingCellJob, job, uint32_t(job->cellCount), &TilingCombineJob);
}

void ScheduleTiledBoxJob(JobGroupHandle& outHandle, const TilingParams& params, const Vector2f& lowerLeft, const Vector2f& upperRight,
    Polygon2D& output, float mergeDistance)
{
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(TilingBoxJob), 16);
    TilingBoxJob* box = new (memory) TilingBoxJob();
    box->data = CreateTilingJobData(params, output, mergeDistance, 4, true);
    box->corners[0] = Vector2f(std::min(lowerLeft.x, upperRight.x), std::min(lowerLeft.y, upperRight.y));
    box->corners[1] = Vector2f(std::max(lowerLeft.x, upperRight.x), std::max(lowerLeft.y, upperRight.y));
    if (!IsJobQueueCreated())
    {
        RunTilingBoxJob(box);
        return;
    }
    ScheduleJob(outHandle, &RunTilingBoxJob, box);
}
