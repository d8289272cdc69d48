#include <gtest/gtest.h>
#include <sys/stat.h>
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
