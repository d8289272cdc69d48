// The system information scripts read from the graphics device and the machine, and the format
// conversions of their texture constructors.
#include "Runtime/GfxDevice/GraphicsFormatUtilityBindings.h"
#include "Runtime/GfxDevice/SystemInfoBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kGfxDeviceModule = {
    .name = "GfxDevice",
    .engineModule = "Core",
    .internalCalls = {&RegisterSystemInfoBindings, &RegisterGraphicsFormatUtilityBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kGfxDeviceModule);
