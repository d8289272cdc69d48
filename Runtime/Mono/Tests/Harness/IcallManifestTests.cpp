// The internal calls of the built managed assemblies against Scripting/InternalCalls.manifest:
// every declared call is listed, in the listed spelling, and binds; the report of which bodies
// are the engine's and which are test fakes, by class.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
constexpr uint32_t kInternalCallFlag = 0x1000;

// section -> names
std::map<std::string, std::vector<std::string>> ReadManifest()
{
    std::map<std::string, std::vector<std::string>> sections;
    std::ifstream in(KESTU_ICALL_MANIFEST);
    std::string line;
    std::string section;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else
            sections[section].push_back(line);
    }
    return sections;
}

std::set<std::string> ManifestNames()
{
    std::set<std::string> names;
    for (const auto& section : ReadManifest())
        names.insert(section.second.begin(), section.second.end());
    return names;
}

std::string ClassName(const std::string& call)
{
    return call.substr(0, call.find("::"));
}

// One argument as the runtime spells it in a signature ("bool", "single&", "string[]",
// "KestuEngine.Vector3&") in the listed spelling ("System.Boolean", "System.Single&", ...).
std::string ListedArgument(std::string argument)
{
    static const std::map<std::string, std::string> kPrimitives = {
        {"bool", "System.Boolean"}, {"char", "System.Char"}, {"sbyte", "System.SByte"}, {"byte", "System.Byte"},
        {"int16", "System.Int16"}, {"uint16", "System.UInt16"}, {"int", "System.Int32"}, {"uint", "System.UInt32"},
        {"long", "System.Int64"}, {"ulong", "System.UInt64"}, {"single", "System.Single"}, {"double", "System.Double"},
        {"string", "System.String"}, {"object", "System.Object"}, {"intptr", "System.IntPtr"}, {"uintptr", "System.UIntPtr"},
        {"void", "System.Void"}, {"typedbyref", "System.TypedReference"}};
    std::string suffix;
    while (!argument.empty() && (argument.back() == '&' || argument.back() == ']' || argument.back() == '['))
    {
        suffix.insert(suffix.begin(), argument.back());
        argument.pop_back();
    }
    const auto primitive = kPrimitives.find(argument);
    return (primitive != kPrimitives.end() ? primitive->second : argument) + suffix;
}

// The runtime's signature text of a method ("bool,single&") in the listed form
// ("Namespace.Class::Method(System.Boolean,System.Single&)").
std::string ListedSignature(const std::string& className, const std::string& method, const std::string& runtimeArguments)
{
    std::string listed = className + "::" + method + "(";
    size_t at = 0;
    bool first = true;
    while (at < runtimeArguments.size())
    {
        size_t comma = runtimeArguments.find(',', at);
        if (comma == std::string::npos)
            comma = runtimeArguments.size();
        listed += (first ? "" : ",") + ListedArgument(runtimeArguments.substr(at, comma - at));
        first = false;
        at = comma + 1;
    }
    return listed + ")";
}

std::string FullClassName(MonoClass* klass)
{
    if (MonoClass* outer = mono_class_get_nesting_type(klass))
        return FullClassName(outer) + "/" + mono_class_get_name(klass);
    const std::string nameSpace = mono_class_get_namespace(klass);
    return (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(klass);
}

std::string ListedSignature(MonoMethod* method)
{
    char* arguments = mono_signature_get_desc(mono_method_signature(method), true);
    const std::string listed = ListedSignature(FullClassName(mono_method_get_class(method)), mono_method_get_name(method), arguments);
    mono_free(arguments);
    return listed;
}

struct DeclaredCall
{
    std::string listed;
    std::string assembly;
};

// Every internal call the engine's assemblies declare (the test assembly excluded).
std::vector<DeclaredCall> DeclaredCalls()
{
    std::vector<DeclaredCall> calls;
    MonoManager& manager = GetMonoManager();
    for (int32_t i = 0; i < manager.GetAssemblyCount(); ++i)
    {
        if (manager.GetAssemblyNames()[i] == kManagedTestAssemblyName)
            continue;
        dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
        ScriptingImageGetClasses(manager.GetAssemblyImage(i), classes);
        for (ScriptingClassPtr klass : classes)
        {
            void* iterator = nullptr;
            while (MonoMethod* method = mono_class_get_methods(reinterpret_cast<MonoClass*>(klass), &iterator))
            {
                uint32_t implementationFlags = 0;
                mono_method_get_flags(method, &implementationFlags);
                if ((implementationFlags & kInternalCallFlag) != 0)
                    calls.push_back(DeclaredCall{ListedSignature(method), manager.GetAssemblyNames()[i].c_str()});
            }
        }
    }
    return calls;
}

MonoMethod* CoreMethod(const char* nameSpace, const char* className, const char* method, int argumentCount)
{
    MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, nameSpace, className));
    return klass != nullptr ? mono_class_get_method_from_name(klass, method, argumentCount) : nullptr;
}
}

TEST(IcallManifest, ListsTheInterfaceOnce)
{
    const auto sections = ReadManifest();
    ASSERT_EQ(1u, sections.count("interface"));
    const std::vector<std::string>& interface = sections.at("interface");
    EXPECT_EQ(598u, interface.size());
    EXPECT_EQ(interface.size(), std::set<std::string>(interface.begin(), interface.end()).size());
    for (const std::string& name : interface)
    {
        EXPECT_NE(std::string::npos, name.find("::")) << name;
        EXPECT_EQ(')', name.back()) << name;
    }
}

TEST(IcallManifest, RuntimeSignaturesInTheListedSpelling)
{
    struct Case
    {
        const char* nameSpace;
        const char* className;
        const char* method;
        int argumentCount;
        const char* listed;
    };
    const Case cases[] = {
        {"KestuEngine", "GameObject", "SetActive", 1, "KestuEngine.GameObject::SetActive(System.Boolean)"},
        {"KestuEngine", "Object", "Internal_InstantiateSingle_Injected", 3,
            "KestuEngine.Object::Internal_InstantiateSingle_Injected(KestuEngine.Object,KestuEngine.Vector3&,KestuEngine.Quaternion&)"},
        {"KestuEngine", "GameObject", "get_scene_Injected", 1, "KestuEngine.GameObject::get_scene_Injected(KestuEngine.SceneManagement.Scene&)"},
        {"KestuEngine", "Component", "get_transform", 0, "KestuEngine.Component::get_transform()"},
        {"KestuEngine", "Component", "GetComponentFastPath", 2, "KestuEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)"},
        {"KestuEngine", "Object", "Destroy", 2, "KestuEngine.Object::Destroy(KestuEngine.Object,System.Single)"},
        {"KestuEngine", "Object", "FindObjectFromInstanceID", 1, "KestuEngine.Object::FindObjectFromInstanceID(System.Int32)"},
        {"KestuEngine", "NoAllocHelpers", "ExtractArrayFromList", 1, "KestuEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)"},
    };
    for (const Case& c : cases)
    {
        MonoMethod* method = CoreMethod(c.nameSpace, c.className, c.method, c.argumentCount);
        ASSERT_NE(nullptr, method) << c.method;
        EXPECT_EQ(c.listed, ListedSignature(method));
    }
    // The runtime's own spellings.
    EXPECT_EQ("A.B::M(System.String[],System.UInt16&,System.UIntPtr,KestuEngine.ParticleSystem/MainModule)",
        ListedSignature("A.B", "M", "string[],uint16&,uintptr,KestuEngine.ParticleSystem/MainModule"));
}

TEST(IcallManifest, EveryDeclaredCallIsListed)
{
    const std::set<std::string> listed = ManifestNames();
    const std::vector<DeclaredCall> declared = DeclaredCalls();
    EXPECT_GT(declared.size(), 200u);
    for (const DeclaredCall& call : declared)
        EXPECT_EQ(1u, listed.count(call.listed)) << call.listed << " (" << call.assembly << ")";
}

TEST(IcallManifest, DeclaredCountsOfTheEngineObjectClasses)
{
    std::map<std::string, int> counts;
    for (const DeclaredCall& call : DeclaredCalls())
        ++counts[ClassName(call.listed)];
    const std::map<std::string, int> expected = {{"KestuEngine.Object", 13}, {"KestuEngine.GameObject", 18}, {"KestuEngine.Component", 4},
        {"KestuEngine.Behaviour", 3}, {"KestuEngine.SceneManagement.Scene", 5}, {"KestuEngine.NoAllocHelpers", 1}};
    for (const auto& entry : expected)
        EXPECT_EQ(entry.second, counts[entry.first]) << entry.first;
}

// The other way round for the canvas and text classes: each declares every call listed for it,
// in the listed spelling, and no other.
TEST(IcallManifest, TheCanvasAndTextClassesDeclareEveryListedCall)
{
    const std::map<std::string, int> expected = {{"KestuEngine.Canvas", 21}, {"KestuEngine.CanvasGroup", 5},
        {"KestuEngine.CanvasRenderer", 21}, {"KestuEngine.RectTransformUtility", 3}, {"KestuEngine.UISystemProfilerApi", 3},
        {"KestuEngine.Font", 4}, {"KestuEngine.TextGenerator", 9}, {"KestuEngine.TextMesh", 1}};
    std::map<std::string, int> counts;
    std::set<std::string> declared;
    for (const DeclaredCall& call : DeclaredCalls())
    {
        ++counts[ClassName(call.listed)];
        declared.insert(call.listed);
    }
    std::map<std::string, int> listed;
    const auto sections = ReadManifest();
    for (const std::string& name : sections.at("interface"))
    {
        if (expected.count(ClassName(name)) == 0)
            continue;
        ++listed[ClassName(name)];
        EXPECT_EQ(1u, declared.count(name)) << name;
    }
    for (const auto& entry : expected)
    {
        EXPECT_EQ(entry.second, counts[entry.first]) << entry.first;
        EXPECT_EQ(entry.second, listed[entry.first]) << entry.first;
    }
}

TEST(IcallManifest, EveryDeclaredCallBinds)
{
    for (const DeclaredCall& call : DeclaredCalls())
        EXPECT_NE(nullptr, ResolveScriptingInternalCall(call.listed.c_str())) << call.listed;
}

// Printed in every run: by class, how many listed calls have the engine's body, a test fake, or
// none. The classes of the engine objects, the scene handle and the camera are the engine's alone.
TEST(IcallManifest, BoundReport)
{
    struct Family
    {
        int real = 0;
        int fake = 0;
        int missing = 0;
    };
    std::map<std::string, Family> families;
    for (const std::string& name : ManifestNames())
    {
        Family& family = families[ClassName(name)];
        const std::string shortName = name.substr(0, name.find('('));
        if (ResolveScriptingInternalCall(name.c_str()) == nullptr)
            ++family.missing;
        else if (IsManagedFake(shortName.c_str()))
            ++family.fake;
        else
            ++family.real;
    }
    Family total;
    std::printf("%-70s %5s %5s %8s\n", "internal-call family", "real", "fake", "missing");
    for (const auto& entry : families)
    {
        std::printf("%-70s %5d %5d %8d\n", entry.first.c_str(), entry.second.real, entry.second.fake, entry.second.missing);
        total.real += entry.second.real;
        total.fake += entry.second.fake;
        total.missing += entry.second.missing;
    }
    std::printf("%-70s %5d %5d %8d\n", "all", total.real, total.fake, total.missing);
    for (const char* own : {"KestuEngine.Object", "KestuEngine.GameObject", "KestuEngine.Component", "KestuEngine.Behaviour",
             "KestuEngine.SceneManagement.Scene", "KestuEngine.NoAllocHelpers", "KestuEngine.Camera"})
    {
        const Family& family = families[own];
        EXPECT_GT(family.real, 0) << own;
        EXPECT_EQ(0, family.fake + family.missing) << own;
    }
}
