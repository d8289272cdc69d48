// The visual-effect module: its process-wide data set-up runs with the engine's initialisation
// steps. Nothing to register yet.
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kVFXModule = {
    .name = "VFX",
    .engineModule = "Core",
};
KESTU_REGISTER_MODULE_DECLARATION(kVFXModule);
