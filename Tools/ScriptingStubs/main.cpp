// kestu_scripting_stubs: writes the C# stand-ins of the engine's managed module assemblies from
// the scripting-class tables that the module declarations list and the class proxies that
// native code looks up, and builds them with mcs. It links the engine to walk the declarations.
// Every namespace, class (nested and generic ones included), method and proxy field that the
// tables name exists in the stand-ins; methods are empty, and the few whose answer the engine
// uses answer the neutral value. For the core module, whose real sources exist, only
// the types those sources (and the sources given with them) do not declare are written, into
// one file that the core module is built with. The stand-in assemblies it builds are listed, one
// path a line, in "<stub folder>/StandInModules.txt" (the facade forwards their types).
//
//     kestu_scripting_stubs <stub folder> <managed folder> <mcs> [declared .cs files...]
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassProxyDefinitions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
struct StubType
{
    std::string name; // with its arity suffix
    std::vector<std::string> methods;
    std::vector<std::pair<std::string, std::string>> fields; // name, type
    std::vector<std::unique_ptr<StubType>> nested;

    StubType& Child(const std::string& childName)
    {
        for (auto& child : nested)
            if (child->name == childName)
                return *child;
        nested.push_back(std::make_unique<StubType>());
        nested.back()->name = childName;
        return *nested.back();
    }
};

// assembly -> namespace -> top-level types
std::map<std::string, std::map<std::string, StubType>> s_Assemblies;
std::vector<std::string> s_AssemblyOrder;

StubType& TypeAt(const std::string& assembly, const std::string& nameSpace, const std::string& path)
{
    if (s_Assemblies.find(assembly) == s_Assemblies.end())
        s_AssemblyOrder.push_back(assembly);
    std::map<std::string, StubType>& types = s_Assemblies[assembly];
    size_t slash = path.find('/');
    StubType* type = &types.try_emplace(nameSpace + "|" + path.substr(0, slash)).first->second;
    type->name = path.substr(0, slash);
    while (slash != std::string::npos)
    {
        const size_t next = path.find('/', slash + 1);
        type = &type->Child(path.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1));
        slash = next;
    }
    return *type;
}

void AddMethod(StubType& type, const std::string& method)
{
    for (const std::string& existing : type.methods)
        if (existing == method)
            return;
    type.methods.push_back(method);
}

// The proxies as data: one loop over them instead of a call per entry.
struct StubProxy
{
    const char* assembly;
    const char* nameSpace;
    const char* enclosingClass;
    const char* className;
};
#define STUB_PROXY(assembly, nameSpace, enclosingClass, className, proxyName) {assembly, nameSpace, enclosingClass, className},
const StubProxy kProxies[] = {KESTU_SCRIPTING_CLASS_PROXIES(STUB_PROXY)};
#undef STUB_PROXY

struct StubField
{
    const char* assembly;
    const char* className;
    const char* managedName;
    const char* managedType;
};
#define STUB_FIELD(assembly, className, propertyName, managedName, managedType) {assembly, className, managedName, managedType},
const StubField kFields[] = {KESTU_SCRIPTING_CLASS_PROXY_FIELDS(STUB_FIELD)};
#undef STUB_FIELD

// The tables of every module declaration, then the class proxies and their fields.
void CollectTables()
{
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
        for (const ScriptingClassTableDescription& (*describe)() : declaration->scriptingClassTables)
        {
            const ScriptingClassTableDescription& table = describe();
            for (size_t i = 0; i < table.slotCount; ++i)
            {
                const ScriptingClassSlotDefinition& slot = table.slots[i];
                StubType& type = TypeAt(slot.assemblyFileName, slot.nameSpace, slot.className);
                if (slot.methodName != nullptr)
                    AddMethod(type, slot.methodName);
            }
        }
    for (const StubProxy& proxy : kProxies)
        TypeAt(proxy.assembly, proxy.nameSpace,
            proxy.enclosingClass[0] != '\0' ? std::string(proxy.enclosingClass) + "/" + proxy.className : std::string(proxy.className));
    for (const StubField& field : kFields)
        TypeAt(field.assembly, "KestuEngine", field.className).fields.emplace_back(field.managedName, field.managedType);
}

// Types the given C# sources declare, as "namespace|Outer/Inner" (generic names with arity).
std::set<std::string> ScanDeclaredTypes(const std::vector<std::string>& files)
{
    std::set<std::string> declared;
    for (const std::string& file : files)
    {
        std::ifstream in(file);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        // Tokens: identifiers and the punctuation that matters, comments and literals dropped.
        std::vector<std::string> tokens;
        for (size_t i = 0; i < text.size();)
        {
            const char c = text[i];
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
                i = text.find('\n', i) == std::string::npos ? text.size() : text.find('\n', i);
            else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
                i = text.find("*/", i + 2) == std::string::npos ? text.size() : text.find("*/", i + 2) + 2;
            else if (c == '"' || c == '\'')
            {
                const bool verbatim = i > 0 && text[i - 1] == '@';
                for (++i; i < text.size() && text[i] != c; ++i)
                    if (text[i] == '\\' && !verbatim)
                        ++i;
                ++i;
            }
            else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            {
                size_t end = i;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.'))
                    ++end;
                tokens.push_back(text.substr(i, end - i));
                i = end;
            }
            else
            {
                if (std::strchr("{}<>,;:", c) != nullptr)
                    tokens.emplace_back(1, c);
                ++i;
            }
        }
        struct Scope
        {
            std::string nameSpace;
            std::string typePath;
        };
        std::vector<Scope> scopes{Scope{}};
        Scope pending;
        bool hasPending = false;
        for (size_t t = 0; t < tokens.size(); ++t)
        {
            const std::string& token = tokens[t];
            if (token == "namespace" && t + 1 < tokens.size())
            {
                const Scope& outer = scopes.back();
                pending = Scope{outer.nameSpace.empty() ? tokens[t + 1] : outer.nameSpace + "." + tokens[t + 1], ""};
                hasPending = true;
            }
            else if ((token == "class" || token == "struct" || token == "interface" || token == "enum") && t + 1 < tokens.size() &&
                     std::isalpha(static_cast<unsigned char>(tokens[t + 1][0])))
            {
                std::string name = tokens[t + 1];
                if (t + 2 < tokens.size() && tokens[t + 2] == "<")
                {
                    int arity = 1;
                    for (size_t k = t + 3; k < tokens.size() && tokens[k] != ">"; ++k)
                        arity += tokens[k] == "," ? 1 : 0;
                    name += "`" + std::to_string(arity);
                }
                const Scope& outer = scopes.back();
                pending = Scope{outer.nameSpace, outer.typePath.empty() ? name : outer.typePath + "/" + name};
                declared.insert(pending.nameSpace + "|" + pending.typePath);
                hasPending = true;
            }
            else if (token == "{")
            {
                scopes.push_back(hasPending ? pending : scopes.back());
                hasPending = false;
            }
            else if (token == "}" && scopes.size() > 1)
                scopes.pop_back();
            else if (token == ";")
                hasPending = false;
        }
    }
    return declared;
}

// The answer of the stand-in methods whose result the engine reads.
const char* MethodSignature(const std::string& method)
{
    if (method == "Internal_ApplicationWantsToQuit")
        return "bool %s() { return true; }";
    if (method == "GetGUITargetAttrValue")
        return "int %s() { return -1; }";
    if (method == "EndGUIFromException")
        return "bool %s() { return false; }";
    if (method == "Internal_BuiltinRuntimeReflectionSystem_New" || method == "get_Internal_ScriptableRuntimeReflectionSystemSettings_instance")
        return "object %s() { return null; }";
    return "void %s() {}";
}

bool IsInterfaceName(const std::string& name)
{
    return name.size() > 2 && name[0] == 'I' && std::isupper(static_cast<unsigned char>(name[1])) &&
           std::islower(static_cast<unsigned char>(name[2]));
}

std::string Declaration(const std::string& name)
{
    const size_t grave = name.find('`');
    if (grave == std::string::npos)
        return name;
    std::string result = name.substr(0, grave) + "<";
    const int arity = std::atoi(name.c_str() + grave + 1);
    for (int i = 1; i <= arity; ++i)
        result += (i > 1 ? ", T" : "T") + std::to_string(i);
    return result + ">";
}

void WriteType(std::ostream& out, const StubType& type, const std::string& indent)
{
    const bool isInterface = IsInterfaceName(type.name);
    out << indent << "public " << (isInterface ? "interface " : "class ") << Declaration(type.name) << "\n" << indent << "{\n";
    for (const auto& field : type.fields)
        out << indent << "    public " << field.second << " " << field.first << ";\n";
    char line[512];
    for (const std::string& method : type.methods)
    {
        if (isInterface)
            std::snprintf(line, sizeof(line), "void %s();", method.c_str());
        else
        {
            char body[256];
            std::snprintf(body, sizeof(body), MethodSignature(method), method.c_str());
            std::snprintf(line, sizeof(line), "public static %s", body);
        }
        out << indent << "    " << line << "\n";
    }
    for (const auto& child : type.nested)
        WriteType(out, *child, indent + "    ");
    out << indent << "}\n";
}

enum class Written
{
    kFailed,
    kUnchanged,
    kChanged,
};

// The file is written only when its text changes: the tool runs again whenever the engine it
// links changes, and an untouched file leaves what is built from it up to date.
Written WriteAssembly(const std::string& assembly, const std::string& path, const std::set<std::string>& declared)
{
    std::ostringstream out;
    out << "// Made by kestu_scripting_stubs from the engine's scripting-class tables; do not edit.\n";
    out << "#pragma warning disable 649\n";
    for (const auto& entry : s_Assemblies[assembly])
    {
        const std::string nameSpace = entry.first.substr(0, entry.first.find('|'));
        if (declared.count(nameSpace + "|" + entry.second.name) != 0)
            continue;
        out << "namespace " << nameSpace << "\n{\n";
        WriteType(out, entry.second, "    ");
        out << "}\n";
    }
    const std::string text = out.str();
    std::ifstream existing(path);
    if (existing)
    {
        std::ostringstream previous;
        previous << existing.rdbuf();
        if (previous.str() == text)
            return Written::kUnchanged;
    }
    std::ofstream file(path);
    file << text;
    return file ? Written::kChanged : Written::kFailed;
}
}

int main(int argc, char** argv)
{
    static const char* const kStubsUsage =
        "<stub folder> <managed folder> <mcs> [declared .cs files...] [--assembly <name.dll> <declared .cs files...>]...";
    static const char* const kPositional[] = {"<stub folder>", "<managed folder>", "<mcs>"};
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kStubsUsage);
    if (argc < 4)
        return ToolUsageError(argv[0], kStubsUsage, "%s is missing", kPositional[argc - 1]);
    const std::string stubFolder = argv[1];
    const std::string managedFolder = argv[2];
    const std::string mcs = argv[3];
    CollectTables();
    // The core module's sources come first; each "--assembly" names a module whose real sources follow.
    std::map<std::string, std::vector<std::string>> sources;
    std::string current = kCoreModuleAssemblyName;
    sources[current];
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--assembly") == 0 && i + 1 >= argc)
            return ToolUsageError(argv[0], kStubsUsage, "'--assembly' needs a value");
        if (std::strcmp(argv[i], "--assembly") == 0)
        {
            current = argv[++i];
            sources[current];
        }
        else
            sources[current].push_back(argv[i]);
    }
    std::ostringstream standIns;
    for (const std::string& assembly : s_AssemblyOrder)
    {
        const std::string baseName = assembly.substr(0, assembly.size() - 4);
        // Modules with real sources are built with them elsewhere; they get only the missing types.
        const auto declaredSources = sources.find(assembly);
        if (declaredSources != sources.end())
        {
            if (WriteAssembly(assembly, stubFolder + "/" + baseName + ".Stubs.cs", ScanDeclaredTypes(declaredSources->second)) == Written::kFailed)
                return 1;
            continue;
        }
        const std::string source = stubFolder + "/" + baseName + ".cs";
        const std::string output = managedFolder + "/" + assembly;
        const Written written = WriteAssembly(assembly, source, {});
        if (written == Written::kFailed)
            return 1;
        standIns << output << "\n";
        if (written == Written::kUnchanged && std::ifstream(output))
            continue;
        const std::string command = "\"" + mcs + "\" -nologo -target:library -out:\"" + output + "\" \"" + source + "\"";
        if (std::system(command.c_str()) != 0)
        {
            // Without its source the next run writes and builds the assembly again.
            std::remove(source.c_str());
            std::fprintf(stderr, "kestu_scripting_stubs: building %s failed\n", assembly.c_str());
            return 1;
        }
    }
    // A module with sources that no table names gets an empty file, so each module's build has one.
    for (const auto& declared : sources)
    {
        if (std::find(s_AssemblyOrder.begin(), s_AssemblyOrder.end(), declared.first) != s_AssemblyOrder.end())
            continue;
        const std::string baseName = declared.first.substr(0, declared.first.size() - 4);
        if (WriteAssembly(declared.first, stubFolder + "/" + baseName + ".Stubs.cs", {}) == Written::kFailed)
            return 1;
    }
    std::ofstream list(stubFolder + "/StandInModules.txt");
    list << standIns.str();
    return list ? 0 : 1;
}
