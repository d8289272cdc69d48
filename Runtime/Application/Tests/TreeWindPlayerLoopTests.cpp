// The trees' wind in the player: "PreUpdate/WindUpdate" asks the wind zones once per frame of the
// player loop, and the manager lives from start-up to shutdown.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GI/TreeWind.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class TreeWindPlayerLoop : public filetest::FreshFileSystemTest
{
};

TEST_F(TreeWindPlayerLoop, WindUpdateRunsEveryFrame)
{
    const std::string description = m_Temp / "wind.json";
    filetest::WriteWholeFile(description, R"({"scenes": [{"name": "Still", "objects": [{"name": "Tree"}]}]})");
    ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
    settings.descriptionFiles = {description};
    ASSERT_TRUE(BuildPlayerContent(settings));

    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
    playertest::UseBuiltinResourcesOf(m_Temp.Path());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(nullptr, LoadFirstScene(false));
    TreeWindManager* manager = GetTreeWindManager();
    ASSERT_NE(nullptr, manager);
    const uint64_t before = manager->GetGlobalWindQueryCount();
    for (int frame = 0; frame < 10; ++frame)
        PlayerLoop();
    EXPECT_EQ(before + 10, manager->GetGlobalWindQueryCount()) << "time " << GetTimeManager().GetCurTime();
}
} // namespace
