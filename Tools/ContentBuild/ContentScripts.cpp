#include "Tools/ContentBuild/ContentScripts.h"
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Tools/ContentBuild/ContentBuilder.h"

extern char** environ;

namespace
{
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

} // namespace

int RunContentProgram(const std::vector<std::string>& arguments, const std::string& logPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logPath.empty())
    {
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CopyContentFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out || !(out << in.rdbuf()) || !out.flush())
    {
        ErrorStringMsg("The content builder could not copy '%s' to '%s'.", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

ContentScripts::ContentScripts(std::string engineManagedFolder, std::string compiler)
    : m_EngineManaged(std::move(engineManagedFolder)), m_Compiler(std::move(compiler))
{
}

bool ContentScripts::Prepare(const ContentDescription& description, const std::string& stagedManaged, ContentDescription& report)
{
    // The engine's assemblies are what scripts compile against.
    if (DIR* folder = opendir(m_EngineManaged.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name.rfind("KestuEngine", 0) == 0 && EndsWith(name, ".dll"))
                m_References.push_back(m_EngineManaged + "/" + name);
        }
        closedir(folder);
    }
    std::sort(m_References.begin(), m_References.end());
    if (m_References.empty() && !description.scripts.empty())
    {
        report.AddError(description.scripts.front().at, "no engine assemblies in '" + m_EngineManaged + "' to build the scripts against");
        return false;
    }

    bool ok = true;
    std::vector<const DescribedScript*> sources;
    for (const DescribedScript& script : description.scripts)
    {
        if (!script.isAssembly)
        {
            sources.push_back(&script);
            continue;
        }
        const std::string fileName = FileNameOf(script.path);
        const bool twice = std::any_of(m_Assemblies.begin(), m_Assemblies.end(), [&](const ContentGameAssembly& a) { return a.fileName == fileName; });
        if (twice || fileName == kContentGameAssembly)
        {
            report.AddError(script.at, "the assembly name '" + fileName + "' is taken" + (twice ? "" : " by the compiled scripts"));
            ok = false;
            continue;
        }
        const std::string staged = stagedManaged + "/" + fileName;
        if (access(script.path.c_str(), R_OK) != 0 || !CopyContentFile(script.path, staged))
        {
            report.AddError(script.at, "cannot read the assembly '" + script.path + "'");
            ok = false;
            continue;
        }
        // Its debug symbols come along when they are there.
        if (access((script.path + ".mdb").c_str(), R_OK) == 0)
            CopyContentFile(script.path + ".mdb", staged + ".mdb");
        m_Assemblies.push_back(ContentGameAssembly{fileName, staged});
        m_References.push_back(staged);
    }
    if (!ok)
        return false;
    return sources.empty() || Compile(sources, stagedManaged, report);
}

bool ContentScripts::Compile(const std::vector<const DescribedScript*>& sources, const std::string& stagedManaged, ContentDescription& report)
{
    const std::string output = stagedManaged + "/" + kContentGameAssembly;
    std::vector<std::string> arguments = {m_Compiler, "-nologo", "-debug", "-target:library", "-out:" + output};
    for (const std::string& reference : m_References)
        arguments.push_back("-r:" + reference);
    for (const DescribedScript* source : sources)
    {
        if (access(source->path.c_str(), R_OK) != 0)
        {
            report.AddError(source->at, "cannot read the script '" + source->path + "'");
            return false;
        }
        arguments.push_back(source->path);
    }
    const std::string log = stagedManaged + "/mcs.log";
    const int status = RunContentProgram(arguments, log);
    std::string messages = ReadWholeFile(log);
    std::remove(log.c_str());
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r'))
        messages.pop_back();
    if (status == -1)
    {
        report.AddError(sources.front()->at, "cannot run the C# compiler '" + m_Compiler + "'");
        return false;
    }
    if (status != 0)
    {
        report.AddError(sources.front()->at, "the scripts do not compile:\n" + messages);
        return false;
    }
    m_Assemblies.push_back(ContentGameAssembly{kContentGameAssembly, output});
    return true;
}

bool ContentScripts::Start(MonoManager& manager, ContentDescription& report)
{
    if (!IsManagedRuntimeInitialized())
    {
        const char* arguments[] = {"kestu-content-build"};
        if (!InitializeManagedRuntime(m_EngineManaged.c_str(), m_EngineManaged.c_str(), 1, arguments))
        {
            report.AddError(ContentLocation(), "the managed runtime did not start on '" + m_EngineManaged + "'");
            return false;
        }
    }
    // The JSON handler tables are made when the scripting manager has loaded. The GUI module is
    // loaded first, as in the player: without it the JSON tables have no style row and a skin's
    // described styles would be read as nothing. It adds the files' style rows too.
    LoadJSONSerializeModule();
    LoadIMGUIModule();
    manager.AddEngineAssemblies();
    // The builder only looks at the classes: the player's start-up check of the internal calls is
    // the player's to print.
    SetUnregisteredInternalCallsLogged(false);
    for (const ContentGameAssembly& assembly : m_Assemblies)
        manager.AddAssembly(assembly.stagedPath.c_str(), kContentGameAssemblyType);
    manager.PostLoad(kPostLoadModeDefault);
    SetUnregisteredInternalCallsLogged(true);
    bool ok = true;
    for (int32_t i = 0; i < manager.GetAssemblyCount(); ++i)
    {
        const basic_string& name = manager.GetAssemblyNames()[size_t(i)];
        if (!name.empty() && manager.GetAssemblyImage(i) == nullptr)
        {
            report.AddError(ContentLocation(), std::string("the assembly '") + name.c_str() + "' does not open");
            ok = false;
        }
    }
    return ok;
}

namespace
{
int32_t IndexOfName(RuntimeInitializeOnLoadManager::NameList& names, const char* name)
{
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] == name)
            return int32_t(i);
    }
    names.push_back(basic_string(name, MemLabelIdentifier::Manager));
    return int32_t(names.size() - 1);
}
} // namespace

void ContentScripts::FillInitializeOnLoadTables(const MonoManager& manager, RuntimeInitializeOnLoadManager& tables) const
{
    const ScriptingClassPtr marker = FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", "RuntimeInitializeOnLoadMethodAttribute");
    const ScriptingFieldPtr loadTypeField = marker != nullptr ? ScriptingClassGetFieldFromName(marker, "m_LoadType") : nullptr;
    if (loadTypeField == nullptr)
    {
        ErrorStringMsg("The engine's assemblies have no RuntimeInitializeOnLoadMethodAttribute with a load type: no method runs on load.");
        return;
    }
    for (int32_t i = 0; i < manager.GetAssemblyCount(); ++i)
    {
        const bool engine = manager.GetAssemblyTypes()[size_t(i)] != kContentGameAssemblyType;
        const char* assemblyName = manager.GetAssemblyNames()[size_t(i)].c_str();
        for (const ContentGameAssembly& assembly : m_Assemblies)
        {
            if (assembly.stagedPath == assemblyName)
                assemblyName = assembly.fileName.c_str();
        }
        dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
        ScriptingImageGetClasses(manager.GetAssemblyImage(i), classes);
        for (ScriptingClassPtr klass : classes)
        {
            dynamic_array<ScriptingMethodPtr, 0> methods(MemLabelIdentifier::TempAlloc);
            ScriptingClassGetMethods(klass, methods);
            int32_t classIndex = -1;
            for (ScriptingMethodPtr method : methods)
            {
                const ScriptingObjectPtr attribute = ScriptingMethodGetAttribute(method, marker);
                if (attribute == nullptr)
                    continue;
                if (ScriptingMethodIsInstance(method) || ScriptingMethodGetArgumentCount(method) != 0 ||
                    ScriptingClassGetDeclaringType(klass) != nullptr || ScriptingClassIsGeneric(klass))
                {
                    const char* nameSpace = ScriptingClassGetNamespace(klass);
                    WarningStringMsg("%s%s%s::%s is marked to run on load, but only static methods without parameters of top-level, "
                                     "non-generic classes run: the build leaves it out.",
                        nameSpace, nameSpace[0] != '\0' ? "." : "", ScriptingClassGetName(klass), ScriptingMethodGetName(method));
                    continue;
                }
                int32_t loadType = 0;
                std::memcpy(&loadType, reinterpret_cast<const char*>(attribute) + ScriptingFieldGetOffset(loadTypeField), sizeof(loadType));
                RuntimeInitializeOnLoadManager::MethodInfoList& methodInfos = tables.GetClassMethodInfos();
                RuntimeInitializeOnLoadManager::ClassInfoList& classInfos = tables.GetClassInfos();
                if (classIndex < 0)
                {
                    RuntimeInitializeOnLoadManager::ClassInfo info;
                    info.m_AssemblyNameIndex = IndexOfName(tables.GetAssemblyNames(), assemblyName);
                    info.m_NamespaceIndex = IndexOfName(tables.GetNamespaceNames(), ScriptingClassGetNamespace(klass));
                    info.m_ClassName = ScriptingClassGetName(klass);
                    info.m_MethodIndex = int32_t(methodInfos.size());
                    info.m_IsKestuClass = engine;
                    classInfos.push_back(info);
                    classIndex = int32_t(classInfos.size() - 1);
                }
                ++classInfos[size_t(classIndex)].m_NumOfMethods;
                RuntimeInitializeOnLoadManager::ClassMethodInfo methodInfo;
                methodInfo.m_ClassIndex = classIndex;
                methodInfo.m_MethodName = ScriptingMethodGetName(method);
                methodInfos.push_back(methodInfo);
                const int32_t methodIndex = int32_t(methodInfos.size() - 1);
                if (loadType == RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase)
                    (engine ? tables.GetBeforeKestuMethodExecutionOrders() : tables.GetBeforeMethodExecutionOrders()).push_back(methodIndex);
                else
                    (engine ? tables.GetAfterKestuMethodExecutionOrders() : tables.GetAfterMethodExecutionOrders()).push_back(methodIndex);
            }
        }
    }
}

void ContentScripts::NameAssembliesForPlayer(MonoManager& manager) const
{
    dynamic_array<basic_string>& names = manager.GetAssemblyNames();
    for (basic_string& name : names)
    {
        for (const ContentGameAssembly& assembly : m_Assemblies)
        {
            if (assembly.stagedPath == name.c_str())
                name.assign(assembly.fileName.c_str());
        }
    }
}

ScriptingClassPtr ContentScripts::FindClass(const std::string& fullName, const std::string& assembly, std::string& problem) const
{
    const size_t dot = fullName.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
    const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    bool assemblyFound = assembly.empty();
    // The description's own compiled scripts come first: a class they define hides one of the
    // same name in a prebuilt assembly, which then keep their listed order.
    for (int compiled = 1; compiled >= 0; --compiled)
    {
        for (const ContentGameAssembly& game : m_Assemblies)
        {
            if ((game.fileName == kContentGameAssembly) != (compiled == 1) || (!assembly.empty() && game.fileName != assembly))
                continue;
            assemblyFound = true;
            if (ScriptingClassPtr klass = FindScriptingClass(game.stagedPath.c_str(), nameSpace.c_str(), name.c_str()))
                return klass;
        }
    }
    if (!assemblyFound)
    {
        // The engine's own script assemblies (the canvas UI's) hold components too.
        ScriptingManager* manager = GetScriptingManagerIfExists();
        const MonoManager* engine = manager != nullptr ? static_cast<const MonoManager*>(manager) : nullptr;
        for (int32_t i = 0; engine != nullptr && i < engine->GetAssemblyCount(); ++i)
        {
            if (engine->GetAssemblyNames()[size_t(i)] != assembly.c_str() || engine->GetAssemblyImage(i) == nullptr)
                continue;
            if (ScriptingClassPtr klass = FindScriptingClass(assembly.c_str(), nameSpace.c_str(), name.c_str()))
                return klass;
            problem = "no script class '" + fullName + "' in '" + assembly + "'";
            return nullptr;
        }
        problem = "the game has no assembly '" + assembly + "'";
    }
    else if (m_Assemblies.empty())
        problem = "no script class '" + fullName + "': the description has no scripts";
    else
        problem = "no script class '" + fullName + "' in " + (assembly.empty() ? std::string("the game's assemblies") : "'" + assembly + "'");
    if (assembly.empty())
    {
        // A component of the engine's own script assemblies is only taken where its assembly is
        // named: say which one has it.
        ScriptingManager* manager = GetScriptingManagerIfExists();
        const MonoManager* engine = manager != nullptr ? static_cast<const MonoManager*>(manager) : nullptr;
        for (int32_t i = 0; engine != nullptr && i < engine->GetAssemblyCount(); ++i)
        {
            const basic_string& engineAssembly = engine->GetAssemblyNames()[size_t(i)];
            if (engine->GetAssemblyImage(i) == nullptr)
                continue;
            ScriptingClassPtr klass = FindScriptingClass(engineAssembly.c_str(), nameSpace.c_str(), name.c_str());
            if (klass != nullptr && ClassifyScriptClass(klass) == kScriptTypeMonoBehaviour)
            {
                problem += "; the engine's '" + std::string(engineAssembly.c_str()) + "' has it: add \"assembly\": \"" + engineAssembly.c_str() + "\"";
                break;
            }
        }
    }
    return nullptr;
}
