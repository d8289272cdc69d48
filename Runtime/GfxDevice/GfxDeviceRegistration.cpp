// The system information scripts read from the graphics device and the machine.
#include "Runtime/GfxDevice/SystemInfoBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kGfxDeviceModule = {
    .name = "GfxDevice",
    .engineModule = "Core",
    .internalCalls = {&RegisterSystemInfoBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kGfxDeviceModule);
