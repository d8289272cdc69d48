// The scripting-class table of "KestuEngine.IMGUIModule.dll": the GUI content, skin and style
// classes, the event, window and GUI utility callbacks. Built on first use and kept until scripting
// shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 14 slots.
#define KESTU_IMGUI_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(eventInternal_MakeMasterEventCurrent, Required, "KestuEngine", "Event", "Internal_MakeMasterEventCurrent") \
    METHOD(guiCallWindowDelegate, Required, "KestuEngine", "GUI", "CallWindowDelegate") \
    CLASS(guiContent, Optional, "KestuEngine", "GUIContent") \
    CLASS(guiSkin, Required, "KestuEngine", "GUISkin") \
    CLASS(guiStyle, Required, "KestuEngine", "GUIStyle") \
    METHOD(guiTargetAttributeGetGUITargetAttrValue, Required, "KestuEngine", "GUITargetAttribute", "GetGUITargetAttrValue") \
    METHOD(guiUtilityEndContainerGUIFromException, Required, "KestuEngine", "GUIUtility", "EndContainerGUIFromException") \
    METHOD(guiUtilityEndGUIFromException, Required, "KestuEngine", "GUIUtility", "EndGUIFromException") \
    METHOD(guiUtilityProcessEvent, Required, "KestuEngine", "GUIUtility", "ProcessEvent") \
    METHOD(guiUtilityBeginGUI, Required, "KestuEngine", "GUIUtility", "BeginGUI") \
    METHOD(guiUtilityEndGUI, Required, "KestuEngine", "GUIUtility", "EndGUI") \
    METHOD(guiUtilityMarkGUIChanged, Required, "KestuEngine", "GUIUtility", "MarkGUIChanged") \
    METHOD(guiUtilityRemoveCapture, Required, "KestuEngine", "GUIUtility", "RemoveCapture") \
    METHOD(guiUtilityTakeCapture, Required, "KestuEngine", "GUIUtility", "TakeCapture")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(IMGUIScriptingClasses, KESTU_IMGUI_SCRIPTING_CLASSES)
