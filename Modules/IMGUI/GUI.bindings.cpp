#include <cmath>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ScriptingBool GUI_get_changed()
{
    return GetGUIState().m_Changed != 0 ? 1 : 0;
}

void GUI_set_changed(ScriptingBool changed)
{
    GetGUIState().SetChanged(changed != 0);
}

ScriptingBool GUI_get_enabled()
{
    return GetGUIState().m_Enabled != 0 ? 1 : 0;
}

void GUI_set_enabled(ScriptingBool enabled)
{
    GetGUIState().m_Enabled = enabled != 0 ? 1 : 0;
}

void GUI_set_contentColor_Injected(const ColorRGBAf* color)
{
    GetGUIState().m_ContentColor = *color;
}

void GUI_GrabMouseControl(int32_t controlID)
{
    GetGUIState().SetHotControl(controlID);
}

ScriptingBool GUI_HasMouseControl(int32_t controlID)
{
    return GetGUIState().GetHotControl() == controlID ? 1 : 0;
}

void GUI_ReleaseMouseControl()
{
    GetGUIState().SetHotControl(0);
}

void GUI_Internal_DoWindow_Injected(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr windowFunction, ScriptingObjectPtr title,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, ScriptingBool forceRectOnLayout, Rectf* result)
{
    *result = DoGUIWindow(GetGUIState(), id, instanceID, *clientRect, windowFunction, GUIContent::TempFromManaged(title), style, skin,
        forceRectOnLayout != 0);
}

ScriptingBool GUI_get_usePageScrollbars()
{
    return 1;
}

// There is no editor window to repaint.
void GUI_InternalRepaintEditorWindow()
{
}

void GUI_SetNextControlName(ScriptingStringPtr name)
{
    GetGUIState().SetNameOfNextControl(ScriptingStringToUTF8(name).c_str());
}
}

// Held scroller buttons and slider troughs repeat on the engine's real-time clock, which virtual
// time drives, so replays repeat; in whole milliseconds, so that steps of the clock that add up
// to a delay reach it. 0 before the time manager exists.
double GUI_PageStepClock()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? std::round(time->GetRealtime() * 1000.0) : 0.0;
}

void RegisterGUIBindings()
{
    AddCoreBinding("KestuEngine.GUI::get_changed", &GUI_get_changed);
    AddCoreBinding("KestuEngine.GUI::set_changed", &GUI_set_changed);
    AddCoreBinding("KestuEngine.GUI::get_enabled", &GUI_get_enabled);
    AddCoreBinding("KestuEngine.GUI::set_enabled", &GUI_set_enabled);
    AddCoreBinding("KestuEngine.GUI::set_contentColor_Injected", &GUI_set_contentColor_Injected);
    AddCoreBinding("KestuEngine.GUI::GrabMouseControl", &GUI_GrabMouseControl);
    AddCoreBinding("KestuEngine.GUI::HasMouseControl", &GUI_HasMouseControl);
    AddCoreBinding("KestuEngine.GUI::ReleaseMouseControl", &GUI_ReleaseMouseControl);
    AddCoreBinding("KestuEngine.GUI::get_usePageScrollbars", &GUI_get_usePageScrollbars);
    AddCoreBinding("KestuEngine.GUI::InternalRepaintEditorWindow", &GUI_InternalRepaintEditorWindow);
    AddCoreBinding("KestuEngine.GUI::SetNextControlName", &GUI_SetNextControlName);
    AddCoreBinding("KestuEngine.GUI::Internal_DoWindow_Injected", &GUI_Internal_DoWindow_Injected);
    AddCoreBinding("KestuEngine.GUI::PageStepClock", &GUI_PageStepClock);
}
