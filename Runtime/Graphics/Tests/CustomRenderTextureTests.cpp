// Custom render textures' own steps on the recording device: the packed zone arrays and draw
// records (wrapped copies, the 16-zone records, swap flags, the whole-texture zone), the second
// buffer's life, the dependency sets and the update queued by a material change.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
class CustomRenderTextureUpdate : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetUpTestModules({.modules = {"Graphics", "Misc", "Shaders"}});
        Texture::InitializeClass();
    }
    void SetUp() override
    {
        if (GetCustomRenderTextureManagerPtr() == nullptr)
            CreateCustomRenderTextureManager();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }

    CustomRenderTexture* Make(int32_t width = 16, int32_t height = 8)
    {
        CustomRenderTexture* texture = CreateCustomRenderTexture();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(0);
        m_Objects.push_back(texture);
        return texture;
    }

    // A material whose shader declares the texture "_Source" and the colour "_Color".
    Material* MakeMaterial()
    {
        passapplytest::PassRecord record;
        record.channels = 0;
        SerializedShader form = passapplytest::OnePassShader("Test/CustomTextureReader", std::string(),
            {{"_Source", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, record);
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        *shader->GetParsedForm() = form;
        shader->ParseAndBuild();
        shader->PostParse();
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        m_Objects.push_back(shader);
        return material;
    }

    static CustomRenderTextureZone Zone(float x, float y, float sx, float sy, int32_t pass = -1, bool swap = false)
    {
        CustomRenderTextureZone zone;
        zone.center = Vector4f(x, y, 0.5f, 0);
        zone.size = Vector4f(sx, sy, 1, 0);
        zone.pass = pass;
        zone.swap = swap;
        return zone;
    }

    static std::vector<std::pair<float, float>> Centers(CustomRenderTexture& texture)
    {
        std::vector<std::pair<float, float>> centers;
        for (const Vector4f& center : texture.GetState().centers)
            centers.emplace_back(center.x, center.y);
        return centers;
    }

    texturetest::TextureDeviceScope m_Scope;
    // Destroyed last first: materials before their shaders.
    std::vector<Object*> m_Objects;
};

TEST_F(CustomRenderTextureUpdate, WrappingAddsTheCopiesOfAZoneThatCrossesABorder)
{
    struct Case
    {
        const char* what;
        int32_t space;
        CustomRenderTextureZone zone;
        std::vector<std::pair<float, float>> centers;
    };
    const Case cases[] = {
        {"right border, normalised", 0, Zone(0.95f, 0.5f, 0.2f, 0.2f), {{0.95f, 0.5f}, {-0.05f, 0.5f}}},
        {"all four borders, in the listed order", 0, Zone(0.5f, 0.5f, 1, 1),
            {{0.5f, 0.5f}, {-0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 1.5f}, {-0.5f, -0.5f}, {-0.5f, 1.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}}},
        {"inside, normalised", 0, Zone(0.5f, 0.5f, 0.2f, 0.2f), {{0.5f, 0.5f}}},
        // 2 x 2 pixels at (15, 4) of 16 x 8 reach 1/16 and 1/8 of the texture: the right border only.
        {"right border, pixels", 1, Zone(15, 4, 2, 2), {{15, 4}, {-1, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CustomRenderTexture* texture = Make();
        texture->SetUpdateZoneSpace(c.space);
        texture->SetWrapUpdateZones(true);
        texture->SetUpdateZones(&c.zone, 1);
        texture->BuildUpdateZones();
        const std::vector<std::pair<float, float>> centers = Centers(*texture);
        ASSERT_EQ(c.centers.size(), centers.size());
        for (size_t i = 0; i < centers.size(); ++i)
        {
            EXPECT_NEAR(c.centers[i].first, centers[i].first, 1e-6f) << i;
            EXPECT_NEAR(c.centers[i].second, centers[i].second, 1e-6f) << i;
            EXPECT_EQ(0.0f, texture->GetState().primitiveIDs[i]) << "copies keep the zone's primitive ID";
            EXPECT_EQ(c.zone.size.x, texture->GetState().sizesAndRotations[i].x);
        }
    }
}

TEST_F(CustomRenderTextureUpdate, ZonesAreDrawnInRecordsOfAtMostSixteen)
{
    struct Batch
    {
        int32_t pass, count;
        bool swap;
    };
    struct Case
    {
        const char* what;
        int32_t shaderPass;
        std::vector<CustomRenderTextureZone> zones;
        std::vector<Batch> batches;
    };
    const std::vector<CustomRenderTextureZone> seventeen(17, Zone(0.5f, 0.5f, 0.1f, 0.1f, 1));
    const Case cases[] = {
        {"seventeen zones of one pass", 0, seventeen, {{1, 16, false}, {1, 1, false}}},
        {"a swap zone starts a record the next one joins", 0,
            {Zone(0.1f, 0.1f, 0.1f, 0.1f), Zone(0.2f, 0.2f, 0.1f, 0.1f, -1, true), Zone(0.3f, 0.3f, 0.1f, 0.1f)}, {{-1, 1, false}, {-1, 2, true}}},
        {"-1 and the default pass are one pass", 2, {Zone(0.1f, 0.1f, 0.1f, 0.1f, -1), Zone(0.2f, 0.2f, 0.1f, 0.1f, 2)}, {{-1, 2, false}}},
        {"another pass starts a record", 0, {Zone(0.1f, 0.1f, 0.1f, 0.1f, 1), Zone(0.2f, 0.2f, 0.1f, 0.1f, 3)}, {{1, 1, false}, {3, 1, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CustomRenderTexture* texture = Make();
        texture->SetShaderPass(c.shaderPass);
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        texture->BuildUpdateZones();
        const auto& batches = texture->GetState().batches;
        ASSERT_EQ(c.batches.size(), batches.size());
        for (size_t i = 0; i < batches.size(); ++i)
        {
            EXPECT_EQ(c.batches[i].pass, batches[i].pass) << i;
            EXPECT_EQ(c.batches[i].count, batches[i].count) << i;
            EXPECT_EQ(c.batches[i].swap, batches[i].swap) << i;
        }
        for (size_t i = 0; i < c.zones.size(); ++i)
            EXPECT_EQ(float(i), texture->GetState().primitiveIDs[i]);
    }
}

TEST_F(CustomRenderTextureUpdate, WithoutZonesOneZoneCoversTheTexture)
{
    for (const int32_t space : {0, 1})
    {
        CustomRenderTexture* texture = Make(16, 8);
        texture->SetUpdateZoneSpace(space);
        texture->BuildUpdateZones();
        const CustomRenderTextureState& state = texture->GetState();
        ASSERT_EQ(1u, state.centers.size());
        const Vector4f center = space == 1 ? Vector4f(8, 4, 0.5f, 0) : Vector4f(0.5f, 0.5f, 0.5f, 0);
        const Vector4f size = space == 1 ? Vector4f(16, 8, 1, 0) : Vector4f(1, 1, 1, 0);
        EXPECT_EQ(center, state.centers[0]) << space;
        EXPECT_EQ(size, state.sizesAndRotations[0]) << space;
        ASSERT_EQ(1u, state.batches.size());
        EXPECT_EQ(-1, state.batches[0].pass);
        EXPECT_EQ(0.0f, state.primitiveIDs[0]);
    }
}

TEST_F(CustomRenderTextureUpdate, TheSecondBufferFollowsTheTexturesSize)
{
    CustomRenderTexture* texture = Make(16, 8);
    texture->SetName("Ripples");
    texture->Update(0);
    EXPECT_EQ(nullptr, texture->GetDoubleBuffer());
    EXPECT_EQ(texture, texture->GetRenderTarget());

    texture->SetDoubleBuffered(true);
    texture->Update(0);
    RenderTexture* second = texture->GetDoubleBuffer();
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("Ripples_2", second->GetName());
    EXPECT_EQ(61u, second->GetHideFlags());
    EXPECT_EQ(16, second->GetWidth());
    EXPECT_EQ(0, second->GetRenderTextureDesc().depthFormat);
    EXPECT_TRUE(second->IsCreated());
    EXPECT_EQ(second, texture->GetRenderTarget());
    texture->Update(0);
    EXPECT_EQ(second, texture->GetDoubleBuffer()) << "kept while nothing changed";

    const int32_t firstID = second->GetInstanceID();
    texture->Release();
    ASSERT_TRUE(texture->SetWidth(32));
    texture->Update(0);
    ASSERT_NE(nullptr, texture->GetDoubleBuffer());
    EXPECT_EQ(32, texture->GetDoubleBuffer()->GetWidth());
    EXPECT_EQ(nullptr, InstanceIDMapFind(firstID)) << "the old buffer is destroyed";

    const int32_t secondID = texture->GetDoubleBuffer()->GetInstanceID();
    texture->SetDoubleBuffered(false);
    texture->Update(0);
    EXPECT_EQ(nullptr, texture->GetDoubleBuffer());
    EXPECT_EQ(nullptr, InstanceIDMapFind(secondID));
}

TEST_F(CustomRenderTextureUpdate, DependenciesFollowWhatTheTexturesRead)
{
    CustomRenderTexture* a = Make();
    CustomRenderTexture* b = Make();
    CustomRenderTexture* c = Make();
    dynamic_array<int32_t> all(MemLabelIdentifier::DynamicArray);

    a->SetInitializationTexture(a);
    a->RefreshMaterialsAndDependencies();
    EXPECT_TRUE(a->GetDependencies().empty()) << "no dependency on itself";

    // a reads b through its initialisation texture, b reads c through its material (found by
    // the texture ID its surfaces are made with).
    ASSERT_TRUE(c->Create());
    a->SetInitializationTexture(b);
    Material* material = MakeMaterial();
    material->SetTexture(FastPropertyName("_Source"), c);
    b->SetMaterial(material);
    a->RefreshMaterialsAndDependencies();
    b->RefreshMaterialsAndDependencies();
    EXPECT_EQ((std::vector<int32_t>{b->GetInstanceID()}), std::vector<int32_t>(a->GetDependencies().begin(), a->GetDependencies().end()));
    EXPECT_EQ((std::vector<int32_t>{c->GetInstanceID()}), std::vector<int32_t>(b->GetDependencies().begin(), b->GetDependencies().end()));
    EXPECT_EQ((std::vector<int32_t>{b->GetInstanceID()}), std::vector<int32_t>(c->GetDependents().begin(), c->GetDependents().end()));
    a->GetAllDependencies(all);
    EXPECT_EQ((std::vector<int32_t>{b->GetInstanceID(), c->GetInstanceID()}), std::vector<int32_t>(all.begin(), all.end()));

    // A cycle a -> b -> a ends.
    b->SetMaterial(nullptr);
    b->SetInitializationTexture(a);
    b->RefreshMaterialsAndDependencies();
    EXPECT_TRUE(c->GetDependents().empty()) << "b forgot c";
    a->GetAllDependencies(all);
    EXPECT_EQ((std::vector<int32_t>{b->GetInstanceID()}), std::vector<int32_t>(all.begin(), all.end()));

    // A destroyed texture leaves the sets of those it read and that read it.
    const int32_t aID = a->GetInstanceID();
    m_Objects.erase(m_Objects.begin());
    DestroySingleObject(a);
    EXPECT_TRUE(b->GetDependents().empty());
    EXPECT_TRUE(b->GetDependencies().empty()) << aID;
}

TEST_F(CustomRenderTextureUpdate, AMaterialChangeQueuesOneUpdate)
{
    CustomRenderTextureManager& manager = *GetCustomRenderTextureManagerPtr();
    CustomRenderTexture* texture = Make();
    Material* material = MakeMaterial();
    texture->SetMaterial(material);
    const FastPropertyName color("_Color");

    manager.UpdateAll(true);
    EXPECT_EQ(1, texture->GetState().updateCount) << "the first step sees a new CRC";
    EXPECT_EQ(material->ComputeCRC(), texture->GetMaterialCRC());
    manager.UpdateAll(true);
    EXPECT_EQ(1, texture->GetState().updateCount);

    material->SetColor(color, ColorRGBAf(0.5f, 0, 0, 1));
    manager.UpdateAll(true);
    EXPECT_EQ(2, texture->GetState().updateCount);

    texture->SetUpdateMode(1);
    material->SetColor(color, ColorRGBAf(0.25f, 0, 0, 1));
    manager.UpdateAll(true);
    EXPECT_EQ(2, texture->GetState().updateCount) << "a texture updated by the clock takes no requests";
    EXPECT_EQ(material->ComputeCRC(), texture->GetMaterialCRC()) << "the change is still taken in";
}
} // namespace
