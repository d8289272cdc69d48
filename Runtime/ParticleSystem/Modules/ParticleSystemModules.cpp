#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include <new>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
ParticleSystemModules::ConstructionHook s_ConstructionHook = nullptr;
ParticleSystemModules::LifetimeObserver s_LifetimeObserver = nullptr;

// The module of construction index 0 (initial) ... 21 (custom data).
template<class Function>
void WithModule(ParticleSystemModules& modules, int index, Function function)
{
    switch (index)
    {
        case 0: function(modules.initial); break;
        case 1: function(modules.shape); break;
        case 2: function(modules.emission); break;
        case 3: function(modules.size); break;
        case 4: function(modules.rotation); break;
        case 5: function(modules.color); break;
        case 6: function(modules.uv); break;
        case 7: function(modules.velocity); break;
        case 8: function(modules.inheritVelocity); break;
        case 9: function(modules.force); break;
        case 10: function(modules.externalForces); break;
        case 11: function(modules.clampVelocity); break;
        case 12: function(modules.noise); break;
        case 13: function(modules.sizeBySpeed); break;
        case 14: function(modules.rotationBySpeed); break;
        case 15: function(modules.colorBySpeed); break;
        case 16: function(modules.collision); break;
        case 17: function(modules.trail); break;
        case 18: function(modules.trigger); break;
        case 19: function(modules.sub); break;
        case 20: function(modules.lights); break;
        default: function(modules.customData); break;
    }
}
}

ParticleSystemModules* ParticleSystemModules::Create(MemLabelId label)
{
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(ParticleSystemModules), alignof(ParticleSystemModules) > kDefaultMemoryAlignment ? alignof(ParticleSystemModules) : kDefaultMemoryAlignment);
    ParticleSystemModules* modules = new (memory) ParticleSystemModules();
    for (int index = 0; index < kModuleCount; ++index)
    {
        if (s_ConstructionHook != nullptr && !s_ConstructionHook(index))
        {
            modules->DestroyModules(index);
            modules->~ParticleSystemModules();
            KESTU_FREE(label, memory);
            return nullptr;
        }
        WithModule(*modules, index, [label](auto& module) {
            typedef std::remove_reference_t<decltype(module)> Module;
            new (&module) Module(label);
        });
        if (s_LifetimeObserver != nullptr)
            s_LifetimeObserver(index, true);
    }
    return modules;
}

void ParticleSystemModules::Destroy(ParticleSystemModules* modules, MemLabelId label) noexcept
{
    if (modules == nullptr)
        return;
    modules->DestroyModules(kModuleCount);
    modules->~ParticleSystemModules();
    FreeMemoryNoThrow(modules, label);
}

void ParticleSystemModules::DestroyModules(int count) noexcept
{
    for (int index = count - 1; index >= 0; --index)
    {
        WithModule(*this, index, [](auto& module) {
            typedef std::remove_reference_t<decltype(module)> Module;
            module.~Module();
        });
        if (s_LifetimeObserver != nullptr)
            s_LifetimeObserver(index, false);
    }
}

void ParticleSystemModules::SetHooksForTesting(ConstructionHook hook, LifetimeObserver observer)
{
    s_ConstructionHook = hook;
    s_LifetimeObserver = observer;
}
