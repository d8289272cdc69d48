#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

namespace
{
// Builds the description into folder/Data; the builder's exit code, its log in folder/log.txt.
int BuildContent(const TemporaryFolder& folder, const char* description)
{
    WriteWholeFile(folder / "scene.json", description);
    const std::string data = folder / "Data";
    if (mkdir(data.c_str(), 0755) != 0)
        return -1;
    return RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt");
}

// The first objects of the built assets file, loaded; the first of a class by Find.
class BuiltAssets
{
public:
    explicit BuiltAssets(const TemporaryFolder& folder)
    {
        for (int64_t id = 1; id <= 8; ++id)
            if (Object* object = m_Files.LoadObject(folder / "Data" + "/sharedassets0.assets", id))
                m_Objects.push_back(object);
    }
    template<class T>
    T* Find() const
    {
        for (Object* object : m_Objects)
            if (T* found = dynamic_cast<T*>(object))
                return found;
        return nullptr;
    }

private:
    ControllerFiles m_Files;
    std::vector<Object*> m_Objects;
};
} // namespace

// Sprites the builder gives a mesh, written to the assets file and loaded back: a trimmed sprite
// of a 40 x 24 rectangle keeping 32 x 16 pixels at (64, 32), 4 pixels in, at 10 pixels per unit
// around its centre (20, 12): corners ((4 - 20) / 10, (4 - 12) / 10) = (-1.6, -0.8) and (1.6, 0.8),
// texture pixel = position * 10 + (64 - 4 + 20, 32 - 4 + 12).
TEST(SpriteWriter, BuiltSpritesLoadWithTheirQuadAndTexture)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, BuildContent(folder, R"({
        "assets": [
            {"name": "Sheet", "class": "Texture2D", "texture": {"width": 256, "height": 128, "colors": [[255, 255, 255, 255]]}},
            {"name": "Trimmed", "class": "Sprite", "fields": {
                "m_Rect": {"x": 60, "y": 28, "width": 40, "height": 24}, "m_Pivot": {"x": 0.5, "y": 0.5}, "m_PixelsToUnits": 10,
                "m_RD": {"texture": {"asset": "Sheet"}, "textureRect": {"x": 64, "y": 32, "width": 32, "height": 16},
                         "textureRectOffset": {"x": 4, "y": 4}}}}
        ],
        "scenes": [{"name": "S"}]})")) << ReadWholeFile(folder / "log.txt");

    BuiltAssets built(folder);
    Sprite* sprite = built.Find<Sprite>();
    Texture2D* texture = built.Find<Texture2D>();
    ASSERT_NE(nullptr, sprite);
    ASSERT_NE(nullptr, texture);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(texture, static_cast<Texture2D*>(rd.texture));
    EXPECT_TRUE(rd.uvTransform == Vector4f(10, 80, 10, 40));
    const SpriteMeshData& mesh = *rd.GetSharedMeshData();
    ASSERT_EQ(4u, mesh.vertices.GetVertexCount());
    uint32_t stride = 0;
    const uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    float first[3], last[3];
    std::memcpy(first, position, sizeof(first));
    std::memcpy(last, position + 3 * stride, sizeof(last));
    EXPECT_FLOAT_EQ(-1.6f, first[0]);
    EXPECT_FLOAT_EQ(-0.8f, first[1]);
    EXPECT_FLOAT_EQ(1.6f, last[0]);
    EXPECT_FLOAT_EQ(0.8f, last[1]);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount()));
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(6u, mesh.subMeshes[0].indexCount);
    EXPECT_EQ(4u, mesh.subMeshes[0].vertexCount);
}

TEST(SpriteWriter, ASpriteWithoutAnAreaIsRefused)
{
    TemporaryFolder folder;
    EXPECT_EQ(1, BuildContent(folder, R"({
        "assets": [{"name": "Flat", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 0, "height": 8}}}],
        "scenes": [{"name": "S"}]})"));
    EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find("a sprite's \"m_Rect\" has a width and a height above 0"));
}

// A sprite packed into an atlas: its texture part moves into the atlas under a key made from its
// name, and the sprite keeps no texture of its own.
TEST(SpriteWriter, PackedSpritesLeaveTheirTexturePartInTheAtlas)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, BuildContent(folder, R"({
        "assets": [
            {"name": "Sheet", "class": "Texture2D", "texture": {"width": 64, "height": 32, "colors": [[0, 255, 0, 255]]}},
            {"name": "Button", "class": "Sprite", "fields": {
                "m_Rect": {"x": 0, "y": 0, "width": 16, "height": 8}, "m_Pivot": {"x": 0.5, "y": 0.5}, "m_PixelsToUnits": 8,
                "m_AtlasTags": ["ui"], "m_RD": {"texture": {"asset": "Sheet"}, "textureRect": {"x": 32, "y": 16, "width": 16, "height": 8}}}},
            {"name": "UI", "class": "SpriteAtlas", "fields": {"m_Tag": "ui", "m_PackedSprites": [{"asset": "Button"}]}}
        ],
        "scenes": [{"name": "S"}]})")) << ReadWholeFile(folder / "log.txt");

    BuiltAssets built(folder);
    Sprite* sprite = built.Find<Sprite>();
    Texture2D* texture = built.Find<Texture2D>();
    SpriteAtlas* atlas = built.Find<SpriteAtlas>();
    ASSERT_NE(nullptr, sprite);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(0, sprite->GetRenderData().texture.GetInstanceID());
    EXPECT_FALSE(sprite->GetRenderDataKey() == SpriteRenderDataKey());
    EXPECT_STREQ("ui", atlas->GetTag().c_str());
    ASSERT_EQ(1u, atlas->GetPackedSpriteNamesToIndex().size());
    EXPECT_STREQ("Button", atlas->GetPackedSpriteNamesToIndex()[0].c_str());
    const SpriteAtlasData* record = atlas->GetRenderData(sprite);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(texture, static_cast<Texture2D*>(record->texture));
    EXPECT_TRUE(record->textureRect == Rectf(32, 16, 16, 8));
    // Texture pixel = position * 8 + (32 + 8, 16 + 4).
    EXPECT_TRUE(record->uvTransform == Vector4f(8, 40, 8, 20));
}

TEST(SpriteWriter, AnAtlasPackingASpriteWithoutTextureOrTwiceIsRefused)
{
    TemporaryFolder folder;
    EXPECT_EQ(1, BuildContent(folder, R"({
        "assets": [
            {"name": "Bare", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 4, "height": 4}}},
            {"name": "Sheet", "class": "Texture2D", "texture": {"width": 8, "height": 8, "colors": [[0, 0, 0, 255]]}},
            {"name": "Dot", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 4, "height": 4}, "m_RD": {"texture": {"asset": "Sheet"}}}},
            {"name": "UI", "class": "SpriteAtlas", "fields": {"m_PackedSprites": [{"asset": "Bare"}, {"asset": "Dot"}, {"asset": "Dot"}]}}
        ],
        "scenes": [{"name": "S"}]})"));
    const std::string log = ReadWholeFile(folder / "log.txt");
    EXPECT_NE(std::string::npos, log.find("the sprite 'Bare' packed into an atlas names no texture")) << log;
    EXPECT_NE(std::string::npos, log.find("the sprite 'Dot' is packed into the atlas twice")) << log;
}

// The splash screen's engine logo, "KestuSplash-cube.png" in the built-in resources: 16 x 16
// white texels whose alpha draws a hexagon, and a sprite over all of it. Content names it like
// its own assets: a sprite of its own over the logo's texture builds (the reference is the
// texture's, not the logo sprite's of the same name).
TEST(SpriteWriter, TheEngineLogoIsABuiltinResourceContentCanName)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, BuildContent(folder, R"({
        "assets": [{"name": "Again", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 16, "height": 16},
            "m_RD": {"texture": {"asset": "KestuSplash-cube.png"}}}}],
        "scenes": [{"name": "S"}]})")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    const std::string resources = folder / "Data" + "/kestu default resources";
    auto* texture = dynamic_cast<Texture2D*>(files.LoadObject(resources, 10403));
    ASSERT_NE(nullptr, texture);
    auto* logo = dynamic_cast<Sprite*>(files.LoadObject(resources, 10404));
    ASSERT_NE(nullptr, logo);
    EXPECT_STREQ("KestuSplash-cube.png", texture->GetName());
    EXPECT_STREQ("KestuSplash-cube.png", logo->GetName());
    EXPECT_EQ(texture, static_cast<Texture2D*>(logo->GetRenderData().texture));
    EXPECT_TRUE(logo->GetRect() == Rectf(0, 0, 16, 16));
    ASSERT_EQ(16, texture->GetDataWidth());
    ASSERT_EQ(16, texture->GetDataHeight());
    std::vector<ColorRGBA32> texels(256);
    ASSERT_TRUE(texture->GetPixels(0, 0, 16, 16, 0, texels.data(), 0));
    // (x, y) from the bottom-left: the centre and the middle of the edges are opaque, the
    // corners and the outer ring clear; every texel is white.
    const struct
    {
        int x, y, alpha;
    } cases[] = {{7, 7, 255}, {8, 8, 255}, {1, 7, 255}, {7, 14, 255}, {0, 7, 0}, {7, 15, 0}, {0, 0, 0}, {15, 15, 0}, {2, 13, 0}};
    for (const auto& c : cases)
    {
        const ColorRGBA32& texel = texels[size_t(c.y * 16 + c.x)];
        EXPECT_EQ(c.alpha, texel.a) << c.x << ", " << c.y;
        EXPECT_TRUE(texel.r == 255 && texel.g == 255 && texel.b == 255) << c.x << ", " << c.y;
    }

    TemporaryFolder wrong;
    EXPECT_EQ(1, BuildContent(wrong, R"({"scenes": [{"name": "S", "objects": [{"name": "Logo",
        "components": [{"class": "SpriteRenderer", "fields": {"m_Materials": [{"asset": "KestuSplash-cube.png"}]}}]}]}]})"));
    EXPECT_NE(std::string::npos, ReadWholeFile(wrong / "log.txt").find("the built-in resource 'KestuSplash-cube.png' is no Material"))
        << ReadWholeFile(wrong / "log.txt");
}

// The other built-in resources are named the same way: the font "Arial.ttf" (its texture where a
// texture is asked for), the sprites' material "Sprites-Default" and the built-in shaders.
TEST(SpriteWriter, BuiltinResourcesAreNamedLikeAssets)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, BuildContent(folder, R"({
        "assets": [{"name": "Glyphs", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 8, "height": 8},
            "m_RD": {"texture": {"asset": "Arial.ttf"}}}}],
        "scenes": [{"name": "S", "objects": [{"name": "Shown", "components": [
            {"class": "SpriteRenderer", "fields": {"m_Sprite": {"asset": "Glyphs"}, "m_Materials": [{"asset": "Sprites-Default"}]}}]}]}]})"))
        << ReadWholeFile(folder / "log.txt");
    // The dump shows each reference as (file, path ID): the built-in resources are the files'
    // only external ("library/kestu default resources"), the font's texture and the material
    // under their local IDs there.
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_DUMP_TOOL, folder / "Data/sharedassets0.assets", folder / "Data/level0"}, folder / "dump.txt"));
    const std::string dump = ReadWholeFile(folder / "dump.txt");
    EXPECT_NE(std::string::npos, dump.find("[1] \"library/kestu default resources\"")) << dump;
    EXPECT_NE(std::string::npos, dump.find("texture: (file 1, path ID 10103)")) << dump;
    EXPECT_NE(std::string::npos, dump.find("m_Materials: [(file 1, path ID 10754)]")) << dump;

    TemporaryFolder wrong;
    EXPECT_EQ(1, BuildContent(wrong, R"({"scenes": [{"name": "S", "objects": [{"name": "Shown",
        "components": [{"class": "SpriteRenderer", "fields": {"m_Materials": [{"asset": "UI/Default"}, {"asset": "Arial.tff"}]}}]}]}]})"));
    const std::string log = ReadWholeFile(wrong / "log.txt");
    EXPECT_NE(std::string::npos, log.find("the built-in resource 'UI/Default' is no Material")) << log;
    EXPECT_NE(std::string::npos, log.find("no asset 'Arial.tff'")) << log;
}

namespace
{
// Whether the point lies in one of the mesh's triangles (edges included), in the mesh's units.
bool MeshCovers(const SpriteMeshData& mesh, float x, float y)
{
    uint32_t stride = 0;
    const uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    const auto corner = [&](uint16_t index) {
        float xy[2];
        std::memcpy(xy, position + size_t(index) * stride, sizeof(xy));
        return Vector2f(xy[0], xy[1]);
    };
    const uint16_t* indices = mesh.GetIndices();
    for (uint32_t i = 0; i + 2 < mesh.GetIndexCount(); i += 3)
    {
        const Vector2f a = corner(indices[i]), b = corner(indices[i + 1]), c = corner(indices[i + 2]);
        const auto side = [&](const Vector2f& p, const Vector2f& q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
        const float ab = side(a, b), bc = side(b, c), ca = side(c, a);
        if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0))
            return true;
    }
    return false;
}
} // namespace

// A sprite whose settings ask for a tight mesh (bit 6) is covered by the outline of its visible
// texels widened by its extrude instead of a quad. The fixture: 32 x 32 texels in 8-texel cells,
// cell (i, j) clear when i + j is even, opaque otherwise, one texel a unit around the centre.
// Every opaque texel and every texel one step from one (which filtering reads) is covered; the
// middles of the clear cells inside, holes four steps from an opaque texel, are not (the
// simplification may fill the notches of the outer boundary, never a hole's middle).
TEST(SpriteWriter, ATightSpriteMeshCoversItsVisibleTexelsWidenedByTheExtrude)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, BuildContent(folder, R"({
        "assets": [
            {"name": "Cells", "class": "Texture2D", "texture": {"width": 32, "height": 32, "checker": 8, "colors": [[0, 0, 0, 0], [255, 255, 255, 255]]}},
            {"name": "Tight", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 32, "height": 32}, "m_Pivot": {"x": 0.5, "y": 0.5},
                "m_PixelsToUnits": 1, "m_Extrude": 1, "m_RD": {"texture": {"asset": "Cells"}, "settingsRaw": 64}}}
        ],
        "scenes": [{"name": "S"}]})")) << ReadWholeFile(folder / "log.txt");

    BuiltAssets built(folder);
    Sprite* sprite = built.Find<Sprite>();
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(64u, sprite->GetRenderData().settingsRaw & 64u);
    const SpriteMeshData& mesh = *sprite->GetRenderData().GetSharedMeshData();
    ASSERT_GT(mesh.GetIndexCount(), 6u);
    ASSERT_EQ(1u, mesh.subMeshes.size());
    EXPECT_EQ(mesh.GetIndexCount(), mesh.subMeshes[0].indexCount);
    EXPECT_EQ(mesh.vertices.GetVertexCount(), mesh.subMeshes[0].vertexCount);
    const auto opaque = [](int x, int y) { return x >= 0 && y >= 0 && x < 32 && y < 32 && (x / 8 + y / 8) % 2 == 1; };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const bool near = opaque(x, y) || opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1);
            if (near)
                EXPECT_TRUE(MeshCovers(mesh, float(x) + 0.5f - 16.0f, float(y) + 0.5f - 16.0f)) << x << ", " << y;
        }
    // The middles of the clear cells (1, 1) and (2, 2).
    for (const Vector2f& middle : {Vector2f(11.5f, 11.5f), Vector2f(12.5f, 12.5f), Vector2f(19.5f, 19.5f), Vector2f(20.5f, 20.5f)})
        EXPECT_FALSE(MeshCovers(mesh, middle.x - 16.0f, middle.y - 16.0f)) << middle.x << ", " << middle.y;
    // Nothing past the sprite's rectangle.
    uint32_t stride = 0;
    const uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    for (uint32_t i = 0; i < mesh.vertices.GetVertexCount(); ++i)
    {
        float xy[2];
        std::memcpy(xy, position + size_t(i) * stride, sizeof(xy));
        EXPECT_TRUE(xy[0] >= -16.0f && xy[0] <= 16.0f && xy[1] >= -16.0f && xy[1] <= 16.0f) << xy[0] << ", " << xy[1];
    }
}

TEST(SpriteWriter, ATightMeshWithoutVisibleTexelsOrWholeTexelsIsRefused)
{
    const struct
    {
        const char* rect;
        const char* colour;
        const char* error;
    } cases[] = {
        {R"({"x": 0, "y": 0, "width": 8, "height": 8})", "[255, 255, 255, 0]", "a sprite with a tight mesh has visible texels that make an outline"},
        {R"({"x": 0.5, "y": 0, "width": 7, "height": 8})", "[255, 255, 255, 255]", "a sprite with a tight mesh lies on whole texels inside its texture"},
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const std::string description = std::string(R"({"assets": [
            {"name": "Sheet", "class": "Texture2D", "texture": {"width": 8, "height": 8, "colors": [)") + c.colour + R"(]}},
            {"name": "Tight", "class": "Sprite", "fields": {"m_Rect": )" + c.rect + R"(, "m_RD": {"texture": {"asset": "Sheet"}, "settingsRaw": 64}}}],
            "scenes": [{"name": "S"}]})";
        EXPECT_EQ(1, BuildContent(folder, description.c_str())) << c.error;
        EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find(c.error)) << ReadWholeFile(folder / "log.txt");
    }
}
