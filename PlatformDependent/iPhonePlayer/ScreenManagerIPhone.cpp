#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include <algorithm>
#include <cmath>
#include "Kits/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
ScreenManagerIPhone* s_ScreenManagerInstance = nullptr;

// A new screen size: cameras that follow the screen's aspect take the new one.
void SetScreenSizeOfState(IPhoneScreenState& state, int32_t width, int32_t height)
{
    const bool changed = state.screenWidth != width || state.screenHeight != height;
    state.screenWidth = width;
    state.screenHeight = height;
    if (changed)
        GetRenderManager().ResetAspects();
}
}

IPhoneScreenState& GetIPhoneScreenState()
{
    static IPhoneScreenState s_State;
    return s_State;
}

void ApplySizeOrientationRule(int32_t orientation)
{
    IPhoneScreenState& state = GetIPhoneScreenState();
    int32_t& w = state.requestedWidth;
    int32_t& h = state.requestedHeight;
    if (w <= 0 || h <= 0)
        return;
    const bool portrait = orientation == kPortrait || orientation == kPortraitUpsideDown;
    const bool landscape = orientation == kLandscapeLeft || orientation == kLandscapeRight;
    if ((portrait && h < w) || (landscape && w < h))
        std::swap(w, h);
}

int32_t UpdateSystemSizeAndOrientation(int32_t width, int32_t height, int32_t orientation)
{
    IPhoneScreenState& state = GetIPhoneScreenState();
    state.systemWidth = width;
    state.systemHeight = height;
    state.orientation = orientation;
    if (orientation == kOrientationUnknown)
        return kOrientationUnknown;
    if (height < width && (orientation == kPortrait || orientation == kPortraitUpsideDown))
        orientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (width < height && (orientation == kLandscapeLeft || orientation == kLandscapeRight))
        orientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    state.orientation = orientation;
    ApplySizeOrientationRule(orientation);
    SetScreenSizeOfState(state, state.requestedWidth > 0 ? state.requestedWidth : width, state.requestedHeight > 0 ? state.requestedHeight : height);
    return orientation;
}

void SetSafeArea(float x, float y, float width, float height)
{
    IPhoneScreenState& state = GetIPhoneScreenState();
    state.safeX = x;
    state.safeY = y;
    state.safeWidth = width;
    state.safeHeight = height;
}

void SetScreenSize(int32_t width, int32_t height)
{
    SetScreenSizeOfState(GetIPhoneScreenState(), width, height);
}

int32_t GetRequestedOrientation()
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    return state.orientationRequested ? state.requestedOrientation : state.orientation;
}

void ScreenManagerIPhone::SetRequestedResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    ScreenManager::SetRequestedResolution(width, height, fullScreenMode, refreshRate);
    IPhoneScreenState& state = GetIPhoneScreenState();
    state.requestedWidth = width;
    state.requestedHeight = height;
    ApplySizeOrientationRule(GetRequestedOrientation());
}

ScreenResolution ScreenManagerIPhone::GetNativeResolution() const
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    return {state.systemWidth, state.systemHeight, GetMainScreenMaxFramesPerSecond()};
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolution() const
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    return {state.screenWidth, state.screenHeight, GetMainScreenMaxFramesPerSecond()};
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    UIApplication* application = UIApplication::sharedApplication();
    // -1 never sleeps (the idle timer is off); -2 leaves it to the system.
    return application != nullptr && application->isIdleTimerDisabled() ? -1 : -2;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t seconds)
{
    if (UIApplication* application = UIApplication::sharedApplication())
        application->setIdleTimerDisabled(seconds == -1);
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return GetIPhoneScreenState().screenWidth;
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return GetIPhoneScreenState().screenHeight;
}

Rectf ScreenManagerIPhone::GetSafeArea() const
{
    const IPhoneScreenState& state = GetIPhoneScreenState();
    // Before the first layout there is no system size to scale from: the whole screen is safe.
    if (state.systemWidth <= 0 || state.systemHeight <= 0)
        return ScreenManager::GetSafeArea();
    const float scaleX = float(state.screenWidth) / float(state.systemWidth);
    const float scaleY = float(state.screenHeight) / float(state.systemHeight);
    return Rectf(std::nearbyintf(state.safeX * scaleX), std::nearbyintf(state.safeY * scaleY),
        std::nearbyintf(state.safeWidth * scaleX), std::nearbyintf(state.safeHeight * scaleY));
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDPI();
}

void ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    IPhoneScreenState& state = GetIPhoneScreenState();
    bool accepted = false;
    if (orientation == kAutoRotation)
    {
        state.requestedOrientation = kAutoRotation;
        state.autorotationRequested = true;
        state.orientationRequested = true;
        accepted = true;
    }
    else
    {
        if (orientation == kPortraitUpsideDown && !DeviceSupportsUpsideDown())
        {
            PrintConsole("This device does not support UpsideDown orientation, so we use Portrait instead.\n");
            orientation = kPortrait;
        }
        if (orientation >= 1 && orientation <= 4 && (DeviceOrientationSupportMask() & (1 << orientation)) != 0)
        {
            state.requestedOrientation = orientation;
            state.autorotationRequested = false;
            state.orientationRequested = true;
            accepted = true;
        }
    }
    ApplySizeOrientationRule(accepted ? orientation : GetRequestedOrientation());
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return GetIPhoneScreenState().orientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAutorotationEnabled(int32_t bits, bool enabled)
{
    ScreenManager::SetAutorotationEnabled(bits, enabled);
    GetIPhoneScreenState().rotationSettingsChanged = true;
}

void ApplyAutorotationSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    ScreenManager& screen = GetScreenManager();
    screen.SetAutorotationEnabled(1, settings->allowedAutorotateToPortrait);
    screen.SetAutorotationEnabled(2, settings->allowedAutorotateToPortraitUpsideDown);
    screen.SetAutorotationEnabled(8, settings->allowedAutorotateToLandscapeRight);
    screen.SetAutorotationEnabled(4, settings->allowedAutorotateToLandscapeLeft);
}

void RequestDefaultOrientation(int32_t value)
{
    static const int32_t kDefaultOrientationCodes[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (value >= 0 && value <= 3)
        GetScreenManager().RequestOrientation(kDefaultOrientationCodes[value]);
}

LowerResBlitTexture* GetLowerResBlitTexture()
{
    // Hidden, not saved and kept through unloads for the rest of the run.
    static LowerResBlitTexture* s_LowerResBlitTexture = nullptr;
    if (s_LowerResBlitTexture == nullptr)
        s_LowerResBlitTexture = CreateLowerResBlitTexture(Object::kHideFlagHideAndDontSave);
    return s_LowerResBlitTexture;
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
