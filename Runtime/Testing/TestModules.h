// Test set-up from the module declarations (Runtime/Utilities/ModuleDeclaration.h): a test names
// the modules it needs and gets exactly those (with the modules they depend on), registered the
// way start-up registers them.
#pragma once
#include <initializer_list>

// Only the named modules and their dependencies are seen by every later walk of this process.
// A name the build does not declare fails the test.
void UseTestModules(std::initializer_list<const char*> names);
// The classes the used modules declare, in the known-class table's order; not yet numbered.
void RegisterTestModuleClasses();
// The module registry's entries of the used modules, then its load list: their player-loop
// systems are filled and their loads run. Once per process, as at start-up.
void LoadTestModules();
// The internal calls of the used modules.
void RegisterTestModuleInternalCalls();
