// The screen manager: the engine's one object that answers for the screen (size, requested
// resolution, orientation and auto-rotation, safe area, sleep timeout, cursor state). The
// platform layer (PlatformDependent/) makes the instance. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

struct Vector2f;

// Orientation codes of the engine's screen manager and the scripts.
enum ScreenOrientation : int32_t
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

struct ScreenResolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

class ScreenManager
{
public:
    // Bits of the cursor-lock block word.
    static constexpr uint32_t kCursorLockBlockedByPause = 1;
    static constexpr uint32_t kCursorLockBlockedByFocusLoss = 4;

    virtual ~ScreenManager() = default;

    // Stores the request; -1 keeps the current value.
    virtual void SetRequestedResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    // "PostLateUpdate/UpdateResolution": applies a pending request (missing fields from the
    // current values) through SetResolutionImmediate; false when there is none.
    virtual bool ApplyRequestedResolution();
    virtual bool CanChangeResolution() const { return true; }
    virtual bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) { return false; }
    virtual void SetActiveDisplay(int32_t) {}
    virtual void GetResolutions(dynamic_array<ScreenResolution>& resolutions) const { resolutions.clear(); }
    virtual ScreenResolution GetNativeResolution() const { return GetCurrentResolution(); }
    virtual ScreenResolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void ApplyShowCursor(bool) {}
    virtual bool IsCursorLockExternal() const { return false; }
    // Seconds; -1 never dims.
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    virtual bool GetMouseInsideScreen() const { return m_MouseInsideScreen; }
    virtual void SetMouseInsideScreen(bool inside);
    // In pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual Rectf GetSafeArea() const { return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight())); }
    virtual void GetCutouts(dynamic_array<Rectf>& cutouts) const { cutouts.clear(); }
    // Requests the current resolution for every field still -1 (refresh rate 0).
    virtual void RequestCurrentResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreenMode >= -1 && m_FullScreenMode <= 2; }
    virtual int32_t GetFullscreenMode() const { return m_FullScreenMode; }
    // Read by frame rendering and camera set-up; never on here.
    virtual bool IsStereoscopic() const { return false; }
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    // Sets (enabled) or clears the bits of the auto-rotation mask (bit orientation - 1).
    virtual void SetAutorotationEnabled(int32_t bits, bool enabled);
    virtual void ApplyCursorLock(int32_t) {}

    // "EarlyUpdate/ProcessMouseInWindow": inside when both coordinates are 0 or more and below
    // the width and height.
    void UpdateMouseInsideScreen(const Vector2f& mousePosition);
    // 0 none, 1 locked, 2 confined; the applied state follows (0 while any block bit is set).
    void SetCursorLockState(int32_t state);
    int32_t GetCursorLockState() const { return m_CursorLockState; }
    int32_t GetAppliedCursorLockState() const { return m_AppliedCursorLockState; }
    // Clears the bits when clear is true, else sets them; then updates the applied state.
    void SetCursorLockBlocked(bool clear, uint32_t bits);
    uint32_t GetCursorLockBlocked() const { return m_CursorLockBlocked; }
    int32_t GetAutorotationMask() const { return m_AutorotationMask; }
    bool IsAutorotationEnabled(int32_t orientation) const { return orientation >= 1 && orientation <= 4 && (m_AutorotationMask & (1 << (orientation - 1))) != 0; }
    int32_t GetRequestedOrientationValue() const { return m_RequestedOrientation; }
    // The pending request's fields (-1 when none).
    const int32_t* GetRequestedResolutionFields() const { return m_Requested; }
    // The main display (0): (0, 0, width, height); another listed display: its rendering size.
    Rectf GetDisplayRect(int32_t displayIndex) const;

protected:
    void UpdateCursorLock();

    int32_t m_Requested[4] = {-1, -1, -1, -1}; // width, height, full-screen mode, refresh rate
    int32_t m_CursorLockState = 0;
    int32_t m_AppliedCursorLockState = 0;
    uint32_t m_CursorLockBlocked = 0;
    bool m_KeepFlag = true;
    bool m_UnusedFlag = true;
    bool m_MouseInsideScreen = false;
    int32_t m_FullScreenMode = -1;
    int32_t m_AutorotationMask = 0;
    int32_t m_ScreenOrientation = kPortrait;
    int32_t m_RequestedOrientation = 0;
};

// The instance; made on first use when engine start has not made it yet.
ScreenManager& GetScreenManager();
// The instance or null.
ScreenManager* GetScreenManagerPtr();
// Engine start makes the instance (once); shutdown deletes it.
void InitScreenManager();
void ReleaseScreenManager();

// The platform's display list (PlatformDependent/): its number of entries, and whether the
// engine renders cameras to a display (the main display, index 0, only).
int GetDisplayCount();
bool IsDisplayActive(int index);
// The rendering size of a listed display; false for an index without a screen.
bool GetDisplayRenderingSize(int index, int32_t& width, int32_t& height);
