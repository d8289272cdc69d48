// The time and input managers, and the input, screen and time internal calls.
#include "Runtime/Input/InputBindings.h"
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
    .internalCalls = {&RegisterInputBindings, &RegisterScreenBindings, &RegisterTimeBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kInputModule);
