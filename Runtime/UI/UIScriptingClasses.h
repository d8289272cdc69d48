// The scripting-class table of "KestuEngine.UIModule.dll": the canvases' will-render callback.
// Built on first use and kept until scripting shuts down
// (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 1 slot.
#define KESTU_UI_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(canvasSendWillRenderCanvases, Required, "KestuEngine", "Canvas", "SendWillRenderCanvases")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(UIScriptingClasses, KESTU_UI_SCRIPTING_CLASSES)
