// Collider tiling: the parameter equality and the polygon and box jobs. Areas and shape
// equality are measured with the clipper library, independently of the jobs' own geometry.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include <polyclipping/clipper.hpp>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr double kClipScale = 1e6;

// A 3 x 3 unit sprite with 1-unit borders and a centred pivot: border lines at -0.5 and 0.5.
TilingParams MakeTilingParams(int32_t drawMode, Vector2f drawn, Vector4f border = Vector4f(1, 1, 1, 1), Vector2f spriteSize = Vector2f(3, 3))
{
    TilingParams params;
    params.border = border;
    params.pivot = Vector2f(0.5f, 0.5f);
    params.oldSize = spriteSize;
    params.newSize = drawn;
    params.drawMode = drawMode;
    return params;
}

Polygon2D MakePaths(std::initializer_list<std::vector<Vector2f>> paths)
{
    Polygon2D polygon;
    for (const std::vector<Vector2f>& path : paths)
    {
        polygon.SetPathCount(polygon.GetPathCount() + 1);
        polygon.GetPath(polygon.GetPathCount() - 1).assign(path.data(), path.data() + path.size());
    }
    return polygon;
}

ClipperLib::Paths ToClipper(const Polygon2D& polygon)
{
    ClipperLib::Paths out;
    for (const Polygon2D::TPath& path : polygon.m_Paths)
    {
        ClipperLib::Path p;
        for (const Vector2f& v : path)
            p.emplace_back(ClipperLib::cInt(std::llround(v.x * kClipScale)), ClipperLib::cInt(std::llround(v.y * kClipScale)));
        // Orientation does not matter to a non-zero union of separate pieces.
        if (!ClipperLib::Orientation(p))
            ClipperLib::ReversePath(p);
        out.push_back(p);
    }
    return out;
}

ClipperLib::Paths Union(const ClipperLib::Paths& paths)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

double Area(const ClipperLib::Paths& paths)
{
    double area = 0.0;
    for (const ClipperLib::Path& path : paths)
        area += ClipperLib::Area(path);
    return area / (kClipScale * kClipScale);
}

double SymmetricDifferenceArea(const Polygon2D& a, const Polygon2D& b)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(Union(ToClipper(a)), ClipperLib::ptSubject, true);
    clipper.AddPaths(Union(ToClipper(b)), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctXor, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return std::fabs(Area(out));
}

Polygon2D RunPolygonJob(const TilingParams& params, const Polygon2D& source, int32_t minimum = 3)
{
    Polygon2D out;
    JobGroupHandle handle;
    ScheduleTiledPolygonJob(handle, params, minimum, source, out, 0.0025f);
    SyncJobGroupHandle(handle);
    return out;
}

Polygon2D RunBoxJob(const TilingParams& params, Vector2f low, Vector2f high)
{
    Polygon2D out;
    JobGroupHandle handle;
    ScheduleTiledBoxJob(handle, params, low, high, out, 0.0025f);
    SyncJobGroupHandle(handle);
    return out;
}
} // namespace

TEST(ColliderTiling, EqualsComparesTheThresholdWithinOneMillionth)
{
    const TilingParams base = MakeTilingParams(2, Vector2f(5, 4));
    struct Row
    {
        const char* what;
        void (*change)(TilingParams&);
        bool equal;
    };
    const Row rows[] = {
        {"threshold + 1e-7", [](TilingParams& p) { p.adaptiveTilingThreshold += 1e-7f; }, true},
        {"threshold + 1e-5", [](TilingParams& p) { p.adaptiveTilingThreshold += 1e-5f; }, false},
        {"border", [](TilingParams& p) { p.border.w += 1e-7f; }, false},
        {"pivot", [](TilingParams& p) { p.pivot.y = 0.25f; }, false},
        {"sprite size", [](TilingParams& p) { p.oldSize.x = 3.5f; }, false},
        {"drawn size", [](TilingParams& p) { p.newSize.y = 4.001f; }, false},
        {"draw mode", [](TilingParams& p) { p.drawMode = 1; }, false},
        {"adaptive", [](TilingParams& p) { p.adaptiveTiling = true; }, false},
    };
    for (const Row& row : rows)
    {
        TilingParams changed = base;
        row.change(changed);
        EXPECT_EQ(row.equal, TilingParams::Equals(base, changed)) << row.what;
        EXPECT_EQ(row.equal, TilingParams::Equals(changed, base)) << row.what;
    }
}

TEST(ColliderTiling, APathInsideTheTiledCentreIsCopiedIntoEveryTile)
{
    // Drawn 5 x 4: the centre holds 3 x 2 whole tiles of 1 x 1.
    const TilingParams params = MakeTilingParams(2, Vector2f(5, 4));
    const Polygon2D inner = MakePaths({{{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}, {-0.25f, 0.25f}}});
    const Polygon2D copies = RunPolygonJob(params, inner);
    ASSERT_EQ(6u, copies.GetPathCount());
    EXPECT_NEAR(6 * 0.25, Area(Union(ToClipper(copies))), 1e-6);
    // The whole centre region, its edges on the border lines: the tiles fill the drawn centre.
    const Polygon2D unit = MakePaths({{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}});
    const Polygon2D tiled = RunPolygonJob(params, unit);
    EXPECT_NEAR(6.0, Area(Union(ToClipper(tiled))), 1e-5);
    const Polygon2D centre = MakePaths({{{-1.5f, -1.0f}, {1.5f, -1.0f}, {1.5f, 1.0f}, {-1.5f, 1.0f}}});
    EXPECT_LT(SymmetricDifferenceArea(tiled, centre), 1e-5);
}

TEST(ColliderTiling, SlicedAtTheNaturalSizeReproducesTheSource)
{
    const TilingParams params = MakeTilingParams(1, Vector2f(3, 3));
    const Polygon2D sources[] = {
        // An edge from the upper-left region straight to the lower-right one.
        MakePaths({{{-1.4f, 1.4f}, {1.4f, -1.4f}, {1.4f, 1.4f}}}),
        MakePaths({{{-1.2f, -1.3f}, {1.1f, -0.9f}, {1.3f, 0.2f}, {0.1f, 1.4f}, {-1.0f, 0.8f}}}),
        // Overhanging the sprite on every side.
        MakePaths({{{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}}}),
        MakePaths({{{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}}, {{0.8f, 0.8f}, {1.2f, 0.8f}, {1.2f, 1.2f}, {0.8f, 1.2f}}}),
    };
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        const Polygon2D out = RunPolygonJob(params, sources[i]);
        EXPECT_LT(SymmetricDifferenceArea(out, sources[i]), 1e-6) << "source " << i;
    }
}

TEST(ColliderTiling, SlicedStretchesTheCentreAndKeepsTheBorders)
{
    // Drawn 5 x 3: the centre column stretches from 1 to 3 units, the border columns keep 1.
    const TilingParams params = MakeTilingParams(1, Vector2f(5, 3));
    const Polygon2D whole = MakePaths({{{-1.5f, -1.5f}, {1.5f, -1.5f}, {1.5f, 1.5f}, {-1.5f, 1.5f}}});
    const Polygon2D drawn = MakePaths({{{-2.5f, -1.5f}, {2.5f, -1.5f}, {2.5f, 1.5f}, {-2.5f, 1.5f}}});
    EXPECT_LT(SymmetricDifferenceArea(RunPolygonJob(params, whole), drawn), 1e-6);
}

TEST(ColliderTiling, CloseMappedPointsMergeAndShortPathsGo)
{
    const TilingParams params = MakeTilingParams(1, Vector2f(3, 3));
    // 0.002 apart: merged at 0.0025; the triangle keeps two points and is dropped.
    const Polygon2D triangle = MakePaths({{{-0.3f, -0.3f}, {-0.298f, -0.3f}, {0.3f, 0.3f}}});
    EXPECT_EQ(0u, RunPolygonJob(params, triangle).GetPathCount());
    const Polygon2D quad = MakePaths({{{-0.3f, -0.3f}, {-0.298f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}}});
    const Polygon2D merged = RunPolygonJob(params, quad);
    ASSERT_EQ(1u, merged.GetPathCount());
    EXPECT_EQ(3u, merged.GetPath(0).size());
}

TEST(ColliderTiling, TheBoxJobGivesOneBoxPerTileOfATiledSection)
{
    struct Row
    {
        const char* what;
        TilingParams params;
        Vector2f low, high;
        size_t boxes;
        double area;
    };
    const Row rows[] = {
        // Drawn 4 x 4: the centre holds 2 x 2 tiles between -1 and 1.
        {"tiled centre", MakeTilingParams(2, Vector2f(4, 4)), {-0.5f, -0.5f}, {0.5f, 0.5f}, 4, 4.0},
        {"sliced centre", MakeTilingParams(1, Vector2f(4, 4)), {-0.5f, -0.5f}, {0.5f, 0.5f}, 1, 4.0},
        {"sliced whole", MakeTilingParams(1, Vector2f(5, 4)), {-1.5f, -1.5f}, {1.5f, 1.5f}, 1, 20.0},
        // No borders: 1 x 1 sprite drawn 3 x 2, continuous tiles.
        {"borderless tiled", MakeTilingParams(2, Vector2f(3, 2), Vector4f(0, 0, 0, 0), Vector2f(1, 1)), {-0.5f, -0.5f}, {0.5f, 0.5f}, 6, 6.0},
        // A corner alone is never tiled.
        {"corner", MakeTilingParams(2, Vector2f(4, 4)), {-1.5f, -1.5f}, {-0.6f, -0.6f}, 1, 0.81},
    };
    for (const Row& row : rows)
    {
        const Polygon2D out = RunBoxJob(row.params, row.low, row.high);
        EXPECT_EQ(row.boxes, out.GetPathCount()) << row.what;
        for (const Polygon2D::TPath& path : out.m_Paths)
            EXPECT_EQ(4u, path.size()) << row.what;
        EXPECT_NEAR(row.area, Area(Union(ToClipper(out))), 1e-5) << row.what;
        // The boxes tile without overlapping.
        double sum = 0.0;
        for (const ClipperLib::Path& path : ToClipper(out))
            sum += ClipperLib::Area(path) / (kClipScale * kClipScale);
        EXPECT_NEAR(row.area, sum, 1e-5) << row.what;
    }
}

TEST(ColliderTiling, TheLastPartialTileIsCutAndWorkersGiveTheSameShape)
{
    // Drawn 4.5 x 3: the centre is 2.5 tiles wide, the third tile cut at half.
    const TilingParams params = MakeTilingParams(2, Vector2f(4.5f, 3));
    const Polygon2D unit = MakePaths({{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}});
    const Polygon2D centre = MakePaths({{{-1.25f, -0.5f}, {1.25f, -0.5f}, {1.25f, 0.5f}, {-1.25f, 0.5f}}});
    const Polygon2D inline_ = RunPolygonJob(params, unit);
    EXPECT_LT(SymmetricDifferenceArea(inline_, centre), 1e-5);
    // A diamond reaching across the cut: the kept half of the last tile holds its left half.
    const Polygon2D diamond = MakePaths({{{0.0f, -0.4f}, {0.4f, 0.0f}, {0.0f, 0.4f}, {-0.4f, 0.0f}}});
    const Polygon2D cut = RunPolygonJob(params, diamond);
    EXPECT_NEAR(2 * 0.32 + 0.16, Area(Union(ToClipper(cut))), 1e-5);

    ASSERT_FALSE(IsJobQueueCreated());
    CreateJobQueue("Job", "Worker", 4);
    const Polygon2D threaded = RunPolygonJob(params, diamond);
    DestroyJobQueue();
    EXPECT_LT(SymmetricDifferenceArea(threaded, cut), 1e-9);
    EXPECT_EQ(cut.GetPathCount(), threaded.GetPathCount());
}
