#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/FontWriter.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

// The built-in font of a build, loaded back from the built-in resources: dynamic, of the
// builder's size, over the whole font file, drawing into the built-in font texture.
TEST(FontWriter, TheBuiltinFontLoadsAsADynamicFont)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({"scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    auto* font = dynamic_cast<TextRendering::Font*>(files.LoadObject(data + "/kestu default resources", 10102));
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("Arial.ttf", font->GetName());
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(kBuiltinFontSize, font->GetFontSize());
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_FALSE(font->HasCharacter('\n'));
    ASSERT_FALSE(font->GetData().m_FontNames.empty());
    const std::string family = font->GetData().m_FontNames[0].c_str();
    const std::string file = family == "Liberation Sans" ? "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
                                                         : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    EXPECT_EQ(ReadWholeFile(file).size(), font->GetData().m_FontData.size()) << family;
    auto* texture = dynamic_cast<Texture2D*>(files.LoadObject(data + "/kestu default resources", 10103));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture->GetInstanceID(), font->GetTexture().GetInstanceID());
    EXPECT_STREQ("Arial.ttf", texture->GetName());

    // Its material: the text shader over the font's texture.
    auto* material = dynamic_cast<Material*>(files.LoadObject(data + "/kestu default resources", 10100));
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material->GetInstanceID(), font->GetMaterial().GetInstanceID());
    EXPECT_STREQ("Arial.ttf", material->GetName());
    EXPECT_EQ(texture, material->GetTexture(FastPropertyName("_MainTex")));
    auto* shader = dynamic_cast<Shader*>(files.LoadObject(data + "/kestu default resources", 10101));
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(shader, material->GetShader());
    EXPECT_STREQ("GUI/Text Shader", shader->GetShaderName());
}
