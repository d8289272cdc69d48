#include <gtest/gtest.h>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

using namespace startuptest;

namespace
{
class SplashBlock : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStartupTestClasses();
        settings = ProduceObject<PlayerSettings>();
        ASSERT_NE(nullptr, settings);
        settings->Reset();
    }
    void TearDown() override { DestroySingleObject(settings); }

    SplashScreenSettings& Block() { return settings->GetSplashScreenSettings(); }

    PlayerSettings* settings = nullptr;
};
}

TEST_F(SplashBlock, ResetGivesTheDefaults)
{
    const SplashScreenSettings& block = Block();
    EXPECT_EQ(settings, block.m_Owner);
    EXPECT_TRUE(settings->GetShowSplashScreen());
    EXPECT_TRUE(block.m_ShowKestuSplashLogo);
    EXPECT_EQ(1, block.m_SplashScreenLogoStyle);
    EXPECT_EQ(1, block.m_SplashScreenAnimation);
    EXPECT_EQ(0, block.m_SplashScreenDrawMode);
    EXPECT_EQ(1.0f, block.m_SplashScreenBackgroundAnimationZoom);
    EXPECT_EQ(1.0f, block.m_SplashScreenLogoAnimationZoom);
    EXPECT_EQ(1.0f, settings->GetSplashScreenBackgroundLandscapeAspect());
    EXPECT_EQ(1.0f, settings->GetSplashScreenBackgroundPortraitAspect());
    EXPECT_EQ(1.0f, settings->GetSplashScreenOverlayOpacity());
    EXPECT_TRUE(settings->GetSplashScreenBackgroundLandscapeUvs() == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(settings->GetSplashScreenBackgroundPortraitUvs() == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(0.1372549f, block.m_SplashScreenBackgroundColor.r);
    EXPECT_FLOAT_EQ(0.1215686f, block.m_SplashScreenBackgroundColor.g);
    EXPECT_FLOAT_EQ(0.1254902f, block.m_SplashScreenBackgroundColor.b);
    EXPECT_EQ(1.0f, block.m_SplashScreenBackgroundColor.a);
    EXPECT_EQ(0, settings->GetSplashScreenBackgroundLandscape());
    EXPECT_EQ(0, settings->GetSplashScreenBackgroundPortrait());
    EXPECT_EQ(0, block.m_VirtualRealitySplashScreen.GetInstanceID());
    EXPECT_EQ(MemLabelIdentifier::DynamicArray, block.m_SplashScreenLogos.get_label());
}

TEST_F(SplashBlock, OverlayOpacityIsRaisedToZeroOnly)
{
    const struct
    {
        float stored;
        float read;
    } rows[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.5f}};
    for (const auto& row : rows)
    {
        Block().m_SplashScreenOverlayOpacity = row.stored;
        EXPECT_EQ(row.read, settings->GetSplashScreenOverlayOpacity()) << row.stored;
    }
}

TEST_F(SplashBlock, ResetEmptiesTheLogosAndTextures)
{
    SplashScreenSettings& block = Block();
    block.m_SplashScreenLogos.push_back(SplashScreenLogo{PPtr<Sprite>(42), 2.0f});
    block.m_SplashScreenBackgroundLandscape.SetInstanceID(44);
    block.m_SplashScreenBackgroundPortrait.SetInstanceID(46);
    block.m_VirtualRealitySplashScreen.SetInstanceID(48);
    block.m_ShowKestuSplashScreen = false;
    block.m_SplashScreenBackgroundLandscapeUvs = Rectf(0.5f, 0.5f, 0.25f, 0.25f);
    EXPECT_EQ(44, settings->GetSplashScreenBackgroundLandscape());
    EXPECT_EQ(0.5f, settings->GetSplashScreenBackgroundLandscapeUvs().x);

    settings->Reset();
    EXPECT_TRUE(block.m_SplashScreenLogos.empty());
    EXPECT_EQ(0u, block.m_SplashScreenLogos.capacity());
    EXPECT_EQ(0, settings->GetSplashScreenBackgroundLandscape());
    EXPECT_EQ(0, settings->GetSplashScreenBackgroundPortrait());
    EXPECT_EQ(0, block.m_VirtualRealitySplashScreen.GetInstanceID());
    EXPECT_TRUE(settings->GetShowSplashScreen());
    EXPECT_EQ(0.0f, settings->GetSplashScreenBackgroundLandscapeUvs().x);
}

TEST_F(SplashBlock, SerializedOrderAndRoundTrip)
{
    SplashScreenSettings& block = Block();
    block.m_SplashScreenOverlayOpacity = 0.75f;
    block.m_SplashScreenAnimation = 2;
    block.m_SplashScreenLogos.push_back(SplashScreenLogo{PPtr<Sprite>(0), 2.5f});

    // Colour, two bools and an align, opacity, animation, logo style, draw mode, four zooms and
    // aspects, two rectangles, the logo list (aligned), three texture references.
    Bytes expected;
    expected.Float(35.0f / 255.0f).Float(31.0f / 255.0f).Float(32.0f / 255.0f).Float(1.0f);
    expected.Byte(1).Byte(1).Align();
    expected.Float(0.75f).Int(2).Int(1).Int(0);
    expected.Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f);
    for (int i = 0; i < 2; ++i)
        expected.Float(0.0f).Float(0.0f).Float(1.0f).Float(1.0f);
    expected.Int(1).Int(0).Int64(0).Float(2.5f).Align();
    for (int i = 0; i < 3; ++i)
        expected.Int(0).Int64(0);
    EXPECT_EQ(expected.data, WriteLayout(block));

    SplashScreenSettings read(settings);
    ASSERT_TRUE(ReadLayout(expected.data, read));
    EXPECT_EQ(0.75f, read.m_SplashScreenOverlayOpacity);
    EXPECT_EQ(2, read.m_SplashScreenAnimation);
    EXPECT_EQ(1, read.m_SplashScreenLogoStyle);
    ASSERT_EQ(1u, read.m_SplashScreenLogos.size());
    EXPECT_EQ(2.5f, read.m_SplashScreenLogos[0].duration);
    EXPECT_EQ(expected.data, WriteLayout(read));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(block, tree);
    const TypeTreeIterator first = tree.Root().Children();
    EXPECT_STREQ("m_SplashScreenBackgroundColor", first.Name());
    EXPECT_STREQ("ColorRGBA", first.Type());
    const TypeTreeIterator last = first.Last();
    EXPECT_STREQ("m_VirtualRealitySplashScreen", last.Name());
    EXPECT_STREQ("PPtr<Texture2D>", last.Type());
    TypeTreeIterator logos = first;
    while (std::string(logos.Name()) != "m_SplashScreenLogos")
        logos = logos.Next();
    EXPECT_STREQ("vector", logos.Type());
    EXPECT_STREQ("SplashScreenLogo", logos.Children().Children().Next().Type());
    EXPECT_NE(0u, logos.GetNode().m_MetaFlag & kTypeTreeMetaAlign);
}
