// The project's player configuration as it was built (global manager of table slot 0): the
// splash-screen block with its accessors, and the active color space.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/SplashScreenSettings.h"

class PlayerSettings : public GlobalGameManager
{
    REGISTER_CLASS(PlayerSettings, GlobalGameManager);

public:
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // The defaults, the splash block's included.
    void Reset() override;

    bool GetShowSplashScreen() const { return m_SplashScreen.m_ShowKestuSplashScreen; }
    float GetSplashScreenBackgroundLandscapeAspect() const { return m_SplashScreen.m_SplashScreenBackgroundLandscapeAspect; }
    float GetSplashScreenBackgroundPortraitAspect() const { return m_SplashScreen.m_SplashScreenBackgroundPortraitAspect; }
    // Raised to 0 when negative; values above 1 come back unchanged.
    float GetSplashScreenOverlayOpacity() const;
    const Rectf& GetSplashScreenBackgroundLandscapeUvs() const { return m_SplashScreen.m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetSplashScreenBackgroundPortraitUvs() const { return m_SplashScreen.m_SplashScreenBackgroundPortraitUvs; }
    // Instance IDs of the background textures (0 for none).
    int32_t GetSplashScreenBackgroundLandscape() const { return m_SplashScreen.m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    int32_t GetSplashScreenBackgroundPortrait() const { return m_SplashScreen.m_SplashScreenBackgroundPortrait.GetInstanceID(); }

    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }

    // 0 gamma, 1 linear.
    int32_t GetColorSpace() const { return m_ActiveColorSpace; }

    int32_t m_ActiveColorSpace = 0;

private:
    SplashScreenSettings m_SplashScreen;
};

// The player settings of table slot 0; callers assume they exist.
PlayerSettings& GetPlayerSettings();
// The same, or null before the managers exist.
PlayerSettings* GetPlayerSettingsPtr();
