#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
ScreenManagerIPhone* s_ScreenManagerInstance = nullptr;
}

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

void InitScreenManager()
{
    if (s_ScreenManagerInstance == nullptr)
        s_ScreenManagerInstance = KESTU_NEW(ScreenManagerIPhone, MemLabelIdentifier::Manager);
}

void ReleaseScreenManager()
{
    KESTU_DELETE(s_ScreenManagerInstance, MemLabelIdentifier::Manager);
    s_ScreenManagerInstance = nullptr;
}

ScreenManager& GetScreenManager()
{
    InitScreenManager();
    return *s_ScreenManagerInstance;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManagerInstance;
}
