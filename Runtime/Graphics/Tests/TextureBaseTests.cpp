// The texture base: setters that apply only on change, the stored form of the sampler settings
// and of the texture fields, the TextureID map, the master mip limit with its reload, the
// anisotropic filtering modes, the reference count and clean-up.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;
using texturetest::NewTestTexture;
using texturetest::TestTexture;
using texturetest::TextureCalls;
using texturetest::TextureDeviceScope;

namespace
{
class TextureBase : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        for (Texture* texture : m_Textures)
            DestroySingleObject(texture);
    }
    TestTexture* Make(const char* name)
    {
        m_Textures.push_back(NewTestTexture(name));
        return static_cast<TestTexture*>(m_Textures.back());
    }
    size_t Applies() const { return LinesOf(m_Scope.device, "SetTextureParams").size(); }

    TextureDeviceScope m_Scope;
    std::vector<Texture*> m_Textures;
};
using TextureMap = TextureBase;
using TextureLimits = TextureBase;

// The sampler settings as data of version 1 stored them: one wrap mode for all axes.
struct VersionOneSettings
{
    int32_t m_FilterMode = 0;
    int32_t m_Aniso = 3;
    float m_MipBias = 0.5f;
    int32_t m_WrapMode = 2;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_FilterMode);
        TRANSFER(m_Aniso);
        TRANSFER(m_MipBias);
        TRANSFER(m_WrapMode);
    }
};
} // namespace

TEST_F(TextureBase, SettersApplyOnlyWhatChanged)
{
    TestTexture* texture = Make("Stone");
    texture->SetWrapMode(2);
    ASSERT_EQ(1u, Applies());
    m_Scope.device.ClearLines();
    texture->SetWrapMode(2);
    texture->SetFilterMode(texture->GetFilterMode());
    texture->SetAnisoLevel(texture->GetAnisoLevel());
    texture->SetLightmapFormat(0);
    texture->SetStoredColorSpace(0);
    EXPECT_EQ(0u, Applies()) << "unchanged values apply nothing";

    // U and V hold 2 but W does not: the wrap mode changes and applies once.
    texture->GetSettings().m_WrapW = 0;
    texture->SetWrapMode(2);
    EXPECT_EQ(1u, Applies());
    EXPECT_EQ(2, texture->GetSettings().m_WrapW);
    for (auto set : {&Texture::SetFilterMode, &Texture::SetAnisoLevel, &Texture::SetLightmapFormat, &Texture::SetStoredColorSpace})
    {
        m_Scope.device.ClearLines();
        (texture->*set)(2);
        EXPECT_EQ(1u, Applies());
    }
    texture->SetStoredColorSpaceNoApply(0);
    EXPECT_EQ(0, texture->GetStoredColorSpace());
}

TEST_F(TextureBase, ApplySettingsTellsTheDeviceTheTexturesState)
{
    TestTexture* texture = Make("Leaf");
    texture->width = 6; // not a power of two: clamped where the device restricts such sizes
    texture->SetMips(3);
    texture->GetSettings().m_WrapU = 0;
    m_Scope.caps.npotSupport = 1;
    texture->SetStoredColorSpace(1);
    const std::string id = std::to_string(texture->GetTextureID());
    // Gamma space (no player settings): the texture's colour space is not handed on.
    ASSERT_EQ(1u, Applies());
    EXPECT_EQ("SetTextureParams(" + id + ", {dim 2 filter 1 wrap 1 1 1 aniso 1 bias 0x00000000 mips true colorSpace 0 usage 2})",
              LinesOf(m_Scope.device, "SetTextureParams")[0]);
}

TEST_F(TextureBase, VersionOneSettingsGiveTheirWrapModeToEveryAxis)
{
    VersionOneSettings older;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(older, tree);
    TextureSettings settings;
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(older), settings);
    EXPECT_EQ(0, settings.m_FilterMode);
    EXPECT_EQ(3, settings.m_Aniso);
    EXPECT_EQ(0.5f, settings.m_MipBias);
    EXPECT_EQ(2, settings.m_WrapU);
    EXPECT_EQ(2, settings.m_WrapV);
    EXPECT_EQ(2, settings.m_WrapW);
}

// Version 2 laid out by hand: filter, aniso, bias, U, V, W.
TEST_F(TextureBase, VersionTwoSettingsReadTheirSixFields)
{
    startuptest::Bytes bytes;
    bytes.Int(2).Int(4).Float(-1.0f).Int(1).Int(3).Int(2);
    TextureSettings settings;
    startuptest::ReadLayout(bytes.data, settings);
    EXPECT_EQ(2, settings.m_FilterMode);
    EXPECT_EQ(4, settings.m_Aniso);
    EXPECT_EQ(-1.0f, settings.m_MipBias);
    EXPECT_EQ(1, settings.m_WrapU);
    EXPECT_EQ(3, settings.m_WrapV);
    EXPECT_EQ(2, settings.m_WrapW);
}

TEST_F(TextureBase, TheStoredFormFollowsTheNameWithTheFallbackFields)
{
    TestTexture* texture = Make("Sky");
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(*texture, tree);
    const TypeTreeIterator name = tree.Root().Children();
    EXPECT_STREQ("m_Name", name.Name());
    EXPECT_STREQ("m_ForcedFallbackFormat", name.Next().Name());
    EXPECT_STREQ("int", name.Next().Type());
    EXPECT_STREQ("m_DownscaleFallback", name.Next().Next().Name());
    EXPECT_STREQ("bool", name.Next().Next().Type());
    EXPECT_TRUE(name.Next().Next().Next().IsNull());
    // Name "Sky", fallback format 4 (RGBA32), the flag, aligned to 4.
    const std::vector<uint8_t> bytes = startuptest::WriteLayout(*texture);
    startuptest::Bytes expected;
    expected.String("Sky").Int(4).Byte(0).Byte(0).Byte(0).Byte(0);
    EXPECT_EQ(expected.data, bytes);
}

TEST_F(TextureBase, CleanupFreesTheIDAndClearsItFromTheGlobalProperties)
{
    CreateGlobalShaderPassContext();
    ShaderPropertySheet* global = GetGlobalShaderPropertySheet();
    TestTexture* texture = NewTestTexture("Moss");
    const TextureID id = texture->GetTextureID();
    ASSERT_NE(0u, id);
    const FastPropertyName mainTex("_MainTex");
    const FastPropertyName detail("_Detail");
    global->SetTextureWithID(mainTex, id, kTexDim2D);
    global->SetTextureWithID(detail, id + 1000, kTexDim2D);
    Texture::InsertTextureIDIntoMap(id, texture);
    m_Scope.device.ClearLines();
    DestroySingleObject(texture);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    EXPECT_EQ(0u, global->FindTextureID(mainTex));
    EXPECT_EQ(id + 1000, global->FindTextureID(detail)) << "other textures' slots stay";
    EXPECT_EQ(std::vector<std::string>{"FreeTextureID(" + std::to_string(id) + ")"}, LinesOf(m_Scope.device, "FreeTextureID"));
    DestroyGlobalShaderPassContext();
}

TEST_F(TextureBase, ANewNameLabelsTheDeviceTexture)
{
    TestTexture* texture = Make("Bark");
    const std::string id = std::to_string(texture->GetTextureID());
    m_Scope.device.ClearLines();
    texture->SetName("Bark");
    texture->SetName("Moss");
    EXPECT_EQ(std::vector<std::string>{"SetTextureName(" + id + ", \"Moss\")"}, LinesOf(m_Scope.device, "SetTextureName"));
    EXPECT_STREQ("Moss", texture->GetName());
}

TEST_F(TextureBase, ReferencesDestroyTheTextureWhenTheLastGoes)
{
    TestTexture* held = NewTestTexture("Lightmap");
    const int32_t id = held->GetInstanceID();
    RetainTextureReference(held);
    RetainTextureReference(held);
    ReleaseTextureReference(held);
    EXPECT_EQ(1, held->GetReferenceCount());
    EXPECT_EQ(held, InstanceIDMapFind(id));
    ReleaseTextureReference(held);
    EXPECT_EQ(nullptr, InstanceIDMapFind(id));
}

TEST_F(TextureBase, StreamDataWithoutAnUploadIsAnError)
{
    TestTexture* texture = Make("Far");
    EXPECT_FALSE(texture->UploadFromStreamData()) << "no stream file";
    EXPECT_EQ(nullptr, Texture::FindTextureByID(texture->GetTextureID()));
    texture->SetStreamPath("archive:/far.resS");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->UploadFromStreamData());
    EXPECT_EQ(std::vector<std::string>{"No texture data available. Please mark the texture readable or don't instantiate it."}, log.Messages());
    EXPECT_EQ(std::vector<int32_t>{texture->GetInstanceID()}, log.InstanceIDs());
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
}

TEST_F(TextureBase, ReloadFromDiskKeepsTheSettingsOfNow)
{
    TestTexture* texture = Make("Run");
    int dummy = 0;
    EXPECT_FALSE(texture->ReloadFromDisk(reinterpret_cast<const SharedTextureData*>(&dummy), false)) << "CPU data";
    EXPECT_FALSE(texture->ReloadFromDisk(nullptr, true)) << "readable";
    texture->GetSettings().m_FilterMode = 0;
    m_Scope.device.ClearLines();
    EXPECT_TRUE(texture->ReloadFromDisk(nullptr, false));
    EXPECT_EQ(0, texture->GetFilterMode());
    EXPECT_EQ(1u, Applies());
    EXPECT_FALSE(texture->HasPersistentData()) << "made at run time";
}

TEST_F(TextureMap, FindsTheFirstTextureOfAnID)
{
    TestTexture* first = Make("First");
    TestTexture* second = Make("Second");
    EXPECT_EQ(nullptr, Texture::FindTextureByID(0));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(0xFFFFFFF0u)) << "never registered";
    Texture::InsertTextureIDIntoMap(0xFFFFFFF0u, first);
    Texture::InsertTextureIDIntoMap(0xFFFFFFF0u, second);
    Texture::InsertTextureIDIntoMap(12345, second);
    EXPECT_EQ(first, Texture::FindTextureByID(0xFFFFFFF0u)) << "an insert never replaces";
    EXPECT_EQ(second, Texture::FindTextureByID(12345));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(12346));
    Texture::EraseTextureIDFromMap(0xFFFFFFF0u);
    Texture::EraseTextureIDFromMap(12345);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(0xFFFFFFF0u));
}

TEST_F(TextureLimits, AnUnchangedMasterLimitReloadsNothing)
{
    Make("Grass")->SetMips(4);
    m_Scope.device.ClearLines();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(TextureCalls().empty());
    EXPECT_TRUE(m_Scope.device.GetLines().empty());
}

TEST_F(TextureLimits, AChangedMasterLimitReloadsTexturesWithMipsAfterAFence)
{
    TestTexture* a = Make("A");
    TestTexture* flat = Make("Flat");
    TestTexture* b = Make("B");
    TestTexture* fixed = Make("Fixed");
    a->SetMips(3);
    b->SetMips(2);
    fixed->SetMips(5);
    fixed->reloadable = false;
    flat->SetMips(1);
    m_Scope.device.ClearLines();
    Texture::SetMasterTextureLimit(2, false);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_TRUE(TextureCalls().empty()) << "no reload asked for";
    Texture::SetMasterTextureLimit(1, true);
    // Instance-ID order: the newest run-time object first.
    const std::vector<std::string> expected = {"unload B", "unload A", "upload B", "upload A"};
    EXPECT_EQ(expected, TextureCalls());
    const std::vector<std::string> calls = m_Scope.device.GetCallNames();
    const std::vector<std::string> fence = {"InsertCPUFence", "WaitOnCPUFence"};
    EXPECT_EQ(fence, calls);
}

TEST_F(TextureLimits, AnisotropicModesSetTheLimitsAndReapplyEveryTexture)
{
    Make("One");
    Make("Two");
    struct Row
    {
        int32_t mode, minimum, maximum;
    };
    for (const Row& row : {Row{2, 9, 16}, Row{0, 1, 1}, Row{1, 1, 16}})
    {
        m_Scope.device.ClearLines();
        SetAnisotropicFilteringMode(row.mode, false);
        int32_t minimum = 0, maximum = 0;
        TextureSettings::GetAnisoLimits(minimum, maximum);
        EXPECT_EQ(row.minimum, minimum) << row.mode;
        EXPECT_EQ(row.maximum, maximum) << row.mode;
        EXPECT_EQ(2u, Applies()) << row.mode;
    }
    m_Scope.device.ClearLines();
    SetAnisotropicFilteringMode(1, false);
    EXPECT_EQ(0u, Applies()) << "unchanged and not forced";
    SetAnisotropicFilteringMode(1, true);
    EXPECT_EQ(2u, Applies());
}

TEST_F(TextureLimits, AnAppliedQualityLevelSetsTheMasterLimitAndTheAnisotropicMode)
{
    Make("Field")->SetMips(3);
    QualitySettings& quality = GetQualitySettings();
    QualitySetting& level = quality.GetCurrent();
    const QualitySetting saved = level;
    level.textureQuality = 1;
    level.anisotropicTextures = Texture::kAnisoForceEnable;
    quality.ApplySettings();
    level = saved;
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
    EXPECT_EQ(int32_t(Texture::kAnisoForceEnable), GetAnisotropicFilteringMode());
    const std::vector<std::string> expected = {"unload Field", "upload Field"};
    EXPECT_EQ(expected, TextureCalls());
}

TEST_F(TextureLimits, ReloadingAllTexturesUnloadsAndUploadsEachInTurn)
{
    Make("P")->SetMips(1);
    Make("Q")->SetMips(1);
    ReloadAllTextures(true, true, true);
    const std::vector<std::string> expected = {"unload Q force", "upload Q", "unload P force", "upload P"};
    EXPECT_EQ(expected, TextureCalls());
    // The graphics layer's reload after a lost context reaches them.
    TextureCalls().clear();
    ReloadGraphicsResources(kReloadTextures);
    const std::vector<std::string> reloaded = {"unload Q", "upload Q", "unload P", "upload P"};
    EXPECT_EQ(reloaded, TextureCalls());
}
