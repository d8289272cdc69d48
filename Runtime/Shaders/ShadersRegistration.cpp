// Shaders: shaders, materials, variant collections, compute shaders and the script mapper, the shader bindings, and the module's start-up: the keyword
// registry with its built-ins, then the tag registry. It runs before every callback of order 0
// (the property names among them) and goes after them at shutdown. With the boot configuration's
// "shader-report" on, the module's load has the player print, once its graphics are up, every
// shader the script mapper lists and the error shader.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialBindings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderReport.h"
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

const BootConfig::Parameter<bool> s_ShaderReport("shader-report", false);
} // namespace

bool IsShaderReportRequested()
{
    return s_ShaderReport;
}

namespace
{

void PrintShaderReport()
{
    const int32_t renderer = IsGfxDeviceCreated() ? int32_t(GetGfxDevice()->GetRenderer()) : int32_t(kGfxRendererNull);
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
    {
        for (const ScriptMapperShaderName& entry : mapper->GetShaderNames())
        {
            const Shader* shader = entry.first;
            if (shader == nullptr)
                continue;
            const ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
            PrintConsole("Shader '%s': platform %d, %d sub-shaders, %s\n", shader->GetName(), GetShaderCompilerPlatform(renderer),
                runtime != nullptr ? runtime->GetSubShaderCount() : 0, shader->IsSupported() && runtime != nullptr ? "supported" : "unsupported");
        }
    }
    const Shader* error = Shader::GetDefaultErrorShaderIfLoaded();
    PrintConsole("Error shader: %s\n", error != nullptr ? error->GetName() : "none");
}

void LoadShaderModule()
{
    if (s_ShaderReport)
        GlobalCallbacks::Get().afterPlayerGraphicsInitialized.RegisterOnce(&PrintShaderReport);
}

void UnloadShaderModule()
{
    GlobalCallbacks::Get().afterPlayerGraphicsInitialized.Unregister(&PrintShaderReport);
}
} // namespace

const ModuleDeclaration kShadersModule = {
    .name = "Shaders",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<Shader>("Shader"), DeclareClass<Material>("Material"), DeclareClass<ComputeShader>("ComputeShader"),
        DeclareClass<ShaderVariantCollection>("ShaderVariantCollection"), DeclareClass<ScriptMapper>("ScriptMapper")},
    .internalCalls = {&RegisterShaderBindings, &RegisterMaterialBindings},
    .load = &LoadShaderModule,
    .unload = &UnloadShaderModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kShadersModule);
