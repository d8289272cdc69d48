// The managed runtime for test binaries that call scripts. Linking this harness starts Mono
// once for the process, before the first test and after the engine's own start, with the
// stand-in core module "KestuEngine.CoreModule.dll" first in the scripting manager's assembly
// list and the binary's own assemblies after it; it stops Mono after the last test. Mono
// cannot start twice in a process, and it owns the signals: no death tests in such binaries.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

// Adds an assembly of the managed test folder to the scripting manager's list. Declare at
// namespace scope: static ManagedTestAssembly s_Assembly("KestuTests.Scripting.dll");
struct ManagedTestAssembly
{
    explicit ManagedTestAssembly(const char* fileName, int32_t assemblyType = 2);
};

// Runs right before the runtime starts, as the engine's internal-call registration does.
struct ManagedTestStartupHook
{
    explicit ManagedTestStartupHook(void (*function)());
};

// The folder the C# test assemblies are built into.
const char* GetManagedTestDirectory();
// Opens an assembly of that folder that is not on the list (deliberately faulty fixtures).
ScriptingImagePtr OpenManagedTestAssembly(const char* fileName);
