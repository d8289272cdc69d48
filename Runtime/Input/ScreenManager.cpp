#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Math/Vector2.h"

void ScreenManager::UpdateMouseInsideScreen(const Vector2f& mousePosition)
{
    const bool inside = mousePosition.x >= 0.0f && mousePosition.y >= 0.0f &&
        mousePosition.x < float(GetWidth()) && mousePosition.y < float(GetHeight());
    SetMouseInsideScreen(inside);
}
