#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

TEST(ActiveColorSpace, FollowsThePlayerSettings)
{
    startuptest::RegisterStartupTestClasses();
    Object* previous = GetManagerPtrFromContext(kPlayerSettings);
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace()) << "before the player settings are loaded";

    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    SetManagerPtrInContext(kPlayerSettings, settings);
    EXPECT_EQ(kGammaColorSpace, GetActiveColorSpace());
    settings->m_ActiveColorSpace = kLinearColorSpace;
    EXPECT_EQ(kLinearColorSpace, GetActiveColorSpace());

    SetManagerPtrInContext(kPlayerSettings, previous);
    DestroySingleObject(settings);
}
