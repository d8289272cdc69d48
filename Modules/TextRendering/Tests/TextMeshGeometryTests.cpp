// The text mesh's hidden mesh on the static test font (pixel scale 0.1): sizes, placement by
// anchor and alignment, one submesh per material, the length limit and regeneration.
#include <gtest/gtest.h>
#include <string>
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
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

// The stored form, version 3, laid out by hand: the component's game object, then the fields.
TEST_F(TextMeshGeometry, TheStoredFormReadsAsLaidOut)
{
    using namespace transfertest;
    ByteLayout layout;
    layout.Reference(0).PutString("Hi").Put(0.5f).Put(2.0f).Put(1.5f).Put<int16_t>(4).Put<int16_t>(2).Put(8.0f).Put<int32_t>(20).Put<int32_t>(3);
    layout.Put<uint8_t>(0).Pad(3).Reference(0).Put<uint8_t>(1).Put<uint8_t>(2).Put<uint8_t>(3).Put<uint8_t>(4);
    const Bytes bytes = layout.Bytes();
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, *m_TextMesh));
    EXPECT_EQ(std::string("Hi"), m_TextMesh->GetText().c_str());
    EXPECT_EQ(0.5f, m_TextMesh->m_OffsetZ);
    EXPECT_EQ(2.0f, m_TextMesh->m_CharacterSize);
    EXPECT_EQ(1.5f, m_TextMesh->m_LineSpacing);
    EXPECT_EQ(4, m_TextMesh->m_Anchor);
    EXPECT_EQ(2, m_TextMesh->m_Alignment);
    EXPECT_EQ(8.0f, m_TextMesh->m_TabSize);
    EXPECT_EQ(20, m_TextMesh->m_FontSize);
    EXPECT_EQ(3, m_TextMesh->m_FontStyle);
    EXPECT_FALSE(m_TextMesh->m_RichText);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), m_TextMesh->m_Color);
    EXPECT_EQ(bytes, Write(*m_TextMesh));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTree(*m_TextMesh, tree);
    EXPECT_EQ("m_GameObject m_Text m_OffsetZ m_CharacterSize m_LineSpacing m_Anchor m_Alignment m_TabSize m_FontSize m_FontStyle m_RichText "
              "m_Font m_Color",
        ChildNames(tree.Root()));
    EXPECT_EQ(3, int(tree.Root().GetNode().m_Version));
}

// Fifty text meshes of distinct glyphs at size 300 under a 1024 texture limit: every rebuild
// makes all of them again, which requests and rebuilds again, until the texture cannot grow; the
// nesting ends with the font's error.
TEST(TextMeshRegeneration, NestedRebuildsEndAtTheTextureLimit)
{
    TextRendering::LoadTextRenderingModule();
    RecordingFontDevice scope;
    GetGraphicsCaps().maxTextureSize = 1024;
    TextRendering::Font* font = NewDynamicFont("DejaVuSans.ttf", 300);
    AttachTexture(*font);
    ASSERT_TRUE(font->RebuildFontTexture());
    LogCollector log(LogCollector::kQuietConsole);
    std::vector<TextMesh*> meshes;
    for (int i = 0; i < 50; ++i)
    {
        TextMesh* mesh = ProduceObject<TextMesh>(MemLabelIdentifier::BaseObject);
        mesh->Reset();
        mesh->m_Font = PPtr<TextRendering::Font>(font);
        const std::string glyph(1, char('A' + i));
        mesh->SetText(glyph.data(), glyph.size());
        meshes.push_back(mesh);
    }
    EXPECT_GE(log.Count("Failed to update dynamic font (Test font) texture; all the needed characters do not fit onto a single texture (max size "
                        "1024). Try using less text or a smaller font size."),
        1);
    EXPECT_EQ(1024u, font->GetData().m_TextureWidth);
    EXPECT_EQ(1024u, font->GetData().m_TextureHeight);
    for (TextMesh* mesh : meshes)
        DestroySingleObject(mesh);
    TextRendering::UnloadTextRenderingModule();
    DestroyFont(font);
}

namespace
{
void InitializeBindingClasses(MessageHandler&)
{
    MeshRenderer::InitializeClass();
    TextMesh::InitializeClass();
}

const TestModules kTextMeshBindingModules = {.modules = {"TextRendering", "Camera", "Transform", "Mesh", "Graphics", "Shaders", "Misc"},
    .gameObjects = true,
    .messageHandlers = &InitializeBindingClasses,
    .activeScene = true};
}

// A mesh renderer added after the text mesh: "OnDidAddComponent" hands it the hidden mesh and
// fills its empty first material slot with the font's material; a material of its own stays.
TEST(TextMeshBinding, TheRendererTakesTheHiddenMeshAndAnEmptySlotTheFontsMaterial)
{
    SetUpTestModules(kTextMeshBindingModules);
    TextRendering::LoadTextRenderingModule();
    TextRendering::Font* font = NewLayoutTestFont();
    Material* fontMaterial = Material::CreateMaterial(nullptr, 0);
    Material* own = Material::CreateMaterial(nullptr, 0);
    ASSERT_TRUE(fontMaterial != nullptr && own != nullptr);
    font->SetMaterial(PPtr<Material>(fontMaterial));
    const char* const components[] = {"Transform", "TextMesh", nullptr};
    GameObject* label = CreateGameObjectWithComponents("Label", components);
    TextMesh& text = *label->QueryComponent<TextMesh>();
    text.m_Font = PPtr<TextRendering::Font>(font);
    text.SetText("ab", 2);
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(*label, TypeOf<MeshRenderer>()));
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(text.GetMesh()->GetInstanceID(), renderer->GetSharedMesh());
    EXPECT_EQ(text.GetMesh(), renderer->GetCachedMesh());
    ASSERT_EQ(1, renderer->GetMaterialCount()); // added with one empty slot
    EXPECT_EQ(fontMaterial->GetInstanceID(), renderer->GetMaterialID(0));
    renderer->SetMaterial(own->GetInstanceID(), 0);
    text.UpdateRendererBinding();
    EXPECT_EQ(own->GetInstanceID(), renderer->GetMaterialID(0));

    // The text changes: the renderer keeps the one hidden mesh.
    const int32_t mesh = renderer->GetSharedMesh();
    text.SetText("abc", 3);
    EXPECT_EQ(mesh, renderer->GetSharedMesh());
    EXPECT_EQ(12u, text.GetMesh()->GetVertexCount());

    DestroyObjectHighLevel(label);
    DestroySingleObject(own);
    DestroySingleObject(fontMaterial);
    TextRendering::UnloadTextRenderingModule();
    DestroyFont(font);
}
