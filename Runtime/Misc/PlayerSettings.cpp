#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"

IMPLEMENT_REGISTER_CLASS(PlayerSettings, 129);

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SplashScreen(this)
{
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    m_SplashScreen.Reset();
    m_ActiveColorSpace = 0;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
}

float PlayerSettings::GetSplashScreenOverlayOpacity() const
{
    const float opacity = m_SplashScreen.m_SplashScreenOverlayOpacity;
    return opacity < 0.0f ? 0.0f : opacity;
}

PlayerSettings& GetPlayerSettings()
{
    return *static_cast<PlayerSettings*>(GetManagerByIndex(kPlayerSettings));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerPtrFromContext(kPlayerSettings));
}
