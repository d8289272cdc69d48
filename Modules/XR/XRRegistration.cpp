// The XR frame hooks and input: the player-loop systems the XR update lists run in, and the
// scripting-class table.
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRUpdateCallbacks.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(XRScriptingClasses, KESTU_XR_SCRIPTING_CLASSES, "KestuEngine.XRModule.dll")

const ModuleDeclaration kXRModule = {
    .name = "XR",
    .engineModule = "Core",
    .dependsOn = {"JSONSerialize"},
    .scriptingClassTables = {&GetXRScriptingClassesDescription},
    .playerLoop = {
        {"Initialization/XREarlyUpdate", &XRUpdateCallbacks::InvokeEarlyUpdate},
        {"EarlyUpdate/XRUpdate", &XRUpdateCallbacks::InvokeUpdate},
        {"FixedUpdate/XRFixedUpdate", &XRUpdateCallbacks::InvokeFixedUpdate},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kXRModule);
