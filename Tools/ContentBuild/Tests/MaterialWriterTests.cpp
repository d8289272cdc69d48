#include <gtest/gtest.h>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

// Materials the builder writes, loaded back through the persistent manager: the shader, the saved
// values, keywords, queue and tags the description gives; and the sprites' default material in
// the built-in resources, on "Sprites/Default".
TEST(MaterialWriter, BuiltMaterialsLoadWithTheirShadersAndValues)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({
        "assets": [
            {"name": "Checker", "class": "Texture2D", "texture": {"width": 2, "height": 2, "colors": [[255, 0, 0, 255]]}},
            {"name": "Tinted", "class": "Material", "shader": "Unlit/Color", "colors": {"_Color": [0.25, 0.6, 0.75, 1]},
             "keywords": ["FOG_EXP"], "renderQueue": 2450, "tags": {"RenderType": "Opaque"}},
            {"name": "Textured", "class": "Material", "shader": "Unlit/Texture",
             "textures": {"_MainTex": {"asset": "Checker", "scale": [2, 3], "offset": [0.5, 0]}}}
        ],
        "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    // The player finds the built-in resources beside the content.
    struct BuiltinResources
    {
        explicit BuiltinResources(const std::string& file) { GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, file.c_str()); }
        ~BuiltinResources() { GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, ""); }
    } builtin(data + "/kestu default resources");
    std::map<std::string, Material*> materials;
    Object* checker = nullptr;
    for (int64_t id = 1; id <= 4; ++id)
    {
        Object* object = files.LoadObject(data + "/sharedassets0.assets", id);
        if (Material* material = dynamic_cast<Material*>(object))
            materials[material->GetName()] = material;
        else if (object != nullptr && std::string(object->GetName()) == "Checker")
            checker = object;
    }
    ASSERT_EQ(2u, materials.size());
    ASSERT_NE(nullptr, checker);

    Material& tinted = *materials["Tinted"];
    const ColorRGBAf* color = tinted.GetSavedProperties().FindColor(FastPropertyName("_Color"));
    ASSERT_NE(nullptr, color);
    EXPECT_EQ((std::vector<float>{0.25f, 0.6f, 0.75f, 1.0f}), (std::vector<float>{color->r, color->g, color->b, color->a}));
    EXPECT_STREQ("FOG_EXP", tinted.GetKeywordText().c_str());
    EXPECT_TRUE(tinted.IsKeywordEnabled("FOG_EXP"));
    EXPECT_EQ(2450, tinted.GetCustomRenderQueue());
    EXPECT_EQ(GetShaderTagID("Opaque"), tinted.GetTag(GetShaderTagID("RenderType")));
    ASSERT_NE(nullptr, tinted.GetShader());
    EXPECT_STREQ("Unlit/Color", tinted.GetShader()->GetShaderName());

    Material& textured = *materials["Textured"];
    const KestuTexEnv* main = textured.GetSavedProperties().FindTexEnv(FastPropertyName("_MainTex"));
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(checker->GetInstanceID(), main->m_Texture.GetInstanceID());
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f, 0.5f, 0.0f}), (std::vector<float>{main->m_Scale.x, main->m_Scale.y, main->m_Offset.x, main->m_Offset.y}));
    EXPECT_EQ(-1, textured.GetCustomRenderQueue());

    Material* sprites = dynamic_cast<Material*>(files.LoadObject(data + "/kestu default resources", 10754));
    ASSERT_NE(nullptr, sprites);
    EXPECT_STREQ("Sprites-Default", sprites->GetName());
    ASSERT_NE(nullptr, sprites->GetShader());
    EXPECT_STREQ("Sprites/Default", sprites->GetShader()->GetShaderName());
}

// The built graphics settings name the built-in halo and flare shaders (mode 1), which the
// built-in resources hold: the player draws lights' halos with them.
TEST(MaterialWriter, GraphicsSettingsNameTheBuiltinHaloAndFlareShaders)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({"scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    struct BuiltinResources
    {
        explicit BuiltinResources(const std::string& file) { GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, file.c_str()); }
        ~BuiltinResources() { GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, ""); }
    } builtin(data + "/kestu default resources");
    GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(files.LoadObject(data + "/globalgamemanagers", kGraphicsSettings + 1));
    ASSERT_NE(nullptr, graphics);
    const std::pair<const BuiltinShaderSettings*, const char*> expected[] = {
        {&graphics->m_LightHalo, "Hidden/Internal-Halo"}, {&graphics->m_LensFlare, "Hidden/Internal-Flare"}};
    for (const auto& [settings, name] : expected)
    {
        EXPECT_EQ(1, settings->m_Mode) << name;
        Shader* shader = settings->m_Shader;
        ASSERT_NE(nullptr, shader) << name;
        EXPECT_STREQ(name, shader->GetShaderName());
    }
}
