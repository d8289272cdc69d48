// The text mesh's hidden mesh on the static test font (pixel scale 0.1): sizes, placement by
// anchor and alignment, one submesh per material, the length limit and regeneration.
#include <gtest/gtest.h>
#include <string>
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/LogCollector.h"

using namespace fonttest;
using TextRenderingPrivate::TextMesh;

namespace
{
class TextMeshGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TextRendering::LoadTextRenderingModule();
        m_Font = NewLayoutTestFont();
        m_TextMesh = ProduceObject<TextMesh>(MemLabelIdentifier::BaseObject);
        m_TextMesh->Reset();
        m_TextMesh->m_Font = PPtr<TextRendering::Font>(m_Font);
    }
    void TearDown() override
    {
        DestroySingleObject(m_TextMesh);
        TextRendering::UnloadTextRenderingModule();
        DestroyFont(m_Font);
    }
    void Set(const std::string& text) { m_TextMesh->SetText(text.data(), text.size()); }

    TextRendering::Font* m_Font = nullptr;
    TextMesh* m_TextMesh = nullptr;
};
}

// A glyph 10 pixels tall at pixel scale 0.1 and character size 1 is 1 unit tall, y up.
TEST_F(TextMeshGeometry, PixelsBecomeUnits)
{
    Set("a");
    Mesh& mesh = *m_TextMesh->GetMesh();
    ASSERT_EQ(4u, mesh.GetVertexCount());
    std::vector<Vector3f> positions(4);
    ASSERT_TRUE(mesh.ExtractChannel(0, 0, 3, positions.data()));
    EXPECT_FLOAT_EQ(0.0f, positions[0].x);
    EXPECT_FLOAT_EQ(1.0f, positions[1].x);
    EXPECT_FLOAT_EQ(1.0f, positions[0].y - positions[2].y);
    EXPECT_GT(positions[0].y, positions[2].y);
    EXPECT_EQ(61u, mesh.GetHideFlags());
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
    const uint16_t expected[6] = {1, 2, 0, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], indices[i]) << i;
}

TEST_F(TextMeshGeometry, TheMiddleCentreAnchorCentresTheBlock)
{
    m_TextMesh->m_Anchor = 4;
    m_TextMesh->m_Alignment = 1;
    Set("aaaa\naa");
    const AABB& bounds = m_TextMesh->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(0.0f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(0.0f, bounds.m_Center.y, 1e-5f);
    EXPECT_NEAR(0.0f, bounds.m_Center.z, 1e-5f);
    EXPECT_NEAR(2.0f, bounds.m_Extent.x, 1e-5f); // 40 pixels wide
    EXPECT_NEAR(1.7f, bounds.m_Extent.y, 1e-5f); // 34 pixels: ascent 12 to the second descent
}

TEST_F(TextMeshGeometry, AMaterialTagMakesASecondSubmesh)
{
    Set("ab<material=1>c</material>");
    const Mesh& mesh = *m_TextMesh->GetMesh();
    ASSERT_EQ(2u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetSubMesh(0).firstByte);
    EXPECT_EQ(12u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(12u * 2u, mesh.GetSubMesh(1).firstByte); // first index 6f, f = 2
    EXPECT_EQ(6u, mesh.GetSubMesh(1).indexCount);
}

TEST_F(TextMeshGeometry, TheSameTextDoesNotRegenerate)
{
    Set("score");
    const uint32_t generation = m_TextMesh->GetMeshGeneration();
    Set("score");
    EXPECT_EQ(generation, m_TextMesh->GetMeshGeneration());
    Set("score!");
    EXPECT_EQ(generation + 1, m_TextMesh->GetMeshGeneration());
}

// Longer texts show their first 16,383 bytes, cut back to a whole code point.
TEST_F(TextMeshGeometry, LongTextsAreCut)
{
    std::string text(16382, 'a');
    text += "\xC3\xA9"; // a two-byte code point across the limit
    text += "bbb";
    LogCollector log(LogCollector::kQuietConsole);
    Set(text);
    EXPECT_EQ(1, log.Count("String too long for TextMesh (length 16387). Cutting off characters."));
    EXPECT_EQ(16382u * 4u, m_TextMesh->GetMesh()->GetVertexCount());
    EXPECT_EQ(16382u, TextRenderingPrivate::CutUTF8AtBoundary(text.data(), text.size(), 16383));
    EXPECT_EQ(5u, TextRenderingPrivate::CutUTF8AtBoundary("abcde", 5, 16383));
}
