// The generated module registration the player's main runs at start-up.
#pragma once

// The module-registration hook that `main` runs before it logs the registered managed modules;
// the engine's modules register themselves, so it has nothing to do.
void RegisterModulesHook();
// The table of registered managed modules (empty: a single terminating entry).
const void* RegisteredMonoModules();
