// Before the runtime starts and after a script's quit: a binary of its own, since the quit shuts
// the runtime down.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::vector<std::string> s_QuitConsole;
std::vector<int> s_QuitExits;

bool QuitCapture(int, const char* format, va_list arguments)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, arguments);
    s_QuitConsole.push_back(text);
    return false;
}
}

TEST(ShellQuit, RefusedBeforeTheRuntimeAndExitZeroAfterAScriptQuit)
{
    ASSERT_FALSE(IsRuntimeInitialized());
    SetConsoleHook(&QuitCapture);
    EXPECT_TRUE(KestuIsPaused());
    KestuPause(1);
    SetConsoleHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"KestuIsPaused called while kestu runtime is not inited, ignoring.\n",
                  "KestuPause called while kestu runtime is not inited, ignoring.\n"}),
        s_QuitConsole);

    RuntimeInitialize();
    GameManager::RegisterClass("Core");
    GlobalGameManager::RegisterClass("Core");
    InputManager::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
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
