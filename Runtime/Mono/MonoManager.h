// The scripting manager's assembly side and the managed runtime's start and stop.
//
// MonoManager owns the list of managed assemblies and their loaded images; scripting code finds
// classes through it (FindScriptingClass). It holds the assembly list, the name map and the
// being-destroyed state.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

// Starts the runtime once per process, in this order: every internal call is registered
// (RegisterAllInternalCalls), the runtime is configured (preemptive thread suspension, signal
// chaining, debug symbols, configuration file), started with the domain "Ravlik Root Domain",
// given the application configuration name "unused_application_configuration", and then the
// registered internal calls are pushed into it and the managed layout is checked.
// dataDirectory holds the engine's assemblies; the runtime's class libraries come from
// <dataDirectory>/mono/4.5 when that exists, else from the system's installation.
// False, with an error, when the runtime cannot start (a second start included).
bool InitializeManagedRuntime(const char* configDirectory, const char* dataDirectory, int argc, const char* argv[]);
// Removes the script stack-trace callback and shuts the runtime down; it cannot start again.
void CleanupManagedRuntime();
// The folder given to InitializeManagedRuntime (empty before).
const char* GetManagedDataDirectory();

class MonoManager
{
public:
    MonoManager();
    ~MonoManager();
    MonoManager(const MonoManager&) = delete;
    MonoManager& operator=(const MonoManager&) = delete;

    // Assembly file names (index = assembly index) and their type codes; a code sharing a bit
    // with 6 marks an assembly that the fallback class lookup searches.
    dynamic_array<basic_string>& GetAssemblyNames() { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }

    // The start after loading: opens the assemblies, checks the managed layout the engine
    // relies on and reports unregistered internal calls, passes the project folder to the
    // managed stack-trace utility and installs the script stack-trace callback of the log.
    void PostLoad();

    // A copy of the name when the index has a loaded image, else empty.
    basic_string GetAssemblyName(int32_t index) const;
    int32_t GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    ScriptingImagePtr GetAssemblyImage(int32_t index) const;
    int32_t GetAssemblyCount() const { return int32_t(m_Images.size()); }
    // By full name or name without directory and extension; -1 when not loaded.
    int32_t GetAssemblyIndexFromName(const char* name) const;
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

private:
    void LoadAssemblies();

    dynamic_array<basic_string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_Images;
    HashMap<basic_string, int32_t> m_AssemblyNameMap;
    bool m_IsBeingDestroyed;
};

// The scripting manager; it must exist.
MonoManager& GetMonoManager();
