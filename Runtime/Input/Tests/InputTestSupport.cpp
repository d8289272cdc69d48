#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

double ScriptedClock::s_Now = 0.0;

namespace
{
const TestModules kInputTestModules = {.modules = {"Input"}};
}

void RegisterInputTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    SetUpTestModules(kInputTestModules);
    ManagerTable::InitializeClasses();
    GetTypeRegistry().CallInitializeClassCallbacks();
}

ScriptedClock::ScriptedClock()
{
    s_Now = 0.0;
    SetStartupClock(&Now);
}

ScriptedClock::~ScriptedClock()
{
    SetStartupClock(nullptr);
}


void InputManagersTest::SetUp()
{
    RegisterInputTestClasses();
    time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    GetGUIEventManager().Clear();
    ResetTouches();
}

void InputManagersTest::TearDown()
{
    DestroySingleObject(input);
    DestroySingleObject(time);
    GetGUIEventManager().Clear();
    ResetTouches();
}

void InputManagersTest::Frame(double seconds)
{
    ScriptedClock::Advance(seconds);
    time->Update();
}

void InputManagersTest::SkipResetFrames()
{
    Frame(0.0);
    Frame(0.0);
}
