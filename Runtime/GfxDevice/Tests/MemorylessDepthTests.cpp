#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FramebufferDepthMemoryless.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const TestModules kMemorylessTestModules = {.modules = {"Misc"}};

class MemorylessDepth : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kMemorylessTestModules);
        m_Previous = GetManagerPtrFromContext(kPlayerSettings);
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
        SetFramebufferDepthMemorylessFlag(1);
    }

    Object* m_Previous = nullptr;
    PlayerSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(MemorylessDepth, ModesAndTheAutomaticFlag)
{
    ASSERT_EQ(1, GetFramebufferDepthMemorylessFlag()->load()) << "set from start-up";
    const struct
    {
        int32_t mode;
        uint8_t flag;
        bool memoryless;
        bool always;
    } rows[] = {
        {0, 1, false, false}, {0, 0, false, false}, // never, whatever the flag
        {1, 0, true, true}, {1, 1, true, true},     // always
        {2, 1, true, false}, {2, 0, false, false},  // automatic: the flag decides
        {7, 1, false, false},
    };
    for (const auto& row : rows)
    {
        m_Settings->framebufferDepthMemorylessMode = row.mode;
        SetFramebufferDepthMemorylessFlag(row.flag);
        EXPECT_EQ(row.memoryless, IsFramebufferDepthMemoryless(GetFramebufferDepthMemorylessFlag())) << row.mode << " " << int(row.flag);
        EXPECT_EQ(row.always, IsFramebufferDepthAlwaysMemoryless()) << row.mode;
    }
    m_Settings->framebufferDepthMemorylessMode = 2;
    EXPECT_FALSE(IsFramebufferDepthMemoryless(nullptr));
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    EXPECT_FALSE(IsFramebufferDepthAlwaysMemoryless()) << "no player settings";
}

TEST_F(MemorylessDepth, AnUnloadedSceneSetsTheFlagAgain)
{
    // Two loaded scenes, so that one may be unloaded; the other stays for the binary's later tests.
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptyScene();
    Scene* scene = scenes.CreateEmptyScene();
    SetFramebufferDepthMemorylessFlag(0);
    ASSERT_TRUE(scenes.UnloadScene(scene, 1));
    EXPECT_EQ(1, GetFramebufferDepthMemorylessFlag()->load());
}
