// The module's cache of laid-out texts on the static test font: hits and misses, the sweep
// through the player's cached-data hook, the scene-load flush, the static-font warning, cursor
// positions and indices, and fitting counts.
#include <gtest/gtest.h>
#include <string>
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

using namespace fonttest;
using TextRendering::CachedTextMesh;
using TextRendering::Font;
using TextRendering::ITextRendering;

namespace
{
class CachedTextMeshes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A module of its own with an empty cache: a drawing test may have left one loaded.
        TextRendering::UnloadTextRenderingModule();
        TextRendering::LoadTextRenderingModule();
        m_Font = NewLayoutTestFont();
    }
    void TearDown() override
    {
        TextRendering::UnloadTextRenderingModule();
        DestroyFont(m_Font);
    }
    ITextRendering& Module() { return *GetTextRenderingModuleInterface(); }
    CachedTextMesh* Get(const std::u16string& text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int32_t anchor = 0, int32_t size = 0,
        float wrap = 0.0f)
    {
        return Module().GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), m_Font, anchor, 0, false, true,
            color, wrap, 4.0f, 1.0f, 1.0f, size, 0, 5);
    }
    size_t CacheSize() const { return TextRendering::GetTextRenderingModule()->GetCache().size(); }

    Font* m_Font = nullptr;
};
}

TEST_F(CachedTextMeshes, EqualRequestsShareAnEntry)
{
    CachedTextMesh* first = Get(u"hello");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Get(u"hello"));
    EXPECT_NE(first, Get(u"hello", ColorRGBA32(255, 255, 254, 255)));
    EXPECT_NE(first, Get(u"hellO"));
    EXPECT_EQ(first, Get(u"hello", ColorRGBA32(255, 255, 255, 255), 9)); // any anchor
    CachedTextMesh* anyAnchor = Get(u"fresh", ColorRGBA32(255, 255, 255, 255), 9);
    EXPECT_EQ(0, anyAnchor->anchor);
    EXPECT_EQ(4u, CacheSize());
    EXPECT_EQ(20u, first->vertices.size());
    ASSERT_EQ(1u, first->materialCounts.size());
    EXPECT_EQ(5, first->materialCounts[0]);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 50.0f, 16.0f), first->bounds);
}

TEST_F(CachedTextMeshes, UnusedEntriesAreSweptAndScenesFlushTheCache)
{
    CachedTextMesh* old = Get(u"old");
    CachedTextMesh* recent = Get(u"recent");
    // Relative to the frame they were made on: earlier tests may have counted frames.
    const int32_t now = recent->lastUsedFrame;
    old->lastUsedFrame = now - 6;    // unused for 6 frames, more than its 5
    recent->lastUsedFrame = now - 5; // 5 frames: kept
    ASSERT_NE(nullptr, g_PlayerCoreHooks.cachedDataCleanup);
    g_PlayerCoreHooks.cachedDataCleanup();
    ASSERT_EQ(1u, CacheSize());
    EXPECT_EQ(recent, TextRendering::GetTextRenderingModule()->GetCache()[0]);

    GlobalCallbacks::Get().afterSceneIntegrated.Invoke(1, nullptr, 0);
    EXPECT_EQ(0u, CacheSize());
}

TEST_F(CachedTextMeshes, AStaticFontWarnsOfOverridesOncePerEntry)
{
    LogCollector log(LogCollector::kQuietConsole);
    CachedTextMesh* entry = Get(u"abc", ColorRGBA32(255, 255, 255, 255), 0, 20);
    EXPECT_EQ(0, entry->size);
    EXPECT_EQ(entry, Get(u"abc", ColorRGBA32(255, 255, 255, 255), 0, 20));
    Get(u"abcd", ColorRGBA32(255, 255, 255, 255), 0, 20);
    EXPECT_EQ(2, log.Count("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(CachedTextMeshes, CursorPositionsAndIndices)
{
    // Two lines: "ab" and "cd", tops at 0 and 18; the text placed at (100, 200).
    CachedTextMesh* entry = Get(u"ab\ncd");
    const Rectf rect(100.0f, 200.0f, 300.0f, 300.0f);
    struct PositionCase
    {
        int32_t index;
        Vector2f expected;
    };
    const PositionCase positions[] = {
        {-3, Vector2f(100.0f, 200.0f)}, {1, Vector2f(110.0f, 200.0f)}, {3, Vector2f(100.0f, 218.0f)}, {99, Vector2f(120.0f, 218.0f)}};
    for (const PositionCase& c : positions)
    {
        const Vector2f at = Module().GetCursorPosition(*entry, rect, c.index);
        EXPECT_EQ(c.expected.x, at.x) << c.index;
        EXPECT_EQ(c.expected.y, at.y) << c.index;
    }
    struct IndexCase
    {
        Vector2f point;
        int32_t index;
    };
    const IndexCase indices[] = {
        {Vector2f(112.0f, 225.0f), 4}, // over 'd' on line 2
        {Vector2f(103.0f, 225.0f), 3}, // over 'c'
        {Vector2f(112.0f, 205.0f), 1}, // over 'b' on line 1
        {Vector2f(112.0f, 100.0f), 0}, // above the text
    };
    for (const IndexCase& c : indices)
        EXPECT_EQ(c.index, Module().GetCursorIndexAtPosition(*entry, rect, c.point)) << c.point.x << " " << c.point.y;
}

TEST_F(CachedTextMeshes, CharactersThatFit)
{
    const std::u16string spaces = u"   "; // advance 5 each
    EXPECT_EQ(2, Module().CountCharactersThatFit(m_Font, reinterpret_cast<const uint16_t*>(spaces.data()), 3, 0, 0, 12.0f));
    EXPECT_EQ(3, Module().CountCharactersThatFit(m_Font, reinterpret_cast<const uint16_t*>(spaces.data()), 3, 0, 0, 15.0f));
    const std::u16string missing = u"a\u00e9";
    EXPECT_EQ(-1, Module().CountCharactersThatFit(m_Font, reinterpret_cast<const uint16_t*>(missing.data()), 2, 0, 0, 100.0f));
}

// On a recording device: the first draw streams quads; the second makes the entry's buffers and
// draws its material's range with six indices per quad; too many quads stay streamed.
TEST_F(CachedTextMeshes, DrawingStreamsFirstThenUsesBuffers)
{
    RecordingFontDevice scope;
    GfxDeviceRecorder& device = scope.device;
    device.EnableDynamicVBO();
    m_Font->GetData().m_KerningValues.clear();
    CachedTextMesh* entry = Module().GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(u"ab<material=1>cde</material>"), 28, m_Font, 0, 0,
        true, true, ColorRGBA32(255, 255, 255, 255), 0.0f, 4.0f, 1.0f, 1.0f, 0, 0, 5);
    ASSERT_EQ(2u, entry->materialCounts.size());
    ASSERT_EQ(3, entry->materialCounts[1]);
    device.ClearLines();
    TextRendering::DrawCachedTextMeshPart(*entry, device, nullptr, 1);
    const std::vector<std::string> streamed = {"DynamicVBO.GetChunk(24, 12, 2, 0, 2)", "DynamicVBO.ReleaseChunk(12, 0)", "DynamicVBO.DrawChunk(null)"};
    std::vector<std::string> lines;
    for (const std::string& line : device.GetLines())
    {
        if (line.rfind("DynamicVBO.", 0) == 0)
            lines.push_back(line);
    }
    EXPECT_EQ(streamed, lines);
    EXPECT_TRUE(device.draws.empty());

    TextRendering::DrawCachedTextMeshPart(*entry, device, nullptr, 1);
    ASSERT_NE(nullptr, entry->vertexBuffer);
    ASSERT_NE(nullptr, entry->indexBuffer);
    const auto& vertexBytes = static_cast<GfxRecorderBuffer*>(entry->vertexBuffer)->bytes;
    EXPECT_EQ(20u * 24u, vertexBytes.size());
    const auto& indexBytes = static_cast<GfxRecorderBuffer*>(entry->indexBuffer)->bytes;
    ASSERT_EQ(5u * 6u * 2u, indexBytes.size());
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBytes.data());
    const uint16_t quad3[6] = {13, 14, 12, 14, 15, 12};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quad3[i], indices[18 + i]) << i;
    ASSERT_EQ(1u, device.draws.size());
    const DrawBuffersRange& range = device.draws[0].ranges.at(0);
    EXPECT_EQ(2u * 6u * 2u, range.firstIndexByte); // from index 6f, f = 2
    EXPECT_EQ(18u, range.indexCount);
    EXPECT_EQ(8u, range.firstVertex);
    EXPECT_EQ(12u, range.vertexCount);
    EXPECT_EQ(entry->indexBuffer, device.draws[0].indexBuffer);

    // 16,385 quads: no buffers, streamed again.
    std::u16string many(16385, u'a');
    CachedTextMesh* big = Get(many);
    TextRendering::DrawCachedTextMeshPart(*big, device, nullptr, 0);
    TextRendering::DrawCachedTextMeshPart(*big, device, nullptr, 0);
    EXPECT_EQ(nullptr, big->vertexBuffer);
    EXPECT_EQ(1u, device.draws.size());
    Module().FlushCachedTextMeshes();
}
