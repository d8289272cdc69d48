#include "Runtime/Graphics/EngineSplashScreen.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/SystemInfo.h"

EngineSplashScreen& GetEngineSplashScreen()
{
    static EngineSplashScreen s_EngineSplashScreen;
    return s_EngineSplashScreen;
}

bool EngineSplashScreen::IsEnabled() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetShowSplashScreen();
}

void EngineSplashScreen::StartLoadingTimer()
{
    if (m_Loading)
        return;
    m_Loading = true;
    m_LoadingStart = GetTimeSinceStartup();
}

void EngineSplashScreen::StopLoadingTimer()
{
    if (!m_Loading)
        return;
    m_Loading = false;
    m_LoadingTime += GetTimeSinceStartup() - m_LoadingStart;
}

void EngineSplashScreen::DrawOverlay(int32_t displayIndex)
{
    if (!IsEnabled() || m_State == kDone)
        return;
    // Nothing is drawn yet: the screen has no textures to show its logos with.
    if (m_State == kStarting)
        m_State = kShowing;
    else if (!m_Loading)
        m_State = kDone;
}

void EngineSplashScreen::Reset()
{
    m_State = kStarting;
    m_Loading = false;
    m_LoadingStart = 0.0;
    m_LoadingTime = 0.0;
}
