// The start-up splash screen on a recording device under a clock the test sets: how long its
// phases last, pausing, which background picture a screen takes and how it is cropped, and the
// clear colour of a linear project.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/2D/SplashScreen.h"
#include "Runtime/Graphics/Texture2D.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
double s_Now = 0.0;

// Keeps the colour of every clear.
class ClearRecorder : public GfxDeviceRecorder
{
public:
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil) override
    {
        clears.push_back({color[0], color[1], color[2], color[3]});
        GfxDeviceRecorder::Clear(flags, color, depth, stencil);
    }
    std::vector<std::vector<float>> clears;
};

class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules({.modules = {"Graphics", "Misc", "Input"}});
        m_Device.SetRecording(false);
        SetGfxDevice(&m_Device);
        SplashScreen::Reset();
        s_Now = 0.0;
        SplashScreen::SetClockForTesting([] { return s_Now; });
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        Splash().m_ShowKestuSplashScreen = true;
        Splash().m_ShowKestuSplashLogo = false;
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
        SetScreenSize(200, 100);
    }

    void TearDown() override
    {
        SplashScreen::Reset();
        SplashScreen::SetClockForTesting(nullptr);
        SetManagerPtrInContext(kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        SetGfxDevice(nullptr);
        SetScreenSize(0, 0);
    }

    SplashScreenSettings& Splash() { return m_Settings->GetSplashScreenSettings(); }

    // Logo entries without sprites; without the engine logo the first is passed over.
    void AddLogo(float duration)
    {
        SplashScreenLogo logo;
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }

    // The splash's frames at these times; the state after each.
    std::vector<int32_t> StatesAt(std::initializer_list<double> times)
    {
        std::vector<int32_t> states;
        for (double t : times)
        {
            s_Now = t;
            SplashScreen::DrawOverlay();
            states.push_back(SplashScreen::GetState().state);
        }
        return states;
    }

    Texture2D* MakeTexture()
    {
        Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        m_Made.push_back(texture);
        return texture;
    }

    ClearRecorder m_Device;
    PlayerSettings* m_Settings = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(SplashScreenTest, ALogoOfHalfASecondStaysTwoSecondsThenTheFadeTakesHalfASecond)
{
    AddLogo(0.5f);
    AddLogo(0.5f);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 2, 2, 3}), StatesAt({0.0, 0.0, 1.99, 2.0, 2.49, 2.5}));
    EXPECT_TRUE(SplashScreen::IsFinished());
}

std::vector<int32_t> s_Announced;

TEST_F(SplashScreenTest, EveryStateChangeIsAnnouncedWithTheNewState)
{
    AddLogo(0.5f);
    AddLogo(0.5f);
    s_Announced.clear();
    CallbackArray<int32_t>& announce = GlobalCallbacks::Get().splashScreenStateChanged;
    const auto hear = [](int32_t state) { s_Announced.push_back(state); };
    announce.Register(hear);
    StatesAt({0.0, 1.0, 2.0, 3.0, 4.0, 4.5, 5.0});
    announce.Unregister(hear);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), s_Announced) << "one announcement a change, none for a logo change";
}

TEST_F(SplashScreenTest, PausingDuringTheFadeKeepsItsRemainingTime)
{
    EXPECT_EQ((std::vector<int32_t>{1, 2, 2}), StatesAt({0.0, 1.0, 1.2}));
    SplashScreen::SetPaused(true);
    EXPECT_EQ((std::vector<int32_t>{2}), StatesAt({4.0}));
    s_Now = 4.2;
    SplashScreen::SetPaused(false);
    // 0.2 s of the fade had passed: 0.3 s remain from 4.2.
    EXPECT_EQ((std::vector<int32_t>{2, 3}), StatesAt({4.49, 4.5}));
}

TEST_F(SplashScreenTest, APortraitPictureIsUsedOnlyOnAPortraitScreen)
{
    Texture2D* landscape = MakeTexture();
    Texture2D* portrait = MakeTexture();
    Splash().m_SplashScreenBackgroundLandscape = landscape;
    Splash().m_SplashScreenBackgroundPortrait = portrait;
    StatesAt({0.0});
    EXPECT_EQ(landscape, SplashScreen::GetState().backgroundTexture);
    SetScreenSize(100, 200);
    StatesAt({0.1});
    EXPECT_EQ(portrait, SplashScreen::GetState().backgroundTexture);
    Splash().m_SplashScreenBackgroundLandscape = nullptr;
    StatesAt({0.2});
    EXPECT_EQ(nullptr, SplashScreen::GetState().backgroundTexture) << "no landscape picture, no picture";
}

TEST(SplashScreenCrop, ThePictureKeepsItsCentreAndFillsTheScreen)
{
    struct Case
    {
        float aspect, width, height;
        Rectf uvs, cropped;
    } cases[] = {
        // A 1.5 picture on a 2.0 screen shows 0.75 of its height.
        {1.5f, 200, 100, Rectf(0, 0, 1, 1), Rectf(0, 0.125f, 1, 0.75f)},
        // A 2.0 picture on a 1.0 screen shows half its width.
        {2.0f, 100, 100, Rectf(0.2f, 0.2f, 0.4f, 0.4f), Rectf(0.3f, 0.2f, 0.2f, 0.4f)},
    };
    for (const Case& c : cases)
    {
        const Rectf r = SplashScreen::CropBackgroundUVs(c.uvs, c.aspect, c.width, c.height);
        EXPECT_NEAR(c.cropped.x, r.x, 1e-6f);
        EXPECT_NEAR(c.cropped.y, r.y, 1e-6f);
        EXPECT_NEAR(c.cropped.width, r.width, 1e-6f);
        EXPECT_NEAR(c.cropped.height, r.height, 1e-6f);
    }
}

TEST_F(SplashScreenTest, ALinearProjectClearsToTheLinearBackground)
{
    m_Settings->m_ActiveColorSpace = kLinearColorSpace;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    StatesAt({0.0});
    ASSERT_EQ(1u, m_Device.clears.size());
    const double expected = std::pow((0.5 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(0.21404, expected, 1e-5);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected, m_Device.clears[0][size_t(c)], 1e-6);
    EXPECT_EQ(1.0f, m_Device.clears[0][3]);
}

TEST_F(SplashScreenTest, WithoutTheSettingsFlagNothingRuns)
{
    Splash().m_ShowKestuSplashScreen = false;
    EXPECT_FALSE(SplashScreen::IsEnabled());
    EXPECT_TRUE(SplashScreen::IsFinished());
    SplashScreen::DrawOverlay();
    EXPECT_EQ(SplashScreenState::kNotStarted, SplashScreen::GetState().state);
    EXPECT_TRUE(m_Device.clears.empty());
}
} // namespace
