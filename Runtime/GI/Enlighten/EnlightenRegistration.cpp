// The real-time GI module: the manager that feeds the GI kit, made when the engine starts, and
// its once-per-frame update.
#include "Runtime/GI/Enlighten/EnlightenModule.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kEnlightenModule = {
    .name = "Enlighten",
    .engineModule = "Core",
    .dependsOn = {"GI"},
    .playerLoop = {{"PostLateUpdate/EnlightenRuntimeUpdate", &EnlightenRuntimeUpdate}},
    .load = &InitializeGIModule,
    .unload = &CleanupGIModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kEnlightenModule);
