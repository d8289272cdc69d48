#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Math/Vector2.h"

void ScreenManager::SetRequestedResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    m_Requested[0] = width;
    m_Requested[1] = height;
    m_Requested[2] = fullScreenMode;
    m_Requested[3] = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (!CanChangeResolution())
        return false;
    if (m_Requested[0] == -1 && m_Requested[1] == -1 && m_Requested[2] == -1 && m_Requested[3] == -1)
        return false;
    const int32_t width = m_Requested[0] != -1 ? m_Requested[0] : GetWidth();
    const int32_t height = m_Requested[1] != -1 ? m_Requested[1] : GetHeight();
    const int32_t mode = m_Requested[2] != -1 ? m_Requested[2] : GetFullscreenMode();
    const int32_t refreshRate = m_Requested[3] != -1 ? m_Requested[3] : 0;
    SetResolutionImmediate(width, height, mode, refreshRate);
    m_Requested[0] = m_Requested[1] = m_Requested[2] = m_Requested[3] = -1;
    return true;
}

void ScreenManager::RequestCurrentResolution()
{
    SetRequestedResolution(m_Requested[0] != -1 ? m_Requested[0] : GetWidth(),
        m_Requested[1] != -1 ? m_Requested[1] : GetHeight(),
        m_Requested[2] != -1 ? m_Requested[2] : GetFullscreenMode(),
        m_Requested[3] != -1 ? m_Requested[3] : 0);
}

void ScreenManager::SetMouseInsideScreen(bool inside)
{
    const bool keep = m_KeepFlag;
    m_MouseInsideScreen = inside;
    ApplyShowCursor(GetShowCursor() && m_CursorLockState != 1);
    m_KeepFlag = keep;
}

void ScreenManager::SetAutorotationEnabled(int32_t bits, bool enabled)
{
    m_AutorotationMask = enabled ? (m_AutorotationMask | bits) : (m_AutorotationMask & ~bits);
}

void ScreenManager::UpdateMouseInsideScreen(const Vector2f& mousePosition)
{
    const bool inside = mousePosition.x >= 0.0f && mousePosition.y >= 0.0f &&
        mousePosition.x < float(GetWidth()) && mousePosition.y < float(GetHeight());
    SetMouseInsideScreen(inside);
}

void ScreenManager::SetCursorLockState(int32_t state)
{
    m_CursorLockState = state;
    UpdateCursorLock();
}

void ScreenManager::SetCursorLockBlocked(bool clear, uint32_t bits)
{
    m_CursorLockBlocked = clear ? (m_CursorLockBlocked & ~bits) : (m_CursorLockBlocked | bits);
    UpdateCursorLock();
}

void ScreenManager::UpdateCursorLock()
{
    // An externally managed lock is left alone while a script holds it.
    if (IsCursorLockExternal() && m_CursorLockBlocked == 0 && m_CursorLockState != 0)
        return;
    const int32_t applied = m_CursorLockBlocked != 0 ? 0 : m_CursorLockState;
    if (applied == m_AppliedCursorLockState)
        return;
    m_AppliedCursorLockState = applied;
    ApplyCursorLock(applied);
}

Rectf ScreenManager::GetDisplayRect(int32_t displayIndex) const
{
    int32_t width = 0;
    int32_t height = 0;
    if (displayIndex != 0 && GetDisplayRenderingSize(displayIndex, width, height))
        return Rectf(0.0f, 0.0f, float(width), float(height));
    return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
}
