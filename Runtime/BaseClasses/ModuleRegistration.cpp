#include "Runtime/BaseClasses/ModuleRegistration.h"
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// A requirement named by ClassIDs; component 0 stands for a class this build does not register,
// which keeps a placeholder record of its own.
struct RequirementSpec
{
    int32_t component;
    int32_t required;
};

constexpr int32_t kUnregistered = 0;
constexpr int32_t kTransform = 4;
constexpr int32_t kCamera = 20;
constexpr int32_t kMeshRenderer = 23;
constexpr int32_t kRectTransform = 224;

const RequirementSpec kCoreRequirements[] = {
    {20, kTransform}, {133, kTransform}, {92, kCamera}, {96, kTransform}, {25, kTransform}, {33, kTransform},
    {23, kTransform}, {212, kTransform}, {212, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kCamera},
};
const RequirementSpec kAnimationRequirements[] = {
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
};
const RequirementSpec kAudioRequirements[] = {
    {81, kTransform}, {82, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, 180}, {kUnregistered, 180},
};
const RequirementSpec kParticleSystemRequirements[] = {
    {198, kTransform}, {198, kTransform}, {199, kTransform}, {199, kTransform}, {199, kTransform}, {kUnregistered, kTransform},
};
const RequirementSpec kPhysics2DRequirements[] = {
    {50, kTransform}, {53, kTransform}, {58, kTransform}, {61, kTransform}, {60, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform}, {kUnregistered, kTransform},
    {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50},
    {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50}, {kUnregistered, 50},
    {kUnregistered, 50},
};
const RequirementSpec kTextRenderingRequirements[] = {
    {102, kTransform}, {102, kMeshRenderer}, {kUnregistered, kTransform},
};
const RequirementSpec kUIRequirements[] = {
    {223, kRectTransform},
};
const RequirementSpec kVideoRequirements[] = {
    {328, kTransform},
};

struct EngineModule
{
    const char* name;
    const RequirementSpec* specs;
    size_t specCount;
    // Filled when the module registers; the registry keeps a pointer to the descriptor.
    ModuleComponentRequirement* requirements;
    ModuleDescriptor descriptor;
    bool loaded;
};

template<size_t N>
constexpr EngineModule Module(const char* name, const RequirementSpec (&specs)[N])
{
    return EngineModule{name, specs, N, nullptr, ModuleDescriptor{nullptr, 0}, false};
}

constexpr EngineModule Module(const char* name)
{
    return EngineModule{name, nullptr, 0, nullptr, ModuleDescriptor{nullptr, 0}, false};
}

// Modules 2 to 15 of the list (the first registration is empty). What each load callback
// initialises belongs to its module; the modules have not joined the build yet, so the
// callbacks keep only the loaded flag.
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
    Module("JSONSerialize"),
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
ModuleComponentRequirement s_ModuleRequirements[kMaxRequirements];
size_t s_RequirementCount = 0;

const TypeRecord* RecordOf(int32_t classID)
{
    if (classID != kUnregistered)
        return GetBuildClassRecord(classID);
    return s_UnregisteredClassCount < kMaxUnregisteredClasses ? &s_UnregisteredClasses[s_UnregisteredClassCount++] : &s_UnregisteredClasses[0];
}

void BuildDescriptor(EngineModule& module)
{
    if (module.requirements != nullptr || module.specCount == 0 || s_RequirementCount + module.specCount > kMaxRequirements)
        return;
    module.requirements = &s_ModuleRequirements[s_RequirementCount];
    for (size_t i = 0; i < module.specCount; ++i)
        module.requirements[i] = ModuleComponentRequirement{RecordOf(module.specs[i].component), RecordOf(module.specs[i].required)};
    s_RequirementCount += module.specCount;
    module.descriptor = ModuleDescriptor{module.requirements, module.specCount};
}

void ModuleMiddleStep() {}

void LoadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (module.loaded)
        return;
    module.loaded = true;
}

void UnloadModule(void* userData)
{
    EngineModule& module = *static_cast<EngineModule*>(userData);
    if (!module.loaded)
        return;
    module.loaded = false;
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
}

void RegisterTLSModule()
{
    RegisterModule(s_Modules[kModuleCount - 1]);
}

void RegisterAllModules()
{
    RegisterEmptyModule();
    for (size_t i = 0; i + 1 < kModuleCount; ++i)
        RegisterModule(s_Modules[i]);
    RegisterTLSModule();
}

void InitializeModuleSystem()
{
    ModuleRegistry& registry = GetModuleRegistry();
    if (registry.registered)
        return;
    RegisterTLSModule();
    RegisterGlobalCallbacksModule();
    RegisterAllModules();
    ExecuteInitializations();
    registry.registrationDone.Invoke(registry);
    registry.registered = true;
}
