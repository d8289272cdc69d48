// The display colour gamut: the first of the player settings' gamuts the display supports,
// answered once per frame.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorGamut.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
int s_ScreenQueries = 0;
bool s_ScreenIsP3 = false;

bool CountedScreenQuery()
{
    ++s_ScreenQueries;
    return s_ScreenIsP3;
}

class GraphicsEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules({.modules = {"Graphics", "Misc", "Input"}});
        m_PreviousSettings = GetManagerPtrFromContext(kPlayerSettings);
        m_PreviousTime = GetManagerPtrFromContext(kTimeManager);
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->m_ColorGamuts.clear(); // the reset's list is (0)
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
        m_Time = ProduceObject<TimeManager>();
        m_Time->Reset();
        SetManagerPtrInContext(kTimeManager, m_Time);
        m_WideColor = GetGraphicsCaps().supportsWideColor;
        ResetActiveColorGamut();
        SetMainScreenGamutQuery(&CountedScreenQuery);
        s_ScreenQueries = 0;
    }
    void TearDown() override
    {
        SetMainScreenGamutQuery(nullptr);
        ResetActiveColorGamut();
        GetGraphicsCaps().supportsWideColor = m_WideColor;
        SetManagerPtrInContext(kPlayerSettings, m_PreviousSettings);
        SetManagerPtrInContext(kTimeManager, m_PreviousTime);
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Time);
    }

    Object* m_PreviousSettings = nullptr;
    Object* m_PreviousTime = nullptr;
    PlayerSettings* m_Settings = nullptr;
    TimeManager* m_Time = nullptr;
    bool m_WideColor = false;
};

TEST_F(GraphicsEntries, TheFirstSupportedGamutOfTheListIsActive)
{
    struct Case
    {
        bool wideColor;
        bool screenP3;
        ColorGamut expected;
    };
    m_Settings->m_ColorGamuts.push_back(3);
    m_Settings->m_ColorGamuts.push_back(0);
    for (const Case& c : {Case{false, true, kColorGamutSRGB}, Case{true, false, kColorGamutSRGB}, Case{true, true, kColorGamutDisplayP3}})
    {
        GetGraphicsCaps().supportsWideColor = c.wideColor;
        s_ScreenIsP3 = c.screenP3;
        m_Time->Update();
        EXPECT_EQ(c.expected, GetActiveColorGamut()) << c.wideColor << c.screenP3;
    }
    EXPECT_EQ(kColorGamutDisplayP3, GetPreferredColorGamut());
}

TEST_F(GraphicsEntries, TheAnswerIsReusedUntilTheFrameCountChanges)
{
    m_Settings->m_ColorGamuts.push_back(3);
    GetGraphicsCaps().supportsWideColor = true;
    s_ScreenIsP3 = true;
    EXPECT_EQ(kColorGamutDisplayP3, GetActiveColorGamut());
    s_ScreenIsP3 = false;
    EXPECT_EQ(kColorGamutDisplayP3, GetActiveColorGamut()) << "same frame";
    EXPECT_EQ(1, s_ScreenQueries);
    m_Time->Update();
    EXPECT_EQ(kColorGamutSRGB, GetActiveColorGamut());
    EXPECT_EQ(2, s_ScreenQueries);
}

TEST_F(GraphicsEntries, NoSettingsOrAnEmptyListGiveSRGB)
{
    GetGraphicsCaps().supportsWideColor = true;
    s_ScreenIsP3 = true;
    EXPECT_EQ(kColorGamutSRGB, GetActiveColorGamut());
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    m_Time->Update();
    EXPECT_EQ(kColorGamutSRGB, GetActiveColorGamut());
}
} // namespace
