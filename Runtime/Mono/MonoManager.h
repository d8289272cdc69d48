// The scripting manager and the managed runtime's start and stop.
//
// The scripting manager is the global manager of table slot 5: the list of managed assemblies
// and their loaded images, the player's scripts, the common classes, the managed class of every
// native type and the native type of every managed engine class. ScriptingManager holds that
// state; the player's MonoManager adds assembly loading and the name map. It is loaded from the
// global managers file, and its PostLoad makes the managed side usable.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"


// Starts the runtime once per process, in this order: every internal call is registered
// (RegisterAllInternalCalls), the runtime is configured (preemptive thread suspension, signal
// chaining, debug symbols, arguments, folders, configuration file), started with the domain
// "Ravlik Root Domain", given the application configuration name
// "unused_application_configuration", and then the registered internal calls are pushed into
// it and the managed layout is checked.
// The engine's assemblies are opened from dataDirectory. The class libraries come from
// <dataDirectory>/mono/4.5 with the configuration <configDirectory>/mono/config when the build
// laid them out there, else from the system's installation; there the runtime also takes the
// class library compiled ahead of time when the build made it and it is complete.
// False, with an error, when the runtime cannot start (a second start included).
bool InitializeManagedRuntime(const char* configDirectory, const char* dataDirectory, int argc, const char* argv[]);
// Whether the file is a 64-bit ELF image whose headers and loaded segments lie within it: the
// class library compiled ahead of time (<dataDirectory>/mono/aot-cache/<architecture>/
// mscorlib.dll.so, made by the build) is used only then.
bool IsCompiledImageComplete(const char* path);
// Removes the script stack-trace callback and shuts the runtime down; it cannot start again.
void CleanupManagedRuntime();
// The folder given to InitializeManagedRuntime (empty before).
const char* GetManagedDataDirectory();

// Bits of an assembly's type code: the fallback class lookup of the first assembly searches
// the assemblies whose code shares a bit with this mask.
constexpr int32_t kAssemblyTypeSearchedMask = 6;
// The type code of the engine's module assemblies (searched by that lookup).
constexpr int32_t kEngineModuleAssemblyType = 2;
// The type code of script assemblies (the canvas UI system's, the game's): not searched.
constexpr int32_t kScriptAssemblyType = 1;

class ScriptingManager : public GlobalGameManager
{
public:
    // One (managed class, native type) pair of the class-to-native-type table.
    struct ClassNativeTypePair
    {
        ScriptingClassPtr klass;
        const TypeRecord* type;
    };

    // Takes table slot 5.
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // A new instance without constructor; null for a null class.
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

    // The player's scripts: sorted instance IDs without duplicates.
    const dynamic_array<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }
    dynamic_array<PPtr<MonoScript>>& GetScripts() { return m_Scripts; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // Assembly file names (index = assembly index) and their type codes.
    dynamic_array<basic_string>& GetAssemblyNames() { return m_AssemblyNames; }
    const dynamic_array<basic_string>& GetAssemblyNames() const { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    ScriptingImagePtr GetAssemblyImage(int32_t index) const;
    // Appends an assembly unless one of that file name is listed already.
    void AddAssembly(const char* fileName, int32_t type);
    // The engine's own assemblies as a player build lists them first ("KestuEngine.dll", the
    // shared-internals and core modules), then the module assemblies the class proxies name,
    // then the canvas UI system's script assembly "KestuEngine.UI.dll".
    void AddEngineAssemblies();
    int32_t GetAssemblyCount() const { return int32_t(m_Images.size()); }

    // The managed class wrapping objects of the type index (its own or its nearest base type's);
    // null when none, and for indices past the table.
    ScriptingClassPtr GetScriptingClassForTypeIndex(uint32_t typeIndex) const;
    // The native type of exactly this managed class (bisection over the sorted pairs), else null.
    const TypeRecord* NativeTypeOfClass(ScriptingClassPtr klass) const;
    // The class of the System.Type and NativeTypeOfClass of it; both null for a null type. Each
    // thread remembers the answer per runtime type until the class tables are rebuilt, the
    // manager goes or the runtime stops, so repeated lookups make no runtime call.
    ClassNativeTypePair ClassAndNativeTypeOfSystemType(ScriptingObjectPtr systemType) const;
    const dynamic_array<ScriptingClassPtr>& GetClassesPerType() const { return m_ClassPerType; }
    const dynamic_array<ClassNativeTypePair>& GetClassNativeTypePairs() const { return m_ClassNativeTypePairs; }

    // Refills the class-per-type array and the class-to-native-type pairs from the registry.
    void BuildScriptingClassTables();

    // The cache map: one script cache per class, holding one reference of each cache in it.
    // The cache of the class, or null.
    MonoScriptCache* FindScriptCache(ScriptingClassPtr klass) const;
    // Enters the cache unless the map already holds one for its class.
    void RegisterScriptCache(MonoScriptCache* cache);
    // When only the map's reference is left, removes the entry and drops that reference.
    void ReleaseScriptCacheIfLast(MonoScriptCache* cache);
    size_t GetScriptCacheCount() const { return m_ScriptCaches.size(); }

    // After the load: why the managed side cannot run at all (an engine assembly that every
    // script needs could not be opened, each one logged with its reason), else empty. The
    // managed side is then left unstarted.
    const basic_string& GetStartupError() const { return m_StartupError; }

    // The serialized form after the GlobalGameManager part (version 3): "m_Scripts" (set of
    // PPtr<MonoScript>), "m_AssemblyNames" (vector of string), "m_AssemblyTypes" (vector of int).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // Sorts the script list and drops repeated IDs.
    void SortScripts();

    dynamic_array<PPtr<MonoScript>> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    dynamic_array<ScriptingClassPtr> m_ClassPerType;
    dynamic_array<ClassNativeTypePair> m_ClassNativeTypePairs;
    dynamic_array<basic_string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_Images;
    HashMap<ScriptingClassPtr, MonoScriptCache*> m_ScriptCaches;
    basic_string m_StartupError;
};

class MonoManager : public ScriptingManager
{
    REGISTER_CLASS(MonoManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    // The start after loading: opens the assemblies, starts the managed side (synchronisation
    // context, unhandled-exception catcher), rebuilds the common classes, passes the project
    // folder to the stack-trace utility, builds the class tables, installs the script stack-trace
    // callback of the log and tells the afterScriptingManagerLoaded listeners.
    void PostLoad(int32_t mode) override;

    // A copy of the name when the index has a loaded image, else empty.
    basic_string GetAssemblyName(int32_t index) const;
    int32_t GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    // By full name or name without directory and extension; -1 when not loaded.
    int32_t GetAssemblyIndexFromName(const char* name) const;
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void LoadAssemblies();

    HashMap<basic_string, int32_t> m_AssemblyNameMap;
    bool m_IsBeingDestroyed;
};

// The scripting manager of table slot 5, which must exist.
ScriptingManager& GetScriptingManager();
MonoManager& GetMonoManager();

template<class TransferFunction>
void ScriptingManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Scripts, "m_Scripts", "set");
    if (transfer.IsReading())
        SortScripts();
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
    transfer.Align();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    ScriptingManager::Transfer(transfer);
}
