// The sprite mesh helpers: pixel rects, traced and mesh-boundary outlines, texture coordinates
// with the mirror modes, mesh sizing, the renderer's vertex colour and the refresh of sprites
// after a texture reload. Expected values are worked out by hand in the tests.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using spritetest::SpriteRendererTest;

TEST(SpriteMeshHelpers, PixelRectsFloorTheMinimumCeilTheMaximumAndAllowOnePixelPastTheTexture)
{
    struct Case
    {
        Rectf rect;
        bool outside;
        int32_t xMin, yMin, xMax, yMax;
    };
    const Case cases[] = {
        {Rectf(-0.5f, 0, 10, 10), true, -1, 0, 10, 10},
        {Rectf(0, 0, 16.5f, 16), false, 0, 0, 16, 16},
        {Rectf(0, 0, 17, 16.2f), false, 0, 0, 16, 16},
        {Rectf(0, 0, 17.5f, 16), true, 0, 0, 16, 16},
        {Rectf(0, 0, 16, 17.5f), true, 0, 0, 16, 16},
        {Rectf(0.5f, 1.2f, 3.1f, 2), false, 0, 1, 4, 4},
        {Rectf(std::numeric_limits<float>::quiet_NaN(), 0, 4, 4), true, -1, 0, -1, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height);
        int32_t xMin = 99, yMin = 99, xMax = 99, yMax = 99;
        EXPECT_EQ(c.outside, GetSpritePixelRect(16, 16, c.rect, xMin, yMin, xMax, yMax));
        EXPECT_EQ(c.xMin, xMin);
        EXPECT_EQ(c.yMin, yMin);
        EXPECT_EQ(c.xMax, xMax);
        EXPECT_EQ(c.yMax, yMax);
    }
}

// The points of a path as a list starting at its first point.
std::vector<Vector2f> Points(const dynamic_array<Vector2f>& path)
{
    return std::vector<Vector2f>(path.begin(), path.end());
}

// Whether the path is the cycle, starting anywhere.
bool IsRotationOf(const std::vector<Vector2f>& path, const std::vector<Vector2f>& cycle)
{
    if (path.size() != cycle.size())
        return false;
    if (cycle.empty())
        return true;
    for (size_t start = 0; start < cycle.size(); ++start)
    {
        bool same = true;
        for (size_t i = 0; i < cycle.size() && same; ++i)
            same = path[i] == cycle[(start + i) % cycle.size()];
        if (same)
            return true;
    }
    return false;
}

// Whether every cycle is one of the paths, starting anywhere, and there are no others.
bool AreRotationsOf(const Polygon2D::TPaths& paths, const std::vector<std::vector<Vector2f>>& cycles)
{
    if (paths.size() != cycles.size())
        return false;
    for (const std::vector<Vector2f>& cycle : cycles)
    {
        bool found = false;
        for (const Polygon2D::TPath& path : paths)
            found = found || IsRotationOf(Points(path), cycle);
        if (!found)
            return false;
    }
    return true;
}

// Twice the signed area of a path (shoelace): positive counter-clockwise.
double TwiceSignedArea(const Polygon2D::TPath& path)
{
    double sum = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        sum += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return sum;
}

TEST(SpriteMeshHelpers, TheMeshBoundaryIsItsSingleUseEdgesChainedFromStartToEnd)
{
    // x, y, z of four corners of a unit square, then a fifth vertex no triangle uses.
    const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 0}};
    const std::vector<Vector2f> square = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const std::vector<Vector2f> firstTriangle = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)};
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        std::vector<std::vector<Vector2f>> cycles;
    };
    const Case cases[] = {
        {"two triangles of a quad", {0, 1, 2, 0, 2, 3}, {square}},
        {"a partial last triangle", {0, 1, 2, 0, 2}, {firstTriangle}},
        {"a triangle past the vertices", {0, 1, 2, 0, 2, 9}, {firstTriangle}},
        {"no triangle", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
        paths.push_back(Polygon2D::TPath(MemLabelIdentifier::TempAlloc));
        paths[0].push_back(Vector2f(7, 7));
        GenerateOutlineFromMeshBoundary(c.indices.data(), uint32_t(c.indices.size()), reinterpret_cast<const uint8_t*>(positions), 12, 5, paths);
        EXPECT_TRUE(AreRotationsOf(paths, c.cycles)) << paths.size() << " paths";
    }
}

// A mesh with a hole gives its outer loop and the hole's loop, an unconnected mesh one loop per
// island: each path closed on its own, the signed areas adding up to the triangles' area.
TEST(SpriteMeshHelpers, TheMeshBoundaryHasOnePathPerLoop)
{
    // 0-3 a 3 x 3 square around 4-7, a 1 x 1 hole; 8-11 a unit square at (5, 0); 12-15 a 2 x 2
    // square at (8, 0).
    const float positions[16][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {5, 0}, {6, 0}, {6, 1}, {5, 1}, {8, 0}, {10, 0},
        {10, 2}, {8, 2}};
    const std::vector<Vector2f> outer = {Vector2f(0, 0), Vector2f(3, 0), Vector2f(3, 3), Vector2f(0, 3)};
    const std::vector<Vector2f> hole = {Vector2f(1, 1), Vector2f(1, 2), Vector2f(2, 2), Vector2f(2, 1)};
    const std::vector<Vector2f> small = {Vector2f(5, 0), Vector2f(6, 0), Vector2f(6, 1), Vector2f(5, 1)};
    const std::vector<Vector2f> large = {Vector2f(8, 0), Vector2f(10, 0), Vector2f(10, 2), Vector2f(8, 2)};
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        std::vector<std::vector<Vector2f>> cycles;
        std::vector<double> areas; // signed, ascending
    };
    const Case cases[] = {
        {"a ring", {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}, {outer, hole}, {-1.0, 9.0}},
        {"two islands", {8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15}, {small, large}, {1.0, 4.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
        GenerateOutlineFromMeshBoundary(c.indices.data(), uint32_t(c.indices.size()), reinterpret_cast<const uint8_t*>(positions), 8, 16, paths);
        EXPECT_TRUE(AreRotationsOf(paths, c.cycles)) << paths.size() << " paths";
        std::vector<double> areas;
        for (const Polygon2D::TPath& path : paths)
            areas.push_back(0.5 * TwiceSignedArea(path));
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(c.areas, areas);
    }
}

TEST(SpriteMeshHelpers, TextureCoordinatesFollowThePositionsAndTheMirrorModes)
{
    // Texture data 64 x 32; position-to-texel (1, 4, 1, 2); pivot (0.5, 0.5) of a 20 x 10 sprite
    // rect; texture rect 16 x 8 at offset (1, 2). The vertex (16, 8) gives u = 20 / 64 = 0.3125,
    // v = 10 / 32 = 0.3125; u mirrors about Tx = 1 + 16 + 4 - 10 = 11 to (22 - 16) / 64 - u, v
    // about Ty = 2 + 8 + 2 - 5 = 7 to (14 - 8) / 32 - v.
    struct Case
    {
        uint32_t mode;
        float scale;
        int32_t width;
        float u, v;
    };
    const Case cases[] = {
        {0, 1, 64, 0.3125f, 0.3125f},
        {1, 1, 64, -0.21875f, 0.3125f},
        {2, 1, 64, 0.3125f, -0.125f},
        {3, 1, 64, -0.21875f, -0.125f},
        {0, 2, 64, 0.625f, 0.625f},
        {3, 2, 64, -0.4375f, -0.25f},
        {4, 1, 64, 9, 9},
        {0, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " scale " << c.scale << " width " << c.width);
        // Two vertices of the sprite layout (x, y, z, u, v); the second one at the origin.
        float vertices[2][5] = {{16, 8, 0, 9, 9}, {0, 0, 0, 9, 9}};
        uint8_t* uv = reinterpret_cast<uint8_t*>(&vertices[0][3]);
        GenerateSpriteUVs(uv, uv + sizeof(vertices), 20, reinterpret_cast<const uint8_t*>(&vertices[0][0]), 20, c.width, 32, Vector2f(0.5f, 0.5f),
            Rectf(0, 0, 20, 10), Vector4f(1, 4, 1, 2), Rectf(3, 3, 16, 8), c.scale, Vector2f(1, 2), c.mode);
        EXPECT_FLOAT_EQ(c.u, vertices[0][3]);
        EXPECT_FLOAT_EQ(c.v, vertices[0][4]);
        EXPECT_EQ(0.0f, vertices[0][2]) << "positions are left alone";
    }
    // Data 64 x 32 with the identity transform: (16, 8) is a quarter of the way both ways.
    float vertex[5] = {16, 8, 0, 0, 0};
    uint8_t* uv = reinterpret_cast<uint8_t*>(&vertex[3]);
    GenerateSpriteUVs(uv, uv + 8, 20, reinterpret_cast<const uint8_t*>(vertex), 20, 64, 32, Vector2f(0, 0), Rectf(0, 0, 64, 32), Vector4f(1, 0, 1, 0),
        Rectf(0, 0, 64, 32), 1.0f, Vector2f(0, 0), 0);
    EXPECT_EQ(0.25f, vertex[3]);
    EXPECT_EQ(0.25f, vertex[4]);
}

TEST(SpriteMeshHelpers, ResizingKeepsExactlyTheSpriteChannelsAndSizesTheIndicesWithoutTheTopBit)
{
    SpriteMeshData* mesh = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
    const uint32_t extra = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0 + 1);
    mesh->vertices.Resize(3, extra, 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    ResizeSpriteVertexData(*mesh, 5);
    EXPECT_EQ(5u, mesh->vertices.GetVertexCount());
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        EXPECT_EQ(channel == kShaderChannelVertex || channel == kShaderChannelTexCoord0, mesh->vertices.HasChannel(channel)) << channel;
    uint32_t stride = 0;
    EXPECT_NE(nullptr, mesh->vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, stride));
    EXPECT_EQ(20u, stride);
    ResizeSpriteIndexBuffer(*mesh, 0x80000003u);
    EXPECT_EQ(6u, mesh->indexData.size());
    ResizeSpriteIndexBuffer(*mesh, 0);
    EXPECT_EQ(0u, mesh->indexData.size());
    mesh->Release();
}

// The player settings of the manager slot for the test, in a colour space.
class SpriteMeshHelpersColor : public SpriteRendererTest
{
protected:
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        m_Previous = GetManagerPtrFromContext(kPlayerSettings);
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
        SpriteRendererTest::TearDown();
    }
    Object* m_Previous = nullptr;
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(SpriteMeshHelpersColor, TheRendererVertexColourIsConvertedInLinearSpaceThenClampedAndRounded)
{
    struct Case
    {
        int32_t space;
        ColorRGBAf color;
        ColorRGBA32 expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // trunc(0.5 * 255 + 0.5) = 128, trunc(0.25 * 255 + 0.5) = 64.
        {kGammaColorSpace, ColorRGBAf(0.5f, 0.25f, 1, 1), ColorRGBA32(128, 64, 255, 255)},
        // GammaToLinear(0.5) = 0.2140411 -> trunc(55.08); GammaToLinear(0.25) = 0.0508761 -> trunc(13.47).
        {kLinearColorSpace, ColorRGBAf(0.5f, 0.25f, 1, 1), ColorRGBA32(55, 13, 255, 255)},
        {kGammaColorSpace, ColorRGBAf(1.5f, -1, 0.5f, 2), ColorRGBA32(255, 0, 128, 255)},
        {kGammaColorSpace, ColorRGBAf(nan, 0, 0, 1), ColorRGBA32(0, 0, 0, 255)},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_ActiveColorSpace = c.space;
        const ColorRGBA32 got = GetSpriteRendererVertexColor(c.color);
        EXPECT_EQ(c.expected.r, got.r) << c.space;
        EXPECT_EQ(c.expected.g, got.g) << c.space;
        EXPECT_EQ(c.expected.b, got.b) << c.space;
        EXPECT_EQ(c.expected.a, got.a) << c.space;
    }
}

// A tracer that records what it was given and answers one outline from (0, 0) to the image's
// top-right corner.
class RecordingTracer : public SpriteOutlineTracer
{
public:
    void Trace(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t detail, uint8_t alphaTolerance, int32_t limit, bool flag, float tolerance,
        int32_t normalOffset) override
    {
        ++calls;
        this->width = width;
        this->height = height;
        this->detail = detail;
        this->alphaTolerance = alphaTolerance;
        this->limit = limit;
        this->flag = flag;
        this->tolerance = tolerance;
        this->normalOffset = normalOffset;
        firstPixel = pixels[0];
        lastPixel = pixels[size_t(width) * size_t(height) - 1];
        m_Outlines.clear();
        dynamic_array<Vector2f> outline(MemLabelIdentifier::TempAlloc);
        outline.push_back(Vector2f(0, 0));
        outline.push_back(Vector2f(float(width), float(height)));
        m_Outlines.push_back(outline);
    }
    int calls = 0;
    int32_t width = 0, height = 0, detail = 0, limit = 0, normalOffset = 0;
    uint8_t alphaTolerance = 0;
    bool flag = false;
    float tolerance = 0;
    ColorRGBA32 firstPixel, lastPixel;
};

class SpriteMeshHelpersOutline : public SpriteRendererTest
{
protected:
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        // Pixel (x, y) of the 64 x 32 texture is (x, y, 0, alpha), alpha 200 inside x 8..11,
        // y 5..6, else 0.
        std::vector<ColorRGBA32> pixels(64 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                pixels[size_t(y * 64 + x)] = ColorRGBA32(uint8_t(x), uint8_t(y), 0, (x >= 8 && x <= 11 && y >= 5 && y <= 6) ? 200 : 0);
        ASSERT_TRUE(m_Texture->SetPixels32(0, pixels.data(), int64_t(pixels.size())));
    }
};

// The rect (2.5, 3, 10, 4) covers pixels x 2..12, y 3..6: 11 x 4 pixels. With the offset (1, -1)
// the origin is (11 / 2 + 1 - 0.5, 4 / 2 - 1 - 0) = (6, 1).
const Rectf kOutlineRect(2.5f, 3, 10, 4);
const Vector2f kOutlineOffset(1, -1);

TEST_F(SpriteMeshHelpersOutline, TheTracerGetsTheRectsPixelsAndClampedArgumentsAndItsPointsMoveToTheOrigin)
{
    struct Case
    {
        int32_t limit;
        float detail;
        int32_t expectedLimit;
        float expectedTolerance;
    };
    const Case cases[] = {{0, 0.3f, 1, 0.7f}, {40, -1, 32, -1}, {-1, 2, 32, 0}, {5, 0, 5, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " detail " << c.detail);
        RecordingTracer tracer;
        Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
        GenerateSpriteOutline(m_Texture->GetInstanceID(), kOutlineRect, kOutlineOffset, 3, 17, c.limit, true, c.detail, paths, &tracer);
        ASSERT_EQ(1, tracer.calls);
        EXPECT_EQ(c.expectedLimit, tracer.limit);
        EXPECT_FLOAT_EQ(c.expectedTolerance, tracer.tolerance);
        EXPECT_EQ(11, tracer.width);
        EXPECT_EQ(4, tracer.height);
        EXPECT_EQ(3, tracer.detail);
        EXPECT_EQ(17, tracer.alphaTolerance);
        EXPECT_TRUE(tracer.flag);
        EXPECT_EQ(1, tracer.normalOffset);
        EXPECT_EQ(2, tracer.firstPixel.r);
        EXPECT_EQ(3, tracer.firstPixel.g);
        EXPECT_EQ(12, tracer.lastPixel.r);
        EXPECT_EQ(6, tracer.lastPixel.g);
        ASSERT_EQ(1u, paths.size());
        EXPECT_EQ((std::vector<Vector2f>{Vector2f(-6, -1), Vector2f(5, 3)}), Points(paths[0]));
    }
}

TEST_F(SpriteMeshHelpersOutline, TheEngineTracerOutlinesTheSolidPixelsAroundTheOrigin)
{
    // Solid pixels x 8..11, y 5..6 are x 6..9, y 2..3 of the rect's 11 x 4 pixels; widened by 8
    // every pixel is solid (the farthest, (0, 0), is 6 + 2 away). The rectangle's corners (0, 0)
    // to (11, 4) move out along their diagonal normals by 1 and snap to (-1, -1) to (12, 5);
    // minus the origin (6, 1), starting after the first corner of the trace.
    Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
    GenerateSpriteOutline(m_Texture->GetInstanceID(), kOutlineRect, kOutlineOffset, 0, 0, 8, false, 0.5f, paths);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(6, -2), Vector2f(6, 4), Vector2f(-7, 4), Vector2f(-7, -2)}), Points(paths[0]));
}

TEST_F(SpriteMeshHelpersOutline, NothingIsTracedForKeptPathsUnreadableOrMissingTexturesAndRectsOutside)
{
    struct Case
    {
        const char* name;
        bool readable;
        bool keepPath;
        bool texture;
        Rectf rect;
        int errors;
    };
    const Case cases[] = {
        {"paths given", true, true, true, kOutlineRect, 0},
        {"unreadable", false, false, true, kOutlineRect, 1},
        {"no texture", true, false, false, kOutlineRect, 0},
        {"outside", true, false, true, Rectf(-0.5f, 0, 10, 10), 0},
        {"no size", true, false, true, Rectf(4, 4, -3, 2), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Texture->SetIsReadable(c.readable);
        RecordingTracer tracer;
        Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
        if (c.keepPath)
        {
            paths.resize_initialized(1);
            paths[0].push_back(Vector2f(3, 4));
        }
        LogCollector log(LogCollector::kQuietConsole);
        GenerateSpriteOutline(c.texture ? m_Texture->GetInstanceID() : 0, c.rect, kOutlineOffset, 0, 0, 8, false, 0.5f, paths, &tracer);
        EXPECT_EQ(0, tracer.calls);
        EXPECT_EQ(c.keepPath ? 1u : 0u, paths.size());
        if (c.keepPath)
            EXPECT_EQ((std::vector<Vector2f>{Vector2f(3, 4)}), Points(paths[0]));
        EXPECT_EQ(c.errors, log.Count(kSpriteOutlineUnreadableError));
        EXPECT_EQ(size_t(c.errors), log.Messages().size());
    }
    m_Texture->SetIsReadable(true);
}

class SpriteMeshHelpersRefresh : public SpriteRendererTest
{
};

TEST_F(SpriteMeshHelpersRefresh, AllSpritesAreRebuiltAfterTheTexturesWereReloaded)
{
    Sprite* sprites[3] = {&MakeSprite(8, 8, 8, Vector2f(0.5f, 0.5f)), &MakeSprite(16, 8, 8, Vector2f(0, 0)), &MakeSprite(4, 4, 4, Vector2f(1, 1))};
    for (Sprite* sprite : sprites)
    {
        ASSERT_TRUE(sprite->PrepareRenderData(true));
        ASSERT_FALSE(sprite->GetRenderData().AreTextureCoordinatesStale());
        ASSERT_FALSE(sprite->GetRenderData().AreBuffersStale());
    }
    ReloadAllTextures(false, false, false);
    for (Sprite* sprite : sprites)
    {
        EXPECT_TRUE(sprite->GetRenderData().AreTextureCoordinatesStale());
        EXPECT_TRUE(sprite->GetRenderData().AreBuffersStale());
    }
    ASSERT_TRUE(sprites[1]->PrepareRenderData(true));
    MarkAllSpritesDirty();
    EXPECT_TRUE(sprites[1]->GetRenderData().AreTextureCoordinatesStale());
    EXPECT_TRUE(sprites[1]->GetRenderData().AreBuffersStale());
}
} // namespace
