// The immediate-mode GUI: the module's interface with its load and unload, the player-loop
// system that delivers queued input events to OnGUI, the internal calls of Event, GUI,
// GUIUtility, GUIClip, GUILayoutUtility and GUIStyle, and its scripting-class table.
#include "Modules/IMGUI/Event.bindings.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(IMGUIScriptingClasses, KESTU_IMGUI_SCRIPTING_CLASSES, "KestuEngine.IMGUIModule.dll")

const ModuleDeclaration kIMGUIModule = {
    .name = "IMGUI",
    .engineModule = "IMGUI",
    .dependsOn = {"TextRendering"},
    .internalCalls = {&RegisterGUIStyleBindings, &RegisterEventBindings, &RegisterGUIBindings, &RegisterGUIUtilityBindings,
        &RegisterGUIClipBindings, &RegisterGUILayoutUtilityBindings},
    .scriptingClassTables = {&GetIMGUIScriptingClassesDescription},
    .playerLoop = {{"PreUpdate/IMGUISendQueuedEvents", &IMGUISendQueuedEvents}},
    .interfaces = {DeclareInterface<IIMGUIModule>("IIMGUIModule")},
    .load = &LoadIMGUIModule,
    .unload = &UnloadIMGUIModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kIMGUIModule);
