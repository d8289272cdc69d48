// The game's scripts in a build: C# sources compiled with mcs against the engine's managed
// assemblies into the game assembly ("Assembly-CSharp.dll"), prebuilt assemblies copied in, and
// the managed runtime started over them so that the builder can make and fill script instances.
//
// The runtime starts once per process and keeps every assembly it opened: later builds in the
// same process reuse it, and see the first version of an assembly of a given name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Tools/ContentBuild/ContentDescription.h"

class RuntimeInitializeOnLoadManager;

// Assemblies the player opens by file name get the game's type code: the fallback class lookup
// does not search them.
constexpr int32_t kContentGameAssemblyType = kScriptAssemblyType;

struct ContentGameAssembly
{
    // As the player opens it from its managed folder.
    std::string fileName;
    // Where this build put it.
    std::string stagedPath;
};

class ContentScripts
{
public:
    // compiler: the mcs to run (found on the PATH when it names no folder).
    ContentScripts(std::string engineManagedFolder, std::string compiler);

    // Compiles the sources and copies the assemblies of the description into stagedManaged;
    // false with the problems reported (a script that does not compile: mcs's messages).
    bool Prepare(const ContentDescription& description, const std::string& stagedManaged, ContentDescription& report);
    const std::vector<ContentGameAssembly>& Assemblies() const { return m_Assemblies; }

    // Starts the runtime (once per process) and the scripting manager with the engine's
    // assemblies and the game's; false with an error when an assembly does not open.
    bool Start(MonoManager& manager, ContentDescription& report);
    // Fills the initialise-on-load tables with the methods marked [RuntimeInitializeOnLoadMethod]
    // in the started assemblies: the engine's methods in the engine's lists, the game's in the
    // game's, in assembly, class and declaration order, under the phase the load type names
    // (BeforeSceneLoad the before phase, any other the after phase). A marked method the player
    // cannot call (an instance method, one with parameters, one of a nested or generic class) is
    // left out with a warning. Call it before NameAssembliesForPlayer.
    void FillInitializeOnLoadTables(const MonoManager& manager, RuntimeInitializeOnLoadManager& tables) const;
    // The scripting manager then names the game's assemblies as the player opens them.
    void NameAssembliesForPlayer(MonoManager& manager) const;

    // The class of "Namespace.Class" (the namespace before the last dot), from the assembly
    // named or else the game's assemblies in order; null, with the problem told, when none has it.
    ScriptingClassPtr FindClass(const std::string& fullName, const std::string& assembly, std::string& problem) const;

private:
    bool Compile(const std::vector<const DescribedScript*>& sources, const std::string& stagedManaged, ContentDescription& report);

    std::string m_EngineManaged;
    std::string m_Compiler;
    std::vector<ContentGameAssembly> m_Assemblies;
    std::vector<std::string> m_References;
};

// Copies a file; false with an error logged.
bool CopyContentFile(const std::string& from, const std::string& to);
// Runs a program (found on the PATH when its name has no folder) with its output in logPath, or
// the builder's own output without log; its exit status, or -1 when it did not run.
int RunContentProgram(const std::vector<std::string>& arguments, const std::string& logPath);
