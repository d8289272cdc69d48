#include "Runtime/Application/ModuleRegistration.h"
#include <cstddef>
#include <cstdint>
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
// A requirement named by ClassIDs; component 0 stands for a class this build does not register,
// which keeps a placeholder record of its own.
struct ClassIDRequirement
{
    int32_t component;
    int32_t required;
};

constexpr int32_t kUnregistered = 0;
constexpr int32_t kTransform = 4;
constexpr int32_t kCamera = 20;
constexpr int32_t kMeshRenderer = 23;
constexpr int32_t kRectTransform = 224;

const ClassIDRequirement kCoreRequirements[] = {
    {20, kTransform}, {133, kTransform}, {92, kCamera}, {96, kTransform}, {25, kTransform}, {33, kTransform},
    {23, kTransform}, {212, kTransform}, {212, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kCamera},
};
const ClassIDRequirement kAnimationRequirements[] = {
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
};
const ClassIDRequirement kAudioRequirements[] = {
    {81, kTransform}, {82, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, 180}, {kUnregistered, 180},
};
const ClassIDRequirement kParticleSystemRequirements[] = {
    {198, kTransform}, {198, kTransform}, {199, kTransform}, {199, kTransform}, {199, kTransform}, {kUnregistered, kTransform},
};
const ClassIDRequirement kPhysics2DRequirements[] = {
    {50, kTransform}, {53, kTransform}, {58, kTransform}, {61, kTransform}, {60, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50},
    {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50},
    {kUnregistered, 50},
};
const ClassIDRequirement kTextRenderingRequirements[] = {
    {102, kTransform}, {102, kMeshRenderer}, {kUnregistered, kTransform},
};
const ClassIDRequirement kUIRequirements[] = {
    {223, kRectTransform},
};
const ClassIDRequirement kVideoRequirements[] = {
    {328, kTransform},
};

struct EngineModule
{
    const char* name;
    const ClassIDRequirement* requirementIDs;
    size_t requirementIDCount;
    // Filled when the module registers; the registry keeps a pointer to the descriptor.
    ModuleComponentRequirement* requirements;
    ModuleDescriptor descriptor;
    bool loaded;
    // What the module itself does when it loads and unloads; null for nothing.
    void (*load)();
    void (*unload)();
};

template<size_t N>
constexpr EngineModule Module(const char* name, const ClassIDRequirement (&requirementIDs)[N])
{
    return EngineModule{name, requirementIDs, N, nullptr, ModuleDescriptor{nullptr, 0}, false, nullptr, nullptr};
}

constexpr EngineModule Module(const char* name, void (*load)() = nullptr, void (*unload)() = nullptr)
{
    return EngineModule{name, nullptr, 0, nullptr, ModuleDescriptor{nullptr, 0}, false, load, unload};
}

// Modules 2 to 15 of the list (the first registration is empty). What a module initialises
// belongs to the module itself; the load callbacks keep the loaded flag and call the module's own.
EngineModule s_Modules[] = {
    Module("Core", kCoreRequirements),
    Module("Animation", kAnimationRequirements),
    Module("Audio", kAudioRequirements),
    Module("ParticleSystem", kParticleSystemRequirements),
    Module("Physics2D", kPhysics2DRequirements),
    Module("TextRendering", kTextRenderingRequirements),
    Module("UI", kUIRequirements),
    Module("WebRequest"),
    Module("Video", kVideoRequirements),
    Module("IMGUI"),
    Module("ImageConversion"),
    Module("JSONSerialize", &LoadJSONSerializeModule, &UnloadJSONSerializeModule),
    Module("GameCenter"),
    Module("TLS"),
};
constexpr size_t kModuleCount = sizeof(s_Modules) / sizeof(s_Modules[0]);

// Placeholder records of required-component pairs whose component class the build lacks.
constexpr size_t kMaxUnregisteredClasses = 64;
TypeRecord s_UnregisteredClasses[kMaxUnregisteredClasses];
size_t s_UnregisteredClassCount = 0;

// Storage of every module's requirement pairs.
constexpr size_t kMaxRequirements = 96;
ModuleComponentRequirement s_Requirements[kMaxRequirements];
size_t s_RequirementCount = 0;

const TypeRecord* RecordOf(int32_t classID)
{
    if (classID != kUnregistered)
        return GetBuildClassRecord(classID);
    return s_UnregisteredClassCount < kMaxUnregisteredClasses ? &s_UnregisteredClasses[s_UnregisteredClassCount++] : &s_UnregisteredClasses[0];
}

void BuildDescriptor(EngineModule& module)
{
    if (module.requirements != nullptr || module.requirementIDCount == 0 || s_RequirementCount + module.requirementIDCount > kMaxRequirements)
        return;
    module.requirements = &s_Requirements[s_RequirementCount];
    for (size_t i = 0; i < module.requirementIDCount; ++i)
        module.requirements[i] = ModuleComponentRequirement{RecordOf(module.requirementIDs[i].component), RecordOf(module.requirementIDs[i].required)};
    s_RequirementCount += module.requirementIDCount;
    module.descriptor = ModuleDescriptor{module.requirements, module.requirementIDCount};
}

void ModuleMiddleStep() {}

void LoadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (module.loaded)
        return;
    module.loaded = true;
    if (module.load != nullptr)
        module.load();
}

void UnloadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (!module.loaded)
        return;
    module.loaded = false;
    if (module.unload != nullptr)
        module.unload();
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

void RegisterEmptyModule() {}

// The global-callbacks unit's module: 18 requirements of component classes this build does not
// register, each needing a Transform or a RectTransform; they keep placeholder records.
constexpr size_t kGlobalCallbacksRequirementCount = 18;
constexpr size_t kGlobalCallbacksRectTransformRequirements = 2;
TypeRecord s_GlobalCallbacksComponentClasses[kGlobalCallbacksRequirementCount];
ModuleComponentRequirement s_GlobalCallbacksRequirements[kGlobalCallbacksRequirementCount];
ModuleDescriptor s_GlobalCallbacksDescriptor = {nullptr, 0};
bool s_GlobalCallbacksModuleLoaded = false;

void LoadGlobalCallbacksModule() { s_GlobalCallbacksModuleLoaded = true; }
void UnloadGlobalCallbacksModule() { s_GlobalCallbacksModuleLoaded = false; }
}

void RegisterGlobalCallbacksModule()
{
    if (s_GlobalCallbacksDescriptor.requirements == nullptr)
    {
        for (size_t i = 0; i < kGlobalCallbacksRequirementCount; ++i)
        {
            const int32_t required = i < kGlobalCallbacksRectTransformRequirements ? kRectTransform : kTransform;
            s_GlobalCallbacksRequirements[i] = ModuleComponentRequirement{&s_GlobalCallbacksComponentClasses[i], GetBuildClassRecord(required)};
        }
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
