// The internal calls of the managed GUI classes that work on the current display's GUI state
// (GetGUIState): GUI, GUIUtility, GUIClip and GUILayoutUtility. The module's declaration registers them; Event's
// are in Event.bindings.h and GUIStyle's in GUIStyle.h.
#pragma once

void RegisterGUIBindings();
void RegisterGUIUtilityBindings();
void RegisterGUIClipBindings();
void RegisterGUILayoutUtilityBindings();
