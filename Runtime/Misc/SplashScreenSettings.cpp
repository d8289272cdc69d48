#include "Runtime/Misc/SplashScreenSettings.h"

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_Owner(owner), m_ShowKestuSplashScreen(false), m_ShowKestuSplashLogo(false), m_SplashScreenLogoStyle(0),
      m_SplashScreenAnimation(0), m_SplashScreenDrawMode(0), m_SplashScreenBackgroundAnimationZoom(0.0f),
      m_SplashScreenLogoAnimationZoom(0.0f), m_SplashScreenBackgroundLandscapeAspect(0.0f), m_SplashScreenBackgroundPortraitAspect(0.0f),
      m_SplashScreenOverlayOpacity(0.0f), m_SplashScreenLogos(MemLabelIdentifier::DynamicArray)
{
}

void SplashScreenSettings::Reset()
{
    m_ShowKestuSplashScreen = true;
    m_ShowKestuSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.free_storage();
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_SplashScreenBackgroundColor = kDefaultSplashScreenBackgroundColor;
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}
