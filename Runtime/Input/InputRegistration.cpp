// The time and input managers.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kInputModule = {
    .name = "Input",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<InputManager>("InputManager"),
        DeclareClass<TimeManager>("TimeManager"),
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kInputModule);
