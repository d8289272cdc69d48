// Shader bindings.
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kShadersModule = {
    .name = "Shaders",
    .engineModule = "Core",
    .internalCalls = {&RegisterShaderBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kShadersModule);
