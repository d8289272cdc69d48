// The engine-module registry: every engine module appends its descriptor and registers its
// callbacks here; start-up runs the load list, shutdown the unload list, and the one-time
// registration step (RegisterAllModules, Runtime/Application/ModuleRegistration.h) runs the
// registration-done list once every module registered. One per process, created on first use and released
// at runtime clean-up. Main thread only; no lock.
#pragma once
#include <cstddef>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/CallbackArray.h"

struct TypeRecord;

// A component of the first class needs a component of the second on the same game object.
struct ModuleComponentRequirement
{
    const TypeRecord* component;
    const TypeRecord* required;
};

// A module's record: its component requirements. Owned by the module.
struct ModuleDescriptor
{
    const ModuleComponentRequirement* requirements;
    size_t requirementCount;
};

struct ModuleRegistry
{
    ModuleRegistry() : modules(MemLabelIdentifier::DynamicArray) {}

    CallbackArray<> moduleLoad;
    CallbackArray<> moduleMiddle;
    CallbackArray<> moduleUnload;
    // Run once, with the registry, when all modules are registered.
    CallbackArray<ModuleRegistry&> registrationDone;
    dynamic_array<const ModuleDescriptor*> modules;
    // Set once RegisterAllModules registered every module.
    bool registered = false;
};

ModuleRegistry& GetModuleRegistry();
