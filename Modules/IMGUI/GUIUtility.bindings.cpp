#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
float GUIUtility_get_pixelsPerPoint()
{
    return GetGUIState().m_PixelsPerPoint;
}

int32_t GUIUtility_get_guiDepth()
{
    return GetGUIState().m_OnGUIDepth;
}

void GUIUtility_set_mouseUsed(ScriptingBool used)
{
    GetGUIState().m_CanvasGUIState.m_IsMouseUsed = used != 0 ? 1 : 0;
}

int32_t GUIUtility_GetControlID_Injected(int32_t hint, int32_t focusType, const Rectf* rect)
{
    return GetGUIState().GetControlID(hint, focusType, *rect);
}

int32_t GUIUtility_Internal_GetHotControl()
{
    return GetGUIState().GetHotControl();
}

void GUIUtility_Internal_SetHotControl(int32_t controlID)
{
    GetGUIState().SetHotControl(controlID);
}

int32_t GUIUtility_Internal_GetKeyboardControl()
{
    return GetGUIState().m_KeyboardControl;
}

void GUIUtility_AlignRectToDevice_Injected(const Rectf* rect, int32_t* widthInPixels, int32_t* heightInPixels, Rectf* result)
{
    *result = GetGUIState().m_CanvasGUIState.m_GUIClipState.AlignRectToDevice(*rect, *widthInPixels, *heightInPixels);
}

// Every skin mode answers the game skin.
ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    MonoBehaviour* skin = GetDefaultGUISkin();
    return skin != nullptr ? skin->GetInstance() : nullptr;
}

// The managed side unwinds the pass itself; the native side keeps nothing to end.
void GUIUtility_Internal_ExitGUI()
{
}
}

void RegisterGUIUtilityBindings()
{
    AddCoreBinding("KestuEngine.GUIUtility::get_pixelsPerPoint", &GUIUtility_get_pixelsPerPoint);
    AddCoreBinding("KestuEngine.GUIUtility::get_guiDepth", &GUIUtility_get_guiDepth);
    AddCoreBinding("KestuEngine.GUIUtility::set_mouseUsed", &GUIUtility_set_mouseUsed);
    AddCoreBinding("KestuEngine.GUIUtility::GetControlID_Injected", &GUIUtility_GetControlID_Injected);
    AddCoreBinding("KestuEngine.GUIUtility::Internal_GetHotControl", &GUIUtility_Internal_GetHotControl);
    AddCoreBinding("KestuEngine.GUIUtility::Internal_SetHotControl", &GUIUtility_Internal_SetHotControl);
    AddCoreBinding("KestuEngine.GUIUtility::Internal_GetKeyboardControl", &GUIUtility_Internal_GetKeyboardControl);
    AddCoreBinding("KestuEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_Internal_ExitGUI);
    AddCoreBinding("KestuEngine.GUIUtility::AlignRectToDevice_Injected", &GUIUtility_AlignRectToDevice_Injected);
    AddCoreBinding("KestuEngine.GUIUtility::Internal_GetDefaultSkin", &GUIUtility_Internal_GetDefaultSkin);
}
