// The GI runtime manager's per-frame update where real-time GI is on: the render pipeline's
// managed feature query answers the first step, so these run in the managed host.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Lightmap settings with real-time GI on, current while the scope lives.
class RealtimeGIScope
{
public:
    RealtimeGIScope() : m_Previous(GetManagerPtrFromContext(kLightmapSettings))
    {
        m_Lightmaps = ProduceObject<LightmapSettings>();
        SetManagerPtrInContext(kLightmapSettings, m_Lightmaps);
    }
    ~RealtimeGIScope()
    {
        SetManagerPtrInContext(kLightmapSettings, m_Previous);
        DestroySingleObject(m_Lightmaps);
    }

private:
    Object* m_Previous;
    LightmapSettings* m_Lightmaps;
};

// The update reached the environment step when it replaced InvalidateEnvironment's mark.
bool ReachedTheEnvironment(const EnlightenRuntimeManager& manager)
{
    return manager.m_EnvironmentHash != Hash128(~uint64_t(0), ~uint64_t(0));
}
} // namespace

TEST(EnlightenRuntimeUpdate, ARealtimeFrameRunsOnUntilSuspendedAndLoadingLetsItGoOn)
{
    LogCollector log(LogCollector::kQuietConsole);
    RealtimeGIScope scope;
    ASSERT_TRUE(IsRealtimeGIEnabled(GetGISettings())) << "the pipeline supports real-time GI";
    ASSERT_FALSE(IsHeadless());
    EnlightenRuntimeManager manager;
    CreateKitUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    manager.SetSynchronousMode(true);

    manager.InvalidateEnvironment();
    manager.Update();
    EXPECT_TRUE(ReachedTheEnvironment(manager));

    manager.SuspendUpdates();
    manager.InvalidateEnvironment();
    manager.Update();
    EXPECT_FALSE(ReachedTheEnvironment(manager)) << "suspended by scene loading";
    manager.Update();
    EXPECT_FALSE(ReachedTheEnvironment(manager));
    EXPECT_EQ(1, manager.LoadGIData(3, "", EnlightenSceneMapping()));
    manager.Update();
    EXPECT_TRUE(ReachedTheEnvironment(manager)) << "the scene's GI data is in";
    EXPECT_TRUE(log.Messages().empty());
}

TEST(EnlightenRuntimeUpdate, TheAlbedoBudgetHoldsBackTheRestOfTheUpdate)
{
    LogCollector log(LogCollector::kQuietConsole);
    RealtimeGIScope scope;
    // No time at all: every update re-renders one entry and ends outside the budget. Entries of
    // systems the manager does not have fail at once and leave the queue.
    GetGISettings().m_UpdateBudgetMilliseconds = 0;
    struct Case
    {
        const char* name;
        bool refill;
        std::vector<int> framesThatRunOn;
    };
    const Case cases[] = {
        {"a queue that shrinks every frame holds the rest back until it is empty", false, {7, 8, 9, 10}},
        {"a queue that keeps its length lets the rest run every fifth update", true, {5, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnlightenRuntimeManager manager;
        CreateKitUpdateManager(manager);
        manager.SetSynchronousMode(true);
        for (int i = 0; i < 6; ++i)
            manager.m_AlbedoRenderQueue.push_back(Hash128(0xA1BED0, uint64_t(i)));
        std::vector<int> ranOn;
        for (int frame = 1; frame <= 10; ++frame)
        {
            if (c.refill)
                manager.m_AlbedoRenderQueue.push_back(Hash128(0xA1BED0, uint64_t(100 + frame)));
            manager.InvalidateEnvironment();
            manager.Update();
            if (ReachedTheEnvironment(manager))
                ranOn.push_back(frame);
        }
        EXPECT_EQ(c.framesThatRunOn, ranOn);
    }
    EXPECT_TRUE(log.Messages().empty());
}
