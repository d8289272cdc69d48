// The static bodies of the screen and the cursor: the screen manager's answers.
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
int32_t Screen_get_width()
{
    return GetScreenManager().GetWidth();
}

int32_t Screen_get_height()
{
    return GetScreenManager().GetHeight();
}

float Screen_get_dpi()
{
    return GetScreenManager().GetDPI();
}

void Screen_set_sleepTimeout(int32_t value)
{
    GetScreenManager().SetSleepTimeout(value);
}

void Screen_get_currentResolution_Injected(ScreenResolution* result)
{
    *result = GetScreenManager().GetCurrentResolution();
}

int32_t Screen_get_fullScreenMode()
{
    return GetScreenManager().GetFullscreenMode();
}

int32_t Cursor_get_lockState()
{
    return GetScreenManager().GetCursorLockState();
}
}

void RegisterScreenBindings()
{
    AddCoreBinding("KestuEngine.Screen::get_width", &Screen_get_width);
    AddCoreBinding("KestuEngine.Screen::get_height", &Screen_get_height);
    AddCoreBinding("KestuEngine.Screen::get_dpi", &Screen_get_dpi);
    AddCoreBinding("KestuEngine.Screen::set_sleepTimeout", &Screen_set_sleepTimeout);
    AddCoreBinding("KestuEngine.Screen::get_currentResolution_Injected", &Screen_get_currentResolution_Injected);
    AddCoreBinding("KestuEngine.Screen::get_fullScreenMode", &Screen_get_fullScreenMode);
    AddCoreBinding("KestuEngine.Cursor::get_lockState", &Cursor_get_lockState);
}
