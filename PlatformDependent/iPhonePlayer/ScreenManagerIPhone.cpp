#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

IPhoneScreenState& GetIPhoneScreenState()
{
    static IPhoneScreenState s_State = {};
    return s_State;
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return GetIPhoneScreenState().screenWidth;
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return GetIPhoneScreenState().screenHeight;
}

ScreenManager& GetScreenManager()
{
    static ScreenManagerIPhone s_ScreenManager;
    return s_ScreenManager;
}
