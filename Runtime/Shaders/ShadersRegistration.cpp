// Shaders: shaders, materials, variant collections and compute shaders, the shader bindings, and the module's start-up: the keyword
// registry with its built-ins, then the tag registry. It runs before every callback of order 0
// (the property names among them) and goes after them at shutdown.
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
void InitializeShaderModule(void*)
{
    InitBuiltinShaderKeywords();
    InitShaderTags();
}

void CleanupShaderModule(void*)
{
    DestroyShaderKeywords();
    DestroyShaderTags();
}

InitCleanupCallback s_ShaderModuleNode(&InitializeShaderModule, &CleanupShaderModule, -1);
} // namespace

const ModuleDeclaration kShadersModule = {
    .name = "Shaders",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<Shader>("Shader"), DeclareClass<Material>("Material"), DeclareClass<ComputeShader>("ComputeShader"),
        DeclareClass<ShaderVariantCollection>("ShaderVariantCollection")},
    .internalCalls = {&RegisterShaderBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kShadersModule);
