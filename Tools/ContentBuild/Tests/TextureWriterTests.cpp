#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

// Textures the builder draws, written to the assets file and loaded back through the persistent
// manager: the layout, the readability and the pixels of the closed-form checker.
TEST(TextureWriter, BuiltTexturesLoadWithTheirPixels)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [
            {"name": "Checker", "class": "Texture2D",
             "texture": {"width": 8, "height": 8, "checker": 2, "colors": [[255, 0, 0, 255], [0, 0, 255, 255]]}},
            {"name": "Ramp", "class": "Texture2D",
             "texture": {"width": 6, "height": 4, "format": "Alpha8", "mipmaps": true, "readable": false, "colors": [[0, 0, 0, 10], [0, 0, 0, 200]]}}
        ],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    std::map<std::string, Texture2D*> textures;
    for (int64_t id = 1; id <= 3; ++id)
        if (Texture2D* texture = dynamic_cast<Texture2D*>(files.LoadObject(data + "/sharedassets0.assets", id)))
            textures[texture->GetName()] = texture;
    ASSERT_EQ(2u, textures.size());

    Texture2D& checker = *textures["Checker"];
    EXPECT_EQ(kTexFormatRGBA32, checker.GetTextureFormat());
    EXPECT_TRUE(checker.IsReadable());
    EXPECT_EQ(1, checker.GetMipmapCount());
    std::vector<ColorRGBA32> pixels(64);
    ASSERT_TRUE(checker.GetPixels32(0, pixels.data(), 64));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const bool red = (x / 2 + y / 2) % 2 == 0;
            const ColorRGBA32& p = pixels[size_t(y * 8 + x)];
            ASSERT_TRUE(p.r == (red ? 255 : 0) && p.g == 0 && p.b == (red ? 0 : 255) && p.a == 255) << x << ", " << y;
        }

    // Cells of one pixel alternate along a row and between rows; mip 1 of 6 x 4 is 3 x 2, each
    // pixel the mean of two of each alpha: (10 + 200) / 2 = 105.
    Texture2D& ramp = *textures["Ramp"];
    EXPECT_FALSE(ramp.IsReadable());
    EXPECT_EQ(kTexFormatAlpha8, ramp.GetTextureFormat());
    EXPECT_EQ(3, ramp.GetMipmapCount());
    ASSERT_NE(nullptr, ramp.GetImageData()) << "no device took the pixels";
    const uint8_t* alpha = ramp.GetImageData()->GetData();
    EXPECT_EQ((std::vector<uint8_t>{10, 200, 10, 200, 10, 200, 200, 10, 200, 10, 200, 10}), std::vector<uint8_t>(alpha, alpha + 12));
    const uint8_t* mip1 = ramp.GetImageData()->GetImageData(0, 1);
    ASSERT_NE(nullptr, mip1);
    EXPECT_EQ(105, mip1[0]);
}

// A streamed checker: its pixels, rows bottom first, go into the stream file beside the assets,
// and the stored texture names that region instead of holding them.
TEST(TextureWriter, StreamedTexturesKeepTheirPixelsInTheStreamFile)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [
            {"name": "Streamed", "class": "Texture2D",
             "texture": {"width": 2, "height": 2, "streamed": true, "colors": [[1, 2, 3, 4], [5, 6, 7, 8]]}}
        ],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");
    const std::string stream = ReadWholeFile(data + "/sharedassets0.resS");
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x05\x06\x07\x08\x01\x02\x03\x04", 16), stream);

    ControllerFiles files;
    Texture2D* texture = nullptr;
    for (int64_t id = 1; id <= 3 && texture == nullptr; ++id)
        texture = dynamic_cast<Texture2D*>(files.LoadObject(data + "/sharedassets0.assets", id));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::string("sharedassets0.resS"), texture->GetStreamData().path.c_str());
    EXPECT_EQ(0u, texture->GetStreamData().offset);
    EXPECT_EQ(16u, texture->GetStreamData().size);
    EXPECT_EQ(2, texture->GetDataWidth());
}

// Fields set on a texture that is not readable: the builder hands them over through a copy in
// memory, which must not leave the pixels behind. Each texture loads with its two pixels, the
// field's value and the readability the description and the fields give it.
TEST(TextureWriter, FieldsOnAnUnreadableTextureKeepItsPixels)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [
            {"name": "Settings", "class": "Texture2D", "texture": {"width": 2, "height": 1, "readable": false, "colors": [[1, 2, 3, 4], [5, 6, 7, 8]]},
             "fields": {"m_TextureSettings": {"m_Aniso": 0}}},
            {"name": "MadeReadable", "class": "Texture2D", "texture": {"width": 2, "height": 1, "readable": false, "colors": [[1, 2, 3, 4], [5, 6, 7, 8]]},
             "fields": {"m_IsReadable": true, "m_TextureSettings": {"m_Aniso": 0}}}
        ],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    std::map<std::string, Texture2D*> textures;
    for (int64_t id = 1; id <= 3; ++id)
        if (Texture2D* texture = dynamic_cast<Texture2D*>(files.LoadObject(data + "/sharedassets0.assets", id)))
            textures[texture->GetName()] = texture;
    ASSERT_EQ(2u, textures.size());
    const struct
    {
        const char* name;
        bool readable;
    } kCases[] = {{"Settings", false}, {"MadeReadable", true}};
    for (const auto& c : kCases)
    {
        Texture2D& texture = *textures[c.name];
        EXPECT_EQ(c.readable, texture.IsReadable()) << c.name;
        EXPECT_EQ(0, texture.GetSettings().m_Aniso) << c.name;
        ASSERT_NE(nullptr, texture.GetImageData()) << c.name;
        ASSERT_TRUE(texture.GetImageData()->HasBytes()) << c.name;
        const uint8_t* bytes = texture.GetImageData()->GetData();
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), std::vector<uint8_t>(bytes, bytes + 8)) << c.name;
    }
}

// Mip streaming is set through the stored fields beside "texture": the stored texture carries
// the flag and the priority where the layout puts them.
TEST(TextureWriter, StoredFieldsMakeATextureMipStreamed)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [{"name": "Mipped", "class": "Texture2D",
            "texture": {"width": 4, "height": 4, "mipmaps": true, "streamed": true, "colors": [[1, 2, 3, 4]]},
            "fields": {"m_StreamingMipmaps": true, "m_StreamingMipmapsPriority": -3}}],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    // The name, the fallback format and flag, the layout (4 x 4 RGBA32 of 3 mips: 64 + 16 + 4
    // bytes), readable, streamed mips and the priority, then one image.
    const std::vector<uint8_t> expected = {
        6, 0, 0, 0, 'M', 'i', 'p', 'p', 'e', 'd', 0, 0,
        4, 0, 0, 0, 0, 0, 0, 0,
        4, 0, 0, 0, 4, 0, 0, 0, 84, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0,
        1, 1, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,
        1, 0, 0, 0};
    std::vector<uint8_t> stored;
    for (int64_t id = 1; id <= 3 && stored.size() < expected.size(); ++id)
    {
        stored = StoredObjectBytes(data + "/sharedassets0.assets", id);
        if (stored.size() < 10 || stored[4] != 'M')
            stored.clear();
    }
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(expected, std::vector<uint8_t>(stored.begin(), stored.begin() + std::ptrdiff_t(expected.size())));
}

namespace
{
void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

std::string PngChunk(const char* type, const std::string& data)
{
    std::string chunk;
    PutBigEndian(chunk, uint32_t(data.size()));
    chunk += std::string(type, 4) + data;
    PutBigEndian(chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()) + 4, uInt(chunk.size() - 4))));
    return chunk;
}
} // namespace

// A PNG laid out by hand (16 x 16 RGB, white with a red diagonal from the bottom left up) read
// through the engine's decoder: the texture holds the picture with its rows bottom first, and a
// file that is no PNG fails the build with its name.
TEST(TextureWriter, PngArtBecomesTheTexturesPixels)
{
    std::string rows;
    for (int32_t fileRow = 0; fileRow < 16; ++fileRow)
    {
        rows.push_back(0);
        for (int32_t x = 0; x < 16; ++x)
            rows += x == 15 - fileRow ? std::string("\xFF\x00\x00", 3) : std::string("\xFF\xFF\xFF", 3);
    }
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size())));
    packed.resize(packedSize);
    std::string header;
    PutBigEndian(header, 16);
    PutBigEndian(header, 16);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    TemporaryFolder folder;
    ASSERT_EQ(0, mkdir((folder / "Art").c_str(), 0755));
    WriteWholeFile(folder / "Art/diagonal.png", std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed) + PngChunk("IEND", ""));
    WriteWholeFile(folder / "Art/broken.png", "\x89PNG but no picture");
    const char* const scene = R"({
        "assets": [{"name": "Diagonal", "class": "Texture2D", "texture": {"png": "Art/diagonal.png"%s}}],
        "scenes": [{"name": "S"}]})";
    char text[512];
    snprintf(text, sizeof(text), scene, "");
    WriteWholeFile(folder / "scene.json", text);
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    Texture2D* texture = nullptr;
    for (int64_t id = 1; id <= 2 && texture == nullptr; ++id)
        texture = dynamic_cast<Texture2D*>(files.LoadObject(data + "/sharedassets0.assets", id));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
    std::vector<ColorRGBA32> pixels(256);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), 256));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const ColorRGBA32& p = pixels[size_t(y * 16 + x)];
            ASSERT_TRUE(p.r == 255 && p.g == (x == y ? 0 : 255) && p.b == p.g && p.a == 255) << x << ", " << y;
        }

    snprintf(text, sizeof(text), scene, "");
    std::string broken = text;
    broken.replace(broken.find("diagonal"), 8, "broken");
    WriteWholeFile(folder / "scene.json", broken);
    EXPECT_NE(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt"));
    EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find("broken.png is not a PNG picture the engine can read"));
}
