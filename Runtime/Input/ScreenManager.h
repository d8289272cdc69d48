// The screen manager: the engine's one object that answers for the screen. The platform layer
// (PlatformDependent/) makes the instance.
#pragma once
#include <cstdint>

struct Vector2f;

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;
    // In pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;

    virtual void SetMouseInsideScreen(bool inside) { m_MouseInsideScreen = inside; }
    bool GetMouseInsideScreen() const { return m_MouseInsideScreen; }
    // "EarlyUpdate/ProcessMouseInWindow": inside when both coordinates are 0 or more and below
    // the width and height.
    void UpdateMouseInsideScreen(const Vector2f& mousePosition);
    // "PostLateUpdate/UpdateResolution": applies a pending resolution request; false when there
    // is none to apply.
    virtual bool ApplyRequestedResolution() { return false; }

protected:
    bool m_MouseInsideScreen = false;
};

ScreenManager& GetScreenManager();

// The platform's display list (PlatformDependent/): its number of entries, and whether the
// engine renders cameras to a display (the main display, index 0, only).
int GetDisplayCount();
bool IsDisplayActive(int index);
