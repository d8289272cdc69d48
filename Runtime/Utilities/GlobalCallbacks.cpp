#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include <new>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/ModuleRegistry.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    alignas(GlobalCallbacks) static unsigned char s_Storage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* const s_Instance = new (s_Storage) GlobalCallbacks();
    return *s_Instance;
}

namespace
{
// 18 requirements of component classes this build does not register, each needing a Transform
// or a RectTransform; they keep placeholder records.
constexpr size_t kRequirementCount = 18;
constexpr size_t kRectTransformRequirements = 2;
TypeRecord s_ComponentClasses[kRequirementCount];
ModuleComponentRequirement s_Requirements[kRequirementCount];
ModuleDescriptor s_Descriptor = {nullptr, 0};
bool s_ModuleLoaded = false;

void InitializeModule() {}
void LoadModule() { s_ModuleLoaded = true; }
void UnloadModule() { s_ModuleLoaded = false; }
}

void RegisterGlobalCallbacksModule()
{
    if (s_Descriptor.requirements == nullptr)
    {
        for (size_t i = 0; i < kRequirementCount; ++i)
        {
            const int32_t required = i < kRectTransformRequirements ? 224 : 4;
            s_Requirements[i] = ModuleComponentRequirement{&s_ComponentClasses[i], GetBuildClassRecord(required)};
        }
        s_Descriptor = ModuleDescriptor{s_Requirements, kRequirementCount};
    }
    ModuleRegistry& registry = GetModuleRegistry();
    registry.modules.push_back(&s_Descriptor);
    registry.moduleMiddle.Register(&InitializeModule);
    registry.moduleLoad.Register(&LoadModule);
    registry.moduleUnload.Register(&UnloadModule);
}

bool IsGlobalCallbacksModuleLoaded()
{
    return s_ModuleLoaded;
}
