// The platform layer's internal calls: player preferences, the on-screen keyboard, platform
// services and the device orientation.
#include "PlatformDependent/iPhonePlayer/PlatformBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kiPhonePlayerModule = {
    .name = "iPhonePlayer",
    .engineModule = "Core",
    .internalCalls = {
        &RegisterPlayerPrefsBindings,
        &RegisterTouchScreenKeyboardBindings,
        &RegisterPlatformServicesBindings,
        &RegisterDeviceOrientationBindings,
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kiPhonePlayerModule);
