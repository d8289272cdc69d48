// The engine's start-up splash screen, drawn over the first frames while the first scene loads:
// a background (a colour or a picture), the player settings' logos one after another (each
// fading in and out and slowly zooming), optionally the engine's logo in a strip below them, and
// a half-second fade of the background that reveals the game. One process-wide state holds its
// progress; the shell's start-up holds the first scene's activation until it fades, and the
// player's render step draws it after each display's cameras. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class Sprite;
class Texture;
class Texture2D;
struct SplashScreenLogo;

struct SplashScreenState
{
    enum Phase : int32_t
    {
        kNotStarted = 0,
        kShowingLogos = 1,
        kFadingOut = 2,
        kFinished = 3,
    };

    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    int32_t state = kNotStarted;
    float totalLogoTime = 0.0f;
    double splashStart = 0.0;
    double phaseStart = 0.0;
    double phaseLength = 0.0;
    double pauseStart = 0.0;
    Texture2D* backgroundTexture = nullptr;
    Sprite* engineLogo = nullptr;
    Texture* logoTexture = nullptr;
    Material* quadMaterial = nullptr;
    Rectf logoUVRect;
    int64_t logoIndex = 0;
    float logoAspect = 0.0f;
    float engineLogoAspect = 0.0f;
    ColorRGBAf logoColor = ColorRGBAf(1, 1, 1, 1);
    bool paused = false;
    bool showEngineLogo = false;
};

class SplashScreen
{
public:
    // The player settings' "m_ShowKestuSplashScreen" (false without player settings).
    static bool IsEnabled();
    // Once started: updates, then whether it finished; before: whether it is disabled.
    static bool IsFinished();
    // Fading out or finished.
    static bool IsFadingOrDone();
    // Time stands still while paused; the current phase keeps its remaining time.
    static void SetPaused(bool paused);
    // The per-frame entry, after a display's cameras.
    static void DrawOverlay();

    static void Begin();
    static void Update();
    static void Draw(bool clear);
    static bool SelectLogo(int64_t index);
    static void UseEngineLogo(const SplashScreenLogo* entry);
    // Every change reaches GlobalCallbacks' splashScreenStateChanged with the new state.
    static void SetState(int32_t state);
    static void ReleaseResources();

    static SplashScreenState& GetState();
    // Back to not started, resources let go (a new run of the player).
    static void Reset();

    // The background's colour before any fade: white over a picture, else the settings' colour
    // with alpha 1 pushed away from the logo colour by the overlay opacity.
    static ColorRGBAf GetBackgroundColor(bool withPicture);
    // The picture's UV rectangle cropped to a screen of width x height, about its centre.
    static Rectf CropBackgroundUVs(const Rectf& uvs, float pictureAspect, float width, float height);

    // The clock the splash reads (seconds since start-up); tests replace it (null: the default).
    using Clock = double (*)();
    static void SetClockForTesting(Clock clock);
};
