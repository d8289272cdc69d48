#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
GUIClipState& CurrentClip(GUIState& state)
{
    return state.m_CanvasGUIState.m_GUIClipState;
}

void GUIClip_Internal_Push_Injected(const Rectf* rect, const Vector2f* scrollOffset, const Vector2f* renderOffset, ScriptingBool resetOffset)
{
    GUIState& state = GetGUIState();
    CurrentClip(state).Push(state.GetCurrentEvent(), *rect, *scrollOffset, *renderOffset, resetOffset != 0);
}

void GUIClip_Internal_Pop()
{
    GUIState& state = GetGUIState();
    CurrentClip(state).Pop(state.GetCurrentEvent());
}

void GUIClip_get_visibleRect_Injected(Rectf* result)
{
    *result = CurrentClip(GetGUIState()).GetVisibleRect();
}

void GUIClip_GetMatrix_Injected(Matrix4x4f* result)
{
    *result = CurrentClip(GetGUIState()).GetMatrix();
}

void GUIClip_SetMatrix_Injected(const Matrix4x4f* matrix)
{
    GUIState& state = GetGUIState();
    CurrentClip(state).SetMatrix(state.GetCurrentEvent(), *matrix);
}
}

void RegisterGUIClipBindings()
{
    AddCoreBinding("KestuEngine.GUIClip::Internal_Push_Injected", &GUIClip_Internal_Push_Injected);
    AddCoreBinding("KestuEngine.GUIClip::Internal_Pop", &GUIClip_Internal_Pop);
    AddCoreBinding("KestuEngine.GUIClip::get_visibleRect_Injected", &GUIClip_get_visibleRect_Injected);
    AddCoreBinding("KestuEngine.GUIClip::GetMatrix_Injected", &GUIClip_GetMatrix_Injected);
    AddCoreBinding("KestuEngine.GUIClip::SetMatrix_Injected", &GUIClip_SetMatrix_Injected);
}
