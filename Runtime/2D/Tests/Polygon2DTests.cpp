// Polygon path storage: setting paths inside and outside the list, the default box, regular
// polygons and the repair of non-finite points.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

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

TEST(Polygon2DPaths, ReadingTakesTheStoredPathCountWithTheListsLabel)
{
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Polygon2D stored;
    stored.SetPathCount(2);
    stored.SetPath(0, triangle, 3);
    stored.SetPath(1, triangle, 2);
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(stored, bytes);
    for (size_t before : {size_t(0), size_t(1), size_t(4)})
    {
        Polygon2D loaded;
        loaded.SetPathCount(before);
        transfertest::MemoryData data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.Transfer(loaded, "Base");
        reader.EndReading();
        ASSERT_EQ(2u, loaded.GetPathCount()) << before;
        EXPECT_EQ(3u, loaded.GetPath(0).size()) << before;
        EXPECT_EQ(2u, loaded.GetPath(1).size()) << before;
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(MemLabelIdentifier::Geometry, loaded.GetPath(i).get_label()) << before;
    }
}

namespace polygonsprite
{
// Twice the signed area.
double SignedArea2(const Polygon2D::TPath& path)
{
    double sum = 0;
    for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
        sum += double(path[j].x) * path[i].y - double(path[i].x) * path[j].y;
    return sum;
}
} // namespace polygonsprite

class Polygon2DFromSprite : public spritetest::SpriteRendererTest
{
protected:
    // The 64 x 32 test texture: solid but for a hole of side hole at (5, 5) in its 16 x 16 corner.
    void FillTexture(int32_t hole)
    {
        std::vector<ColorRGBA32> pixels(64 * 32, ColorRGBA32(255, 255, 255, 255));
        for (int32_t y = 5; y < 5 + hole; ++y)
            for (int32_t x = 5; x < 5 + hole; ++x)
                pixels[size_t(y * 64 + x)].a = 0;
        ASSERT_TRUE(m_Texture->SetPixels32(0, pixels.data(), int64_t(pixels.size())));
        m_Texture->SetIsReadable(true);
    }
};

// The physics outline traced from a 16 x 16 pixel sprite of 16 pixels a unit, pivot at its centre.
// The outer contour moves out by the normal offset and is clipped back to the image: the square
// (-0.5, -0.5) to (0.5, 0.5). A hole of side h loses one pixel a side to the widening, traces
// two pixel corners smaller and moves in along its normals, snapping to a square of side h - 6
// (16 x 16 pixels of area for h = 10); a 6 x 6 hole closes to a point and encloses nothing.
TEST_F(Polygon2DFromSprite, TracedOutlinesAreInUnitsAroundThePivot)
{
    struct Case
    {
        int32_t hole;
        bool keepHoles;
        size_t paths;
        double holeArea2;
    };
    const Case cases[] = {{10, true, 2, -2.0 * 16 / 256}, {10, false, 1, 0}, {6, true, 2, 0}, {0, true, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hole " << c.hole << " keep " << c.keepHoles);
        FillTexture(c.hole);
        Sprite& sprite = MakeSprite(16, 16, 16, Vector2f(0.5f, 0.5f));
        Polygon2D polygon;
        polygon.SetPathCount(3);
        polygon.GenerateFromSprite(&sprite, Vector2f(0, 0), 200, c.keepHoles, 0.25f);
        ASSERT_EQ(c.paths, polygon.GetPathCount());
        const Polygon2D::TPath& outer = polygon.GetPath(0);
        EXPECT_DOUBLE_EQ(2.0, polygonsprite::SignedArea2(outer));
        for (const Vector2f& p : outer)
        {
            EXPECT_EQ(0.5f, std::fabs(p.x));
            EXPECT_EQ(0.5f, std::fabs(p.y));
        }
        if (c.paths == 2)
            EXPECT_DOUBLE_EQ(c.holeArea2, polygonsprite::SignedArea2(polygon.GetPath(1)));
        for (const Polygon2D::TPath& path : polygon.m_Paths)
            EXPECT_EQ(polygon.m_Paths.get_label(), path.get_label());
    }
}

TEST_F(Polygon2DFromSprite, StoredShapesMeshOutlinesAndTheOffset)
{
    FillTexture(10);
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Sprite& stored = MakeSprite(16, 16, 16, Vector2f(0.5f, 0.5f));
    stored.GetPhysicsShapeForWriting().resize_initialized(2);
    stored.GetPhysicsShapeForWriting()[0].assign(triangle, triangle + 3);
    stored.GetPhysicsShapeForWriting()[1].assign(triangle, triangle + 2);
    Polygon2D polygon;
    polygon.GenerateFromSprite(&stored, Vector2f(2, -1), 200, true, 0.25f);
    ASSERT_EQ(2u, polygon.GetPathCount());
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(2, -1), Vector2f(3, -1), Vector2f(2, 0)}),
        std::vector<Vector2f>(polygon.GetPath(0).begin(), polygon.GetPath(0).end()));
    EXPECT_EQ(2u, polygon.GetPath(1).size());

    // A polygon sprite's outline is its mesh's boundary (the quad 2 x 1 units, pivot at its
    // lower left), whatever its texture holds.
    Sprite& mesh = MakeSprite(32, 16, 16, Vector2f(0, 0));
    mesh.SetIsPolygon(true);
    polygon.GenerateFromSprite(&mesh, Vector2f(0, 0), 200, true, 0.25f);
    ASSERT_EQ(1u, polygon.GetPathCount());
    EXPECT_EQ(4u, polygon.GetPath(0).size());
    EXPECT_DOUBLE_EQ(2.0 * 2.0, std::fabs(polygonsprite::SignedArea2(polygon.GetPath(0))));

    // A ring mesh (3 x 3 units around a 1 x 1 hole) gives its outer loop and the hole's.
    Sprite& ring = MakeSprite(48, 48, 16, Vector2f(0, 0));
    ring.SetIsPolygon(true);
    {
        SpriteMeshData* ringMesh = ring.GetRenderData().AcquireWritableSharedMeshData();
        const float corners[8][3] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
        const uint16_t triangles[24] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
        ResizeSpriteVertexData(*ringMesh, 8);
        uint32_t stride = 0;
        uint8_t* position = ringMesh->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
        for (int i = 0; i < 8; ++i)
            std::memcpy(position + i * stride, corners[i], sizeof(corners[i]));
        ResizeSpriteIndexBuffer(*ringMesh, 24);
        std::memcpy(ringMesh->indexData.data(), triangles, sizeof(triangles));
        ringMesh->Release();
    }
    polygon.GenerateFromSprite(&ring, Vector2f(0, 0), 200, true, 0.25f);
    ASSERT_EQ(2u, polygon.GetPathCount());
    std::vector<double> areas = {polygonsprite::SignedArea2(polygon.GetPath(0)), polygonsprite::SignedArea2(polygon.GetPath(1))};
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ((std::vector<double>{-2.0 * 1.0, 2.0 * 9.0}), areas);

    Sprite& bare = MakeSprite(16, 16, 16, Vector2f(0.5f, 0.5f), false);
    polygon.GenerateFromSprite(&bare, Vector2f(0, 0), 200, true, 0.25f);
    EXPECT_EQ(0u, polygon.GetPathCount()) << "no texture";
    polygon.SetPathCount(1);
    polygon.GenerateFromSprite(nullptr, Vector2f(0, 0), 200, true, 0.25f);
    EXPECT_EQ(0u, polygon.GetPathCount()) << "no sprite";
}

// A polygon collider added next to a sprite renderer takes the sprite's traced outline (a hole
// kept) and the renderer's tiling property; with a renderer but no sprite it falls back to the
// pentagon of the renderer's bounds.
TEST_F(Polygon2DFromSprite, APolygonColliderAddedNextToASpriteTakesItsOutline)
{
    FillTexture(10);
    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetSprite(&MakeSprite(16, 16, 16, Vector2f(0.5f, 0.5f)));
    renderer.SetDrawMode(2);
    Kestu::Component* added = AddComponent(renderer.GetGameObject(), TypeOf<PolygonCollider2D>());
    ASSERT_NE(nullptr, added);
    const PolygonCollider2D& collider = *static_cast<PolygonCollider2D*>(added);
    ASSERT_EQ(2u, collider.m_Points.GetPathCount());
    EXPECT_DOUBLE_EQ(2.0, polygonsprite::SignedArea2(collider.m_Points.GetPath(0)));
    EXPECT_DOUBLE_EQ(-2.0 * 16 / 256, polygonsprite::SignedArea2(collider.m_Points.GetPath(1)));
    TilingParams expected;
    renderer.GetTilingProperty(expected);
    EXPECT_EQ(2, collider.m_SpriteTilingProperty.drawMode);
    EXPECT_TRUE(TilingParams::Equals(expected, collider.m_SpriteTilingProperty));

    SpriteRenderer& empty = MakeRenderer("Empty");
    const PolygonCollider2D& pentagon = *static_cast<PolygonCollider2D*>(AddComponent(empty.GetGameObject(), TypeOf<PolygonCollider2D>()));
    ASSERT_EQ(1u, pentagon.m_Points.GetPathCount());
    ASSERT_EQ(5u, pentagon.m_Points.GetPath(0).size());
    EXPECT_NEAR(0.0f, pentagon.m_Points.GetPath(0)[0].x, 1e-6f);
}
