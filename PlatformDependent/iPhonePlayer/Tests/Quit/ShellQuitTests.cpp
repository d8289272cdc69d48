// Before the runtime starts and after a script's quit: a binary of its own, since the quit shuts
// the runtime down.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
std::vector<int> s_QuitExits;
const TestModules kShellQuitModules = {.modules = {"Input"}};
}

TEST(ShellQuit, RefusedBeforeTheRuntimeAndExitZeroAfterAScriptQuit)
{
    // The quit shuts the runtime down for good: a repeated run has nothing left to show.
    static int s_ShellQuitRuns = 0;
    if (s_ShellQuitRuns++ != 0)
        GTEST_SKIP() << "the runtime starts and quits once per process";
    ASSERT_FALSE(IsRuntimeInitialized());
    {
        platformtest::ConsoleCapture console;
        EXPECT_TRUE(KestuIsPaused());
        KestuPause(1);
        EXPECT_EQ((std::vector<std::string>{"KestuIsPaused called while kestu runtime is not inited, ignoring.\n",
                      "KestuPause called while kestu runtime is not inited, ignoring.\n"}),
            console.Lines());
    }

    RuntimeInitialize();
    SetUpTestModules(kShellQuitModules);
    ManagerTable::InitializeClasses();
    GetTypeRegistry().CallInitializeClassCallbacks();
    InputManager* input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    GetFirstSceneLoadState().loaded = true;
    SetProcessExitHook([](int code) { s_QuitExits.push_back(code); });

    KestuRunFrame();
    EXPECT_TRUE(s_QuitExits.empty()) << "no quit asked for";
    input->QuitApplication(0);
    KestuRunFrame();
    EXPECT_EQ(std::vector<int>{0}, s_QuitExits);
    EXPECT_FALSE(IsRuntimeInitialized()) << "the engine shut down before the exit";
    SetProcessExitHook(nullptr);
}
