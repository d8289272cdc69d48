#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Modules/TextRendering/Tests/LayoutTestFont.h"
#include <cstring>
#include <fstream>
#include <iterator>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace fonttest
{
namespace
{
const TestModules kFontTestModules = {
    .modules = {"TextRendering", "Graphics", "Misc", "Mesh"},
};

// What the engine's start-up runs for the classes: FreeType starts with the font class.
class FontEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetUpTestModules(kFontTestModules);
        Texture::InitializeClass();
        TextRendering::InitializeFontEngine();
    }
    void TearDown() override { TextRendering::CleanupFontEngine(); }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);
}

RecordingFontDevice::RecordingFontDevice()
    : m_SavedCaps(GetGraphicsCaps())
{
    GetGraphicsCaps() = GraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    SetGfxDevice(&device);
}

RecordingFontDevice::~RecordingFontDevice()
{
    SetGfxDevice(nullptr);
    GetGraphicsCaps() = m_SavedCaps;
}

std::string FontPath(const char* file)
{
    return std::string(KESTU_TEST_FONT_FOLDER) + "/" + file;
}

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TextRendering::Font* NewDynamicFont(const char* file, int32_t size, std::initializer_list<const char*> names)
{
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    font->Reset();
    font->SetName("Test font");
    font->SetFontSize(size);
    font->GetData().m_ConvertCase = -2;
    for (const char* name : names)
        font->GetData().m_FontNames.push_back(basic_string(name));
    if (file != nullptr && *file != 0)
    {
        const std::vector<char> bytes = ReadFile(FontPath(file));
        EXPECT_FALSE(bytes.empty()) << file;
        font->SetFontData(bytes.data(), bytes.size());
    }
    TextRendering::LoadFontFaces(*font);
    return font;
}

TextRendering::Font* NewStaticFont(int32_t size)
{
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    font->Reset();
    font->SetFontSize(size);
    return font;
}

TextRendering::Font* NewLayoutTestFont()
{
    return MakeLayoutTestFont();
}

Texture2D* AttachTexture(TextRendering::Font& font)
{
    Texture2D* texture = ProduceObject<Texture2D>(MemLabelIdentifier::BaseObject);
    texture->Reset();
    font.SetTexture(PPtr<Texture>(texture));
    return texture;
}

void DestroyFont(TextRendering::Font* font)
{
    if (font == nullptr)
        return;
    Object* texture = InstanceIDMapFind(font->GetTexture().GetInstanceID());
    DestroySingleObject(font);
    if (texture != nullptr)
        DestroySingleObject(texture);
}

ReferenceGlyph RenderReference(const std::string& path, uint32_t code, int32_t pixels, const ReferenceOptions& options)
{
    ReferenceGlyph glyph;
    FT_Library library = nullptr;
    EXPECT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    EXPECT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face)) << path;
    if (face == nullptr)
    {
        FT_Done_FreeType(library);
        return glyph;
    }
    if (options.italic)
    {
        FT_Matrix shear = {0x10000, 0x4000, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    EXPECT_EQ(0, FT_Set_Char_Size(face, 0, pixels * 64, 72, 72));
    EXPECT_EQ(0, FT_Load_Char(face, code, options.loadFlags));
    EXPECT_EQ(0, FT_Render_Glyph(face->glyph, options.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL));
    FT_Bitmap& bitmap = face->glyph->bitmap;
    if (options.embolden != 0)
        EXPECT_EQ(0, FT_Bitmap_Embolden(library, &bitmap, options.embolden * 64, options.embolden * 64));
    glyph.width = int32_t(bitmap.width);
    glyph.rows = int32_t(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.advance = face->glyph->metrics.horiAdvance;
    for (int32_t row = 0; row < glyph.rows; ++row)
    {
        const uint8_t* line = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (int32_t column = 0; column < glyph.width; ++column)
        {
            // One bit a pixel, most significant first, in the monochrome form.
            const uint8_t value = options.mono ? ((line[column / 8] >> (7 - column % 8)) & 1) * 255 : line[column];
            glyph.pixels.push_back(value);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

std::vector<uint8_t> CompactRows(const TextRendering::RasterizedGlyph& glyph)
{
    std::vector<uint8_t> pixels;
    for (int32_t row = 0; row < glyph.rows && glyph.pixels != nullptr; ++row)
        pixels.insert(pixels.end(), glyph.pixels + ptrdiff_t(row) * glyph.pitch, glyph.pixels + ptrdiff_t(row) * glyph.pitch + glyph.width);
    return pixels;
}
}
