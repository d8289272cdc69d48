#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "Classes/UI/SplashScreen.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"

namespace splashscreentest
{
// The bundle names the default phone launch screen (the name is read once per process), and the
// test adds the resources it needs.
class SplashScreen : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        WriteInfo("\"UISupportedInterfaceOrientations\": [\"UIInterfaceOrientationPortrait\", \"UIInterfaceOrientationLandscapeLeft\"]");
        ASSERT_STREQ("LaunchScreen-iPhone", KestuGetLaunchStoryboardName());
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setScreen(UIScreen::mainScreen());
    }
    void TearDown() override
    {
        HideActivityIndicator();
        HideSplashScreen();
        m_Window = nullptr;
    }

    void WriteInfo(const std::string& entries)
    {
        foundationtest::WriteWholeFile(m_Bundle + "/Info.json", "{\"UILaunchStoryboardName\": \"LaunchScreen-iPhone\", " + entries + "}");
    }
    // Another Info.plist: a new simulated device reads it, with a new window.
    void UseInfo(const std::string& entries)
    {
        WriteInfo(entries);
        m_Window = nullptr;
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = m_Home;
        kits::sim::GetConfig().bundlePath = m_Bundle;
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setScreen(UIScreen::mainScreen());
    }
    void WritePNG(const std::string& name)
    {
        const uint8_t pixels[4 * 4] = {};
        ASSERT_TRUE(kits::quartzcore::WriteCapturePNG(m_Bundle + "/" + name, pixels, 2, 2));
    }

    kits::Ref<UIWindow> m_Window;
};

TEST(LaunchImages, CandidatesByDeviceSizeOrientationAndScale)
{
    OrientationMask portrait;
    portrait.portrait = true;
    OrientationMask landscapes;
    landscapes.landscapeLeft = landscapes.landscapeRight = true;
    struct Case
    {
        int idiom;
        OrientationMask mask;
        CGSize size;
        NSInteger orientation;
        CGFloat scale;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, landscapes, {667, 375}, 3, 2, {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, {414, 736}, 1, 3, {"LaunchImage-800-Portrait-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {1, portrait, {768, 1024}, 1, 1, {"LaunchImage-700-Portrait~ipad", "LaunchImage"}},
        {1, landscapes, {1024, 768}, 1, 2, {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}},
        {0, portrait, {320, 568}, 1, 2, {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, {375, 667}, 1, 1, {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {0, landscapes, {812, 375}, 4, 2, {"LaunchImage-1100-Landscape-2436h", "LaunchImage-1100-Landscape-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, {414, 896}, 1, 2, {"LaunchImage@2x", "LaunchImage"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, LaunchImageCandidates(c.idiom, c.mask, c.size, c.orientation, c.scale)) << c.size.width << "x" << c.size.height;
}

TEST_F(SplashScreen, UpsideDownOnlyOnADeviceWithoutItFallsBackToPortrait)
{
    UseInfo("\"UISupportedInterfaceOrientations\": [\"UIInterfaceOrientationPortraitUpsideDown\"]");
    ASSERT_FALSE(DeviceSupportsUpsideDown()) << "the default model has no upside-down";
    testing::internal::CaptureStdout();
    ShowSplashScreen(m_Window.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("This device does not support UpsideDown orientation, so we switched to Portrait.\n"));
    SplashScreenController* controller = kits::Cast<SplashScreenController>(SplashScreenController::Instance());
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(UIInterfaceOrientationMask(2), controller->supportedInterfaceOrientations());
    EXPECT_EQ(controller, m_Window->rootViewController());
    EXPECT_TRUE(m_Window->isKeyWindow());
}

TEST_F(SplashScreen, ABundleListingNoOrientationsShowsPortraitWithoutAWord)
{
    UseInfo("\"CFBundleVersion\": \"1\"");
    testing::internal::CaptureStdout();
    ShowSplashScreen(m_Window.get());
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("UpsideDown"));
    SplashScreenController* controller = kits::Cast<SplashScreenController>(SplashScreenController::Instance());
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(UIInterfaceOrientationMask(2), controller->supportedInterfaceOrientations());
}

TEST_F(SplashScreen, LaunchStoryboardReplacesTheSplashView)
{
    ASSERT_EQ(0, mkdir((m_Bundle + "/LaunchScreen-iPhone.storyboardc").c_str(), 0755));
    ShowSplashScreen(m_Window.get());
    EXPECT_EQ(nullptr, ::SplashScreen::Instance());
    UIViewController* controller = SplashScreenController::Instance();
    ASSERT_NE(nullptr, controller);
    EXPECT_NE(nullptr, kits::Cast<KestuViewControllerStoryboard>(controller)) << "made by the creator from system version 13 on";
    EXPECT_EQ(controller, m_Window->rootViewController());

    ShowActivityIndicator(::SplashScreen::Instance(), 2);
    ASSERT_NE(nullptr, ActivityIndicator::Instance());
    EXPECT_EQ(nullptr, ActivityIndicator::Instance()->parent());
    EXPECT_TRUE(ActivityIndicator::Instance()->isAnimating());
    HideSplashScreen();
    EXPECT_EQ(nullptr, SplashScreenController::Instance());

    kits::sim::GetConfig().systemVersion = "12.4";
    ShowSplashScreen(m_Window.get());
    controller = SplashScreenController::Instance();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(nullptr, kits::Cast<KestuViewControllerStoryboard>(controller));
}

TEST_F(SplashScreen, LaunchImageFromTheBundleAndHidingReleasesEverything)
{
    WritePNG("LaunchImage@2x.png");
    ShowSplashScreen(m_Window.get());
    kits::Ref<::SplashScreen> splash(::SplashScreen::Instance());
    ASSERT_TRUE(splash);
    EXPECT_EQ(m_Window.get(), splash->superview());
    ASSERT_NE(nullptr, splash->imageView());
    ASSERT_NE(nullptr, splash->imageView()->image());
    EXPECT_EQ(m_Bundle + "/LaunchImage@2x.png", splash->imageView()->image()->path());
    EXPECT_EQ(nullptr, splash->xibView());
    splash->layoutSubviews();
    EXPECT_DOUBLE_EQ(splash->bounds().size.width, splash->imageView()->frame().size.width);
    // The splash size in pixels reaches the screen manager.
    int32_t width = 0, height = 0;
    KestuGetRenderingResolution(&width, &height);
    EXPECT_EQ(int32_t(splash->bounds().size.width * UIScreen::mainScreen()->scale()), width);

    ShowActivityIndicator(splash.get(), 0);
    ActivityIndicator* indicator = ActivityIndicator::Instance();
    ASSERT_NE(nullptr, indicator);
    EXPECT_EQ(splash.get(), indicator->superview());
    indicator->layoutSubviews();
    EXPECT_DOUBLE_EQ(splash->bounds().size.width / 2, indicator->center().x);
    HideActivityIndicator();
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());

    HideSplashScreen();
    EXPECT_EQ(nullptr, ::SplashScreen::Instance());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    EXPECT_EQ(nullptr, splash->superview());
    EXPECT_EQ(nullptr, splash->imageView());
}

TEST_F(SplashScreen, DefaultLaunchScreenNibComesBeforeLaunchImages)
{
    WritePNG("LaunchImage@2x.png");
    foundationtest::WriteWholeFile(m_Bundle + "/LaunchScreen-iPhone.nib", "nib");
    ShowSplashScreen(m_Window.get());
    ::SplashScreen* splash = ::SplashScreen::Instance();
    ASSERT_NE(nullptr, splash);
    ASSERT_NE(nullptr, splash->xibView());
    EXPECT_EQ(splash, splash->xibView()->superview());
    EXPECT_EQ(nullptr, splash->imageView());
}

TEST_F(SplashScreen, NoIndicatorWithoutAStyleAndNoSplashContentWithoutResources)
{
    ShowSplashScreen(m_Window.get());
    ASSERT_NE(nullptr, ::SplashScreen::Instance());
    EXPECT_EQ(nullptr, ::SplashScreen::Instance()->imageView());
    EXPECT_EQ(nullptr, ::SplashScreen::Instance()->xibView());
    ShowActivityIndicator(::SplashScreen::Instance(), -1);
    EXPECT_EQ(nullptr, ActivityIndicator::Instance());
    HideActivityIndicator();
}
}
