// The managed runtime for test binaries that call scripts. Linking this harness starts Mono
// once for the process the way the player does: after the engine's own start it registers and
// numbers the build's classes, starts the runtime from the build's managed folder (the player's
// Data/Managed, class libraries included) and makes the scripting manager through its class's
// factory, with the engine's assemblies ("KestuEngine.dll", then the module assemblies, the
// stand-ins of the module assemblies that scripting-class tables name included) first
// in its list and the binary's own assemblies after them; it stops Mono after the last test.
// Mono cannot start twice in a process, and it owns the signals: no death tests in such binaries.
#pragma once
#include <cstdint>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Adds an assembly of the managed test folder to the scripting manager's list. Declare at
// namespace scope: static ManagedTestAssembly s_Assembly("KestuTests.Scripting.dll");
// By default it gets the engine modules' type code, searched by the first assembly's fallback
// class lookup.
struct ManagedTestAssembly
{
    explicit ManagedTestAssembly(const char* fileName, int32_t assemblyType = kEngineModuleAssemblyType);
};

// Runs right before the classes are numbered and the runtime starts: registers the binary's
// own test classes and, like the engine's internal-call registration, its test bindings.
struct ManagedTestStartupHook
{
    explicit ManagedTestStartupHook(void (*function)());
};

// The folder the C# assemblies are built into: the build's Data/Managed.
const char* GetManagedTestDirectory();
// Opens an assembly of that folder that is not on the list (deliberately faulty fixtures).
ScriptingImagePtr OpenManagedTestAssembly(const char* fileName);
// A class of the engine's core module in the "KestuEngine" namespace (null when missing).
ScriptingClassPtr CoreModuleClass(const char* name);
