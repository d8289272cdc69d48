#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
void GUILayoutUtility_Internal_GetWindowRect_Injected(int32_t windowID, Rectf* rect)
{
    *rect = GetGUIWindowRect(GetGUIState(), windowID);
}

void GUILayoutUtility_Internal_MoveWindow_Injected(int32_t windowID, const Rectf* rect)
{
    MoveGUIWindow(GetGUIState(), windowID, *rect);
}
}

void RegisterGUILayoutUtilityBindings()
{
    AddCoreBinding("KestuEngine.GUILayoutUtility::Internal_GetWindowRect_Injected", &GUILayoutUtility_Internal_GetWindowRect_Injected);
    AddCoreBinding("KestuEngine.GUILayoutUtility::Internal_MoveWindow_Injected", &GUILayoutUtility_Internal_MoveWindow_Injected);
}
