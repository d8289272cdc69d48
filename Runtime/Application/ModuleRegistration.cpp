#include "Runtime/Application/ModuleRegistration.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
struct EngineModule
{
    const char* name;
    // Filled when the module registers; the registry keeps a pointer to the descriptor.
    ModuleComponentRequirement* requirements;
    ModuleDescriptor descriptor;
    bool described;
    bool loaded;
};

// The engine modules of the generated list after its first, empty registration, in order. A
// module declaration joins one of them by name; one without declarations registers an empty
// descriptor and a load that only sets its flag.
EngineModule s_Modules[] = {
    {"Core"}, {"Animation"}, {"Audio"}, {"ParticleSystem"}, {"Physics2D"}, {"TextRendering"}, {"UI"},
    {"WebRequest"}, {"Video"}, {"IMGUI"}, {"ImageConversion"}, {"JSONSerialize"}, {"GameCenter"}, {"TLS"},
};
constexpr size_t kModuleCount = sizeof(s_Modules) / sizeof(s_Modules[0]);

// Placeholder records of rule pairs whose component class the build lacks.
constexpr size_t kMaxPlaceholderClasses = 64;
TypeRecord s_PlaceholderClasses[kMaxPlaceholderClasses];
size_t s_PlaceholderClassCount = 0;

// Storage of every module's requirement pairs.
constexpr size_t kMaxRequirements = 128;
ModuleComponentRequirement s_Requirements[kMaxRequirements];
size_t s_RequirementCount = 0;

bool JoinsModule(const ModuleDeclaration& declaration, const EngineModule& module)
{
    return declaration.engineModule != nullptr && std::strcmp(declaration.engineModule, module.name) == 0;
}

const TypeRecord* RuleRecord(const ModuleDeclaration& declaration, const char* className)
{
    if (className == nullptr)
        return s_PlaceholderClassCount < kMaxPlaceholderClasses ? &s_PlaceholderClasses[s_PlaceholderClassCount++] : &s_PlaceholderClasses[0];
    const TypeRecord* record = GetBuildClassRecord(className);
    if (record == nullptr)
        ErrorStringMsg("Module '%s' names class '%s' in a component rule, which the known-class table does not name", declaration.name, className);
    return record;
}

void BuildDescriptor(EngineModule& module)
{
    if (module.described)
        return;
    module.described = true;
    module.requirements = &s_Requirements[s_RequirementCount];
    size_t count = 0;
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
    {
        if (!JoinsModule(*declaration, module))
            continue;
        for (const DeclaredComponentPair& pair : declaration->requiredComponents)
        {
            if (s_RequirementCount + count == kMaxRequirements)
            {
                ErrorStringMsg("More than %zu component requirements; module '%s' keeps the first", kMaxRequirements, declaration->name);
                break;
            }
            module.requirements[count++] = ModuleComponentRequirement{RuleRecord(*declaration, pair.component), RuleRecord(*declaration, pair.other)};
        }
    }
    s_RequirementCount += count;
    module.descriptor = ModuleDescriptor{count != 0 ? module.requirements : nullptr, count};
}

// A declaration's player-loop systems go into the native callback table when its module loads.
// A system that is already filled keeps its callback, and the second fill is reported.
int32_t FindDeclaredSystem(const ModuleDeclaration& declaration, const DeclaredLoopCallback& row)
{
    const char* slash = std::strchr(row.system, '/');
    char phase[64] = {};
    int32_t index = -1;
    if (slash != nullptr && static_cast<size_t>(slash - row.system) < sizeof(phase))
    {
        std::memcpy(phase, row.system, static_cast<size_t>(slash - row.system));
        index = FindPlayerLoopSystem(phase, slash + 1);
    }
    if (index < 0)
        ErrorStringMsg("Module '%s' fills player-loop system '%s', which the player loop does not have", declaration.name, row.system);
    return index;
}

void InstallPlayerLoopCallbacks(const ModuleDeclaration& declaration)
{
    for (const DeclaredLoopCallback& row : declaration.playerLoop)
    {
        const int32_t index = FindDeclaredSystem(declaration, row);
        if (index < 0)
            continue;
        if (g_PlayerLoopCallbacks[index] != nullptr && g_PlayerLoopCallbacks[index] != row.callback)
        {
            ErrorStringMsg("Module '%s' fills player-loop system '%s', which is already filled", declaration.name, row.system);
            continue;
        }
        g_PlayerLoopCallbacks[index] = row.callback;
    }
}

void RemovePlayerLoopCallbacks(const ModuleDeclaration& declaration)
{
    for (const DeclaredLoopCallback& row : declaration.playerLoop)
    {
        const int32_t index = FindDeclaredSystem(declaration, row);
        if (index >= 0 && g_PlayerLoopCallbacks[index] == row.callback)
            g_PlayerLoopCallbacks[index] = nullptr;
    }
}

void ModuleMiddleStep() {}

void LoadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (module.loaded)
        return;
    module.loaded = true;
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
    {
        if (!JoinsModule(*declaration, module))
            continue;
        LoadModuleDeclaration(*declaration);
    }
}

void UnloadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (!module.loaded)
        return;
    module.loaded = false;
    const ModuleDeclarationList declarations = GetModuleDeclarations();
    for (size_t i = declarations.count; i-- > 0;)
    {
        const ModuleDeclaration& declaration = *declarations.items[i];
        if (!JoinsModule(declaration, module))
            continue;
        UnloadModuleDeclaration(declaration);
    }
}

void RegisterModule(EngineModule& module)
{
    BuildDescriptor(module);
    ModuleRegistry& registry = GetModuleRegistry();
    registry.modules.push_back(&module.descriptor);
    registry.moduleMiddle.Register(&ModuleMiddleStep);
    registry.moduleLoad.Register(nullptr, &LoadModule, &module);
    registry.moduleUnload.Register(nullptr, &UnloadModule, &module);
}

void ReportUnknownEngineModules()
{
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
    {
        bool known = false;
        for (const EngineModule& module : s_Modules)
            known = known || JoinsModule(*declaration, module);
        if (!known)
            ErrorStringMsg("Module '%s' joins engine module '%s', which the module list does not name", declaration->name,
                declaration->engineModule != nullptr ? declaration->engineModule : "(none)");
    }
}

void RegisterEmptyModule() {}

// The global-callbacks unit's module: component classes this build does not register, the
// first two needing a RectTransform, the others a Transform; they keep placeholder records.
const DeclaredComponentPair kGlobalCallbacksRequirements[] = {
    {nullptr, "RectTransform"}, {nullptr, "RectTransform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    {nullptr, "Transform"}, {nullptr, "Transform"},
};
constexpr size_t kGlobalCallbacksRequirementCount = sizeof(kGlobalCallbacksRequirements) / sizeof(kGlobalCallbacksRequirements[0]);
TypeRecord s_GlobalCallbacksComponentClasses[kGlobalCallbacksRequirementCount];
ModuleComponentRequirement s_GlobalCallbacksRequirements[kGlobalCallbacksRequirementCount];
ModuleDescriptor s_GlobalCallbacksDescriptor = {nullptr, 0};
bool s_GlobalCallbacksModuleLoaded = false;

void LoadGlobalCallbacksModule() { s_GlobalCallbacksModuleLoaded = true; }
void UnloadGlobalCallbacksModule() { s_GlobalCallbacksModuleLoaded = false; }
}

void LoadModuleDeclaration(const ModuleDeclaration& declaration)
{
    InstallPlayerLoopCallbacks(declaration);
    if (declaration.load != nullptr)
        declaration.load();
}

void UnloadModuleDeclaration(const ModuleDeclaration& declaration)
{
    if (declaration.unload != nullptr)
        declaration.unload();
    RemovePlayerLoopCallbacks(declaration);
}

void RegisterGlobalCallbacksModule()
{
    if (s_GlobalCallbacksDescriptor.requirements == nullptr)
    {
        for (size_t i = 0; i < kGlobalCallbacksRequirementCount; ++i)
            s_GlobalCallbacksRequirements[i] =
                ModuleComponentRequirement{&s_GlobalCallbacksComponentClasses[i], GetBuildClassRecord(kGlobalCallbacksRequirements[i].other)};
        s_GlobalCallbacksDescriptor = ModuleDescriptor{s_GlobalCallbacksRequirements, kGlobalCallbacksRequirementCount};
    }
    ModuleRegistry& registry = GetModuleRegistry();
    registry.modules.push_back(&s_GlobalCallbacksDescriptor);
    registry.moduleMiddle.Register(&ModuleMiddleStep);
    registry.moduleLoad.Register(&LoadGlobalCallbacksModule);
    registry.moduleUnload.Register(&UnloadGlobalCallbacksModule);
}

bool IsGlobalCallbacksModuleLoaded()
{
    return s_GlobalCallbacksModuleLoaded;
}

void RegisterTLSModule()
{
    RegisterModule(s_Modules[kModuleCount - 1]);
}

void RegisterGeneratedModules()
{
    ReportUnknownEngineModules();
    RegisterEmptyModule();
    for (size_t i = 0; i + 1 < kModuleCount; ++i)
        RegisterModule(s_Modules[i]);
    RegisterTLSModule();
}

void RegisterAllModules(ModuleRegistry& registry)
{
    if (registry.registered)
        return;
    RegisterTLSModule();
    RegisterGlobalCallbacksModule();
    RegisterGeneratedModules();
    ExecuteInitializations();
    registry.registrationDone.Invoke(registry);
    registry.registered = true;
}
