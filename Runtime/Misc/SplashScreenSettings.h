// The settings of the engine's start-up splash screen: one block embedded in PlayerSettings,
// whose serialized fields follow the player settings' own without a node of their own. The
// splash-screen drawing reads it through PlayerSettings' accessors.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class PlayerSettings;
class Sprite;
class Texture2D;

struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(logo, "logo", "PPtr<Sprite>");
        transfer.Transfer(duration, "duration");
    }
};

// (35, 31, 32, 255) / 255.
constexpr ColorRGBAf kDefaultSplashScreenBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);

struct SplashScreenSettings
{
    // The owner, an empty logo list, zero rectangles and no textures; the other values are
    // zero until Reset.
    explicit SplashScreenSettings(PlayerSettings* owner);

    // The defaults; the logo list is emptied and its storage freed.
    void Reset();

    // The block's fields in serialized order, inside PlayerSettings' transfer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PlayerSettings* m_Owner;
    bool m_ShowKestuSplashScreen;
    bool m_ShowKestuSplashLogo;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
};

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowKestuSplashScreen, "m_ShowKestuSplashScreen");
    transfer.Transfer(m_ShowKestuSplashLogo, "m_ShowKestuSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Align();
    transfer.TransferWithTypeString(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>");
}
