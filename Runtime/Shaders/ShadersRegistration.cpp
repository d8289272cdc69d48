// Shaders: compute shaders and the shader bindings.
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kShadersModule = {
    .name = "Shaders",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<ComputeShader>("ComputeShader")},
    .internalCalls = {&RegisterShaderBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kShadersModule);
