// Polygon path storage: setting paths inside and outside the list, the default box, regular
// polygons and the repair of non-finite points.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/Testing/LogCollector.h"

TEST(Polygon2DPaths, SetPathCreatesTheFirstPathAndRefusesOtherIndicesOutside)
{
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Polygon2D polygon;
    polygon.SetPath(0, triangle, 3);
    ASSERT_EQ(1u, polygon.GetPathCount());
    EXPECT_EQ(3u, polygon.GetPath(0).size());
    for (int64_t index : {int64_t(1), int64_t(-1)})
    {
        LogCollector log(LogCollector::kQuietConsole);
        polygon.SetPath(index, triangle, 2);
        EXPECT_EQ(std::vector<std::string>{"Failed setting path. Index is out of bounds."}, log.Messages()) << index;
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError) << index;
        EXPECT_EQ("", log.Entries()[0].file) << index;
        EXPECT_EQ(27, log.Entries()[0].line) << index;
        ASSERT_EQ(1u, polygon.GetPathCount());
        EXPECT_EQ(3u, polygon.GetPath(0).size());
    }
    polygon.SetPath(0, polygon.GetPath(0).data(), polygon.GetPath(0).size());
    EXPECT_EQ(Vector2f(1, 0), polygon.GetPath(0)[1]) << "set to itself";
}

TEST(Polygon2DPaths, DefaultBoxAppendsFourCorners)
{
    Polygon2D empty;
    empty.SetDefaultBox();
    ASSERT_EQ(1u, empty.GetPathCount());
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)}),
        std::vector<Vector2f>(empty.GetPath(0).begin(), empty.GetPath(0).end()));
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Polygon2D three;
    three.SetPathCount(2);
    three.SetPath(0, triangle, 3);
    three.SetDefaultBox();
    ASSERT_EQ(1u, three.GetPathCount());
    EXPECT_EQ(7u, three.GetPath(0).size());
}

TEST(Polygon2DPaths, RegularPolygonStartsAboveTheOffsetCounterClockwise)
{
    Polygon2D polygon;
    polygon.GenerateRegularPolygon(5, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1u, polygon.GetPathCount());
    const Polygon2D::TPath& path = polygon.GetPath(0);
    ASSERT_EQ(5u, path.size());
    const double step = 2 * 3.14159265358979 / 5;
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(-std::sin(step * double(i)), path[i].x, 1e-6) << i;
        EXPECT_NEAR(std::cos(step * double(i)), path[i].y, 1e-6) << i;
    }
    EXPECT_NEAR(-0.951057, path[1].x, 1e-6);
    EXPECT_NEAR(0.309017, path[1].y, 1e-6);
    polygon.GenerateRegularPolygon(3, Vector2f(2, 1), Vector2f(5, 5));
    EXPECT_NEAR(5.0, polygon.GetPath(0)[0].x, 1e-6);
    EXPECT_NEAR(6.0, polygon.GetPath(0)[0].y, 1e-6);
}

TEST(Polygon2DPaths, SanitizePointsZeroesOnlyNonFinitePoints)
{
    const Vector2f points[3] = {Vector2f(NAN, 2), Vector2f(1, 2), Vector2f(3, INFINITY)};
    Polygon2D polygon;
    polygon.SetPath(0, points, 3);
    polygon.SanitizePoints();
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(0, 0), Vector2f(1, 2), Vector2f(0, 0)}),
        std::vector<Vector2f>(polygon.GetPath(0).begin(), polygon.GetPath(0).end()));
}
