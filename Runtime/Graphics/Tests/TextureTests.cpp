#include <gtest/gtest.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class CreateTexture2DFromCode : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
};
}

TEST_F(CreateTexture2DFromCode, TexturesGetRunTimeIDsTwoApartAndAreRegistered)
{
    Texture2D* first = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    Texture2D* second = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_LT(first->GetInstanceID(), 0);
    EXPECT_EQ(first->GetInstanceID() - 2, second->GetInstanceID());
    EXPECT_EQ(first, InstanceIDMapFind(first->GetInstanceID()));
    EXPECT_TRUE(second->Is<Texture2D>());
    EXPECT_TRUE(second->Is<Texture>());
    EXPECT_EQ(MemLabelIdentifier::Texture, second->GetMemoryLabel());
    EXPECT_FALSE(second->IsPersistent());
    EXPECT_STREQ("", second->GetName());
    EXPECT_TRUE(second->SkipsDependencyTracking());
    const int32_t firstID = first->GetInstanceID();
    DestroySingleObject(first);
    DestroySingleObject(second);
    EXPECT_EQ(nullptr, InstanceIDMapFind(firstID));
}

TEST_F(CreateTexture2DFromCode, TheClassesCarryTheirClassIDs)
{
    EXPECT_EQ(27, TypeOf<Texture>()->classID);
    EXPECT_TRUE(TypeOf<Texture>()->isAbstract);
    EXPECT_EQ(28, TypeOf<Texture2D>()->classID);
    EXPECT_STREQ("Texture2D", TypeOf<Texture2D>()->className);
    EXPECT_TRUE(TypeOf<Texture2D>()->IsDerivedFrom<NamedObject>());
}

TEST_F(CreateTexture2DFromCode, InitTextureTakesSizeFormatAndMips)
{
    Texture2D* texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    EXPECT_EQ(-1, texture->GetTextureFormat());
    EXPECT_EQ(kTexDimNone, texture->GetDimension());
    ASSERT_TRUE(texture->InitTexture(256, 64, kTexFormatRGBA32, Texture2D::kMipmapsRequested, 1, -1));
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(64, texture->GetDataHeight());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    EXPECT_EQ(9, texture->GetMipmapCount());
    EXPECT_EQ(1.0f / 256.0f, texture->GetTexelSize().x);
    EXPECT_EQ(1.0f / 64.0f, texture->GetTexelSize().y);
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatDXT5, 0, 1, 20));
    EXPECT_EQ(1, texture->GetMipmapCount()) << "more than the 9 levels of the chain";
    EXPECT_TRUE(texture->InitTexture(16384, 16384, kTexFormatAlpha8, 0, 1, -1));

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->InitTexture(16385, 4, kTexFormatRGBA32, 0, 1, -1));
    EXPECT_FALSE(texture->InitTexture(0, 4, kTexFormatRGBA32, 0, 1, -1));
    for (TextureFormat invalid : {0, 37, 60, 61, 66, -5})
        EXPECT_FALSE(texture->InitTexture(4, 4, invalid, 0, 1, -1)) << invalid;
    const std::vector<std::string> expected = {"Texture has out of range width / height", "Texture has out of range width / height",
        "Invalid texture format (0) for Texture2D", "Invalid texture format (37) for Texture2D", "Invalid texture format (60) for Texture2D",
        "Invalid texture format (61) for Texture2D", "Invalid texture format (66) for Texture2D", "Invalid texture format (-5) for Texture2D"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(16384, texture->GetDataWidth()) << "a refusal leaves the texture as it was";
    DestroySingleObject(texture);
}
