// The static bodies of time and of the application's quit, play and frame-rate state.
#include "Runtime/Input/InputBindings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Time

float Time_get_time()
{
    return float(GetTimeManager().GetCurTime());
}

float Time_get_deltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float Time_get_fixedTime()
{
    return float(GetTimeManager().GetFixedTime());
}

float Time_get_unscaledTime()
{
    return float(GetTimeManager().GetUnscaledTime());
}

float Time_get_unscaledDeltaTime()
{
    return GetTimeManager().GetUnscaledDeltaTime();
}

float Time_get_fixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}

void Time_set_timeScale(float value)
{
    GetTimeManager().SetTimeScale(value);
}

int32_t Time_get_frameCount()
{
    return int32_t(GetTimeManager().GetFrameCount());
}

float Time_get_realtimeSinceStartup()
{
    return float(GetTimeManager().GetRealtime());
}

// Application

void Application_Quit(int32_t exitCode)
{
    GetInputManager().QuitApplication(exitCode);
}

ScriptingBool Application_get_isPlaying()
{
    return IsWorldPlaying() ? 1 : 0;
}

int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(int32_t value)
{
    SetTargetFrameRate(value);
}
}

void RegisterTimeBindings()
{
    AddCoreBinding("KestuEngine.Time::get_time", &Time_get_time);
    AddCoreBinding("KestuEngine.Time::get_deltaTime", &Time_get_deltaTime);
    AddCoreBinding("KestuEngine.Time::get_fixedTime", &Time_get_fixedTime);
    AddCoreBinding("KestuEngine.Time::get_unscaledTime", &Time_get_unscaledTime);
    AddCoreBinding("KestuEngine.Time::get_unscaledDeltaTime", &Time_get_unscaledDeltaTime);
    AddCoreBinding("KestuEngine.Time::get_fixedDeltaTime", &Time_get_fixedDeltaTime);
    AddCoreBinding("KestuEngine.Time::set_timeScale", &Time_set_timeScale);
    AddCoreBinding("KestuEngine.Time::get_frameCount", &Time_get_frameCount);
    AddCoreBinding("KestuEngine.Time::get_realtimeSinceStartup", &Time_get_realtimeSinceStartup);

    AddCoreBinding("KestuEngine.Application::Quit", &Application_Quit);
    AddCoreBinding("KestuEngine.Application::get_isPlaying", &Application_get_isPlaying);
    AddCoreBinding("KestuEngine.Application::get_targetFrameRate", &Application_get_targetFrameRate);
    AddCoreBinding("KestuEngine.Application::set_targetFrameRate", &Application_set_targetFrameRate);
}
