// The iOS screen manager: its values live in a small process-wide screen state that the shell
// feeds from its view (pixel size, orientation, safe area) and reads (requested orientation and
// rendering size). Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Input/ScreenManager.h"

struct IPhoneScreenState
{
    int32_t systemWidth = 0; // pixel size of the main view, as last reported
    int32_t systemHeight = 0;
    int32_t screenWidth = 0; // what GetWidth answers
    int32_t screenHeight = 0;
    // In pixels of the system size, origin bottom left.
    float safeX = 0.0f;
    float safeY = 0.0f;
    float safeWidth = 0.0f;
    float safeHeight = 0.0f;
    int32_t orientation = 0;
    // The rendering size scripts asked for; 0 or less means none.
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    int32_t requestedOrientation = 0;
    bool orientationRequested = false;
    bool autorotationRequested = false;
    bool rotationSettingsChanged = false;
};

IPhoneScreenState& GetIPhoneScreenState();

class ScreenManagerIPhone : public ScreenManager
{
public:
    void SetRequestedResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) override { return true; }
    ScreenResolution GetNativeResolution() const override;
    ScreenResolution GetCurrentResolution() const override;
    int32_t GetSleepTimeout() const override;
    void SetSleepTimeout(int32_t seconds) override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    Rectf GetSafeArea() const override;
    float GetDPI() const override;
    void RequestOrientation(int32_t orientation) override;
    int32_t GetScreenOrientation() const override;
    void SetScreenOrientation(int32_t orientation) override;
    void SetAutorotationEnabled(int32_t bits, bool enabled) override;
};

// Swaps a positive requested size that does not match the orientation's shape.
void ApplySizeOrientationRule(int32_t orientation);
// From the view: stores the system size and orientation (a portrait code on a wide view
// becomes landscape and the other way round), applies the requested size and answers the
// orientation stored; 0 answers 0 and changes nothing else.
int32_t UpdateSystemSizeAndOrientation(int32_t width, int32_t height, int32_t orientation);
void SetSafeArea(float x, float y, float width, float height);
void SetScreenSize(int32_t width, int32_t height);
// The pending request's orientation, else the current one.
int32_t GetRequestedOrientation();
// Engine start: the player settings' auto-rotation orientations, then the default orientation
// (0 portrait, 1 upside down, 2 landscape right, 3 landscape left, other values nothing).
void ApplyAutorotationSettings();
void RequestDefaultOrientation(int32_t value);

class LowerResBlitTexture;
// The texture that carries a frame's source to the display copy, made on first use.
LowerResBlitTexture* GetLowerResBlitTexture();
