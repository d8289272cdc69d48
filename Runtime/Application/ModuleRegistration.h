// The build's module list. Each engine module registers a descriptor (its component
// requirements) and three callbacks in the module registry (Runtime/Utilities/ModuleRegistry.h):
// a middle-step callback, a load callback and an unload callback. What an engine module holds
// comes from the module declarations that join it (Runtime/Utilities/ModuleDeclaration.h): the
// descriptor gathers their required-component pairs in walk order; the load callback, once,
// fills their player-loop systems and runs their loads in walk order; the unload callback, only
// after a load, runs their unloads in reverse and clears their systems.
#pragma once

struct ModuleDeclaration;
struct ModuleRegistry;

// The generated list: the 15 module registrations of this build, in order; the first is empty,
// each other adds one descriptor and one callback to the middle, load and unload lists. The last
// is the TLS module's.
void RegisterGeneratedModules();

// The global-callbacks unit's own engine module: its component requirements and a loaded flag.
// Registered by RegisterAllModules.
void RegisterGlobalCallbacksModule();
bool IsGlobalCallbacksModuleLoaded();

// The TLS module's registration (the last of the generated list; RegisterAllModules also runs it
// first).
void RegisterTLSModule();

// The one-time registration step, run by engine start-up before the load list and by shutdown
// before the unload list; later calls do nothing. The TLS module, the global-callbacks unit and
// the generated list register (so the TLS module's record and callbacks are entered twice),
// pending static initialisations run, and the registration-done list is invoked with the
// registry.
void RegisterAllModules(ModuleRegistry& registry);

// What the load callback does for one declaration: fill its player-loop systems (a system that
// is filled already keeps its callback; the second fill is reported), then run its load. The
// unload runs its unload, then clears the systems it still holds.
void LoadModuleDeclaration(const ModuleDeclaration& declaration);
void UnloadModuleDeclaration(const ModuleDeclaration& declaration);
