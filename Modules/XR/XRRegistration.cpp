// The XR frame hooks and input: the player-loop systems the XR update lists run in.
#include "Modules/XR/XRUpdateCallbacks.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kXRModule = {
    .name = "XR",
    .engineModule = "Core",
    .playerLoop = {
        {"Initialization/XREarlyUpdate", &XRUpdateCallbacks::InvokeEarlyUpdate},
        {"EarlyUpdate/XRUpdate", &XRUpdateCallbacks::InvokeUpdate},
        {"FixedUpdate/XRFixedUpdate", &XRUpdateCallbacks::InvokeFixedUpdate},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kXRModule);
