// The build's module list. Each engine module registers a descriptor (its component
// requirements) and three callbacks in the module registry (Runtime/Utilities/ModuleRegistry.h):
// a middle-step callback, a load callback and an unload callback. A load callback initialises
// its module once; an unload callback undoes it only after a load.
#pragma once

// The 15 module registrations of this build, in order; the first is empty, each other adds one
// descriptor and one callback to each of the three lists.
void RegisterAllModules();

// The global-callbacks unit's own engine module: its component requirements and a loaded flag.
// Registered by the module system's start.
void RegisterGlobalCallbacksModule();
bool IsGlobalCallbacksModuleLoaded();

// The TLS module's registration (the last of the list; the module system also runs it first).
void RegisterTLSModule();

// Once per process (later calls do nothing): the TLS module, the global-callbacks unit and the
// module list register, pending static initialisations run, and the registration-done list is
// invoked with the registry.
void InitializeModuleSystem();
