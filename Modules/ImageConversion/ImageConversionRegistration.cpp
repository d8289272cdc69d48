// Image conversion: PNG and JPEG decoding into textures, texture encoding to PNG, JPEG, OpenEXR
// and TGA, and the script's EncodeToPNG. The engine module's record and loaded flag are the
// module registry's; this module adds its internal call.
#include "Modules/ImageConversion/ImageConversionBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kImageConversionModule = {
    .name = "ImageConversion",
    .engineModule = "ImageConversion",
    .dependsOn = {"Graphics", "Mono"},
    .internalCalls = {&RegisterImageConversionBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kImageConversionModule);
