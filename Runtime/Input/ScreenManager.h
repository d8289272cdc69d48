// The screen manager: the engine's one object that answers for the screen. The platform layer
// (PlatformDependent/) makes the instance.
#pragma once
#include <cstdint>

struct Vector2f;

class ScreenManager
{
public:
    // Bits of the cursor-lock block word.
    static constexpr uint32_t kCursorLockBlockedByPause = 1;
    static constexpr uint32_t kCursorLockBlockedByFocusLoss = 4;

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
    // 0 none, 1 locked, 2 confined.
    void SetCursorLockState(int32_t state) { m_CursorLockState = state; }
    int32_t GetCursorLockState() const { return m_CursorLockState; }
    // Clears the bits when clear is true, else sets them.
    void SetCursorLockBlocked(bool clear, uint32_t bits) { m_CursorLockBlocked = clear ? (m_CursorLockBlocked & ~bits) : (m_CursorLockBlocked | bits); }
    uint32_t GetCursorLockBlocked() const { return m_CursorLockBlocked; }

protected:
    bool m_MouseInsideScreen = true;
    int32_t m_CursorLockState = 0;
    uint32_t m_CursorLockBlocked = 0;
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
