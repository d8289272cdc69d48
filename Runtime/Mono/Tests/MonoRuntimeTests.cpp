#include <gtest/gtest.h>
#include <elf.h>
#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
ManagedTestAssembly s_Faulty("KestuTests.Faulty.dll");
// Loaded, but of a type code that the first assembly's fallback lookup does not search.
ManagedTestAssembly s_Unsearched("KestuTests.Unsearched.dll", 8);
ManagedTestAssembly s_EmptyName("");

int32_t NotRegisteredBody(int32_t value)
{
    return value;
}
}

TEST(ManagedRuntimeStart, RunsOncePerProcessWithPreemptiveSuspend)
{
    EXPECT_TRUE(IsManagedRuntimeInitialized());
    EXPECT_STREQ("preemptive", getenv("MONO_THREADS_SUSPEND"));
    EXPECT_STREQ("Ravlik Root Domain", mono_domain_get_friendly_name(reinterpret_cast<MonoDomain*>(ScriptingGetDomain())));
    EXPECT_TRUE(ScriptingThreadIsAttached());

    LogCollector capture(LogCollector::kQuietConsole);
    const char* arguments[] = {""};
    EXPECT_FALSE(InitializeManagedRuntime(GetManagedTestDirectory(), GetManagedTestDirectory(), 1, arguments));
    EXPECT_EQ(std::vector<std::string>{"The managed runtime can only be started once per process."}, capture.MessagesOf({LogTypeError}));
}

// The harness starts the runtime as the player does, from the Data/Managed folder of the build.
TEST(ManagedRuntimeStart, PlayerStyleFromTheBuildsManagedFolder)
{
    const std::string managed = GetManagedTestDirectory();
    ASSERT_GT(managed.size(), 13u);
    EXPECT_EQ("/Data/Managed", managed.substr(managed.size() - 13));
    EXPECT_STREQ(managed.c_str(), GetManagedDataDirectory());

    // The class libraries come through the folder's own mono/4.5 layout (links to the system's),
    // the configuration from its mono/config, the engine's assemblies from the folder itself.
    EXPECT_STREQ(managed.c_str(), mono_assembly_getrootdir());
    EXPECT_STREQ(managed.c_str(), mono_get_config_dir());
    EXPECT_STREQ("mscorlib", mono_image_get_name(mono_get_corlib()));
    EXPECT_EQ(managed + "/KestuEngine.dll", std::string(mono_image_get_filename(reinterpret_cast<MonoImage*>(GetMonoManager().GetAssemblyImage(0)))));

    // The runtime configuration was read: the class library reaches its native file functions.
    const char* temporary = getenv("TMPDIR");
    const std::string path = std::string(temporary != nullptr ? temporary : "/tmp") + "/kestu_managed_start_" + std::to_string(getpid());
    ScriptingClassPtr file = FindScriptingClass("mscorlib.dll", "System.IO", "File");
    ASSERT_NE(nullptr, file);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation write(ScriptingClassGetMethod(file, "WriteAllText", 2));
    write.Arguments().AddString(path.c_str());
    write.Arguments().AddString("written by managed code");
    write.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    ScriptingInvocation read(ScriptingClassGetMethod(file, "ReadAllText", 1));
    read.Arguments().AddString(path.c_str());
    EXPECT_EQ(basic_string("written by managed code"), ScriptingStringToUTF8(read.InvokeReturningString(&exception)));
    EXPECT_EQ(nullptr, exception);
    std::remove(path.c_str());
}

// The build compiles the class library ahead of time into the folder's mono/aot-cache, and the
// runtime of this process runs it: the image is mapped.
TEST(ManagedRuntimeStart, RunsTheClassLibraryCompiledAheadOfTime)
{
#if defined(__x86_64__)
    const std::string image = std::string(GetManagedTestDirectory()) + "/mono/aot-cache/amd64/mscorlib.dll.so";
    ASSERT_TRUE(IsCompiledImageComplete(image.c_str())) << image;
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find(image)) << image;
#endif
}

namespace
{
// A 64-bit ELF file laid out by hand: the header, one program header right after it and one
// loaded segment covering both (120 bytes); each case then changes one field or the length.
std::string HandMadeImage(uint64_t segmentBytes, uint64_t sectionHeaderOffset, uint16_t sectionHeaders, size_t length)
{
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    header.e_shoff = sectionHeaderOffset;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = sectionHeaders;
    Elf64_Phdr segment{};
    segment.p_type = PT_LOAD;
    segment.p_offset = 0;
    segment.p_filesz = segmentBytes;
    segment.p_memsz = segmentBytes;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    bytes.append(reinterpret_cast<const char*>(&segment), sizeof(segment));
    bytes.resize(length, '\0');
    return bytes;
}
}

TEST(ManagedRuntimeStart, CompiledImageCompleteOnlyWhenItsSegmentsAndHeadersLieWithinTheFile)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool complete;
    };
    const Case cases[] = {
        {"exact", HandMadeImage(120, 0, 0, 120), true},
        {"longer than its segments", HandMadeImage(120, 0, 0, 4096), true},
        {"section headers at the end", HandMadeImage(120, 120, 2, 248), true},
        {"segment past the end", HandMadeImage(4096, 0, 0, 120), false},
        {"program header cut", HandMadeImage(120, 0, 0, 100), false},
        {"section headers cut", HandMadeImage(120, 120, 2, 247), false},
        {"header cut", HandMadeImage(120, 0, 0, 40), false},
        {"not an image", std::string(200, 'x'), false},
        {"empty", std::string(), false},
    };
    TemporaryFolder folder("kestu_compiled_image");
    ASSERT_FALSE(folder.Path().empty());
    for (const Case& c : cases)
    {
        const std::string path = folder / "mscorlib.dll.so";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(c.complete, IsCompiledImageComplete(path.c_str())) << c.name;
    }
    EXPECT_FALSE(IsCompiledImageComplete((folder / "missing.so").c_str()));
}

TEST(ManagedLayoutGuard, EngineLayoutFactsHoldOnTheLiveRuntime)
{
    LogCollector capture(LogCollector::kQuietConsole);
    EXPECT_TRUE(CheckManagedRuntimeLayout());
    EXPECT_TRUE(CheckManagedFieldLayouts());
    EXPECT_TRUE(capture.MessagesOf({LogTypeError}).empty());

    ScriptingClassPtr vector3 = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Vector3");
    ASSERT_NE(nullptr, vector3);
    EXPECT_EQ(uint32_t(ScriptingClassGetInstanceSize(vector3) - 16), ScriptingClassValueSize(vector3));
    int32_t value = 5;
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    EXPECT_EQ(reinterpret_cast<char*>(boxed) + 16, ScriptingObjectUnbox(reinterpret_cast<ScriptingObjectPtr>(boxed)));
    EXPECT_EQ(5, *static_cast<int32_t*>(ScriptingObjectUnbox(reinterpret_cast<ScriptingObjectPtr>(boxed))));
}

// The native pointers of the engine classes sit right behind the object header: the core
// module keeps them there with sequential layouts. The generic list's fields are found by name.
TEST(LayoutGuard, EngineClasses)
{
    const char* const fields[][2] = {{"Object", "m_CachedPtr"}, {"AsyncOperation", "m_Ptr"}, {"RectOffset", "m_Ptr"}, {"Coroutine", "m_Ptr"},
        {"Gradient", "m_Ptr"}, {"AnimationCurve", "m_Ptr"}, {"CullingGroup", "m_Ptr"}};
    for (const auto& field : fields)
    {
        SCOPED_TRACE(field[0]);
        ScriptingClassPtr klass = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", field[0]);
        ASSERT_NE(nullptr, klass);
        ScriptingFieldPtr pointer = ScriptingClassGetFieldFromName(klass, field[1]);
        ASSERT_NE(nullptr, pointer);
        EXPECT_EQ(16, ScriptingFieldGetOffset(pointer));
        EXPECT_TRUE(CheckManagedFieldLayout({"KestuEngine.CoreModule.dll", "KestuEngine", field[0], field[1], 16}));
    }
    ScriptingClassPtr list = FindScriptingClass("mscorlib.dll", "System.Collections.Generic", "List`1");
    ASSERT_NE(nullptr, list);
    for (const char* name : {"_items", "_size", "_version"})
        EXPECT_NE(nullptr, ScriptingClassGetFieldFromName(list, name)) << name;
}

TEST(ManagedLayoutGuard, ReportsAFieldThatAutoLayoutMoved)
{
    LogCollector capture(LogCollector::kQuietConsole);
    EXPECT_FALSE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "AutoLayoutHandle", "m_Ptr", 16}));
    EXPECT_FALSE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "AutoLayoutHandle", "m_Missing", 16}));
    EXPECT_TRUE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "NoSuchClass", "m_Ptr", 16}));
    ASSERT_EQ(2u, capture.MessagesOf({LogTypeError}).size());
    EXPECT_EQ("Managed layout of KestuTests.AutoLayoutHandle does not match the engine: field 'm_Ptr' is at offset 24, native code expects 16.", capture.MessagesOf({LogTypeError})[0]);
    EXPECT_EQ("Managed layout of KestuTests.AutoLayoutHandle does not match the engine: it has no field 'm_Missing'.", capture.MessagesOf({LogTypeError})[1]);
}

TEST(InternalCallCoverage, ReportsUnregisteredCallsByTheirFullSignature)
{
    MonoManager& manager = GetMonoManager();
    ScriptingImagePtr faulty = manager.GetAssemblyImage(manager.GetAssemblyIndexFromName("KestuTests.Faulty"));
    ScriptingImagePtr core = manager.GetAssemblyImage(manager.GetAssemblyIndexFromName("KestuEngine.CoreModule.dll"));
    ASSERT_TRUE(faulty && core);

    ScriptingClassPtr transform = ScriptingClassFromName(core, "KestuEngine", "Transform");
    EXPECT_STREQ("KestuEngine.Transform::get_position_Injected(KestuEngine.Vector3&)",
        GetInternalCallSignature(ScriptingClassGetMethod(transform, "get_position_Injected", 1)).c_str());

    // A nested class's calls go by "Outer/Inner"; one registered under its name alone or under
    // its full signature alone is not reported.
    ScriptingAddInternalCall("KestuTests.UnboundCalls/Nested::ByName", reinterpret_cast<const void*>(&NotRegisteredBody));
    ScriptingAddInternalCall("KestuTests.UnboundCalls/Nested::BySignature(int)", reinterpret_cast<const void*>(&NotRegisteredBody));
    LogCollector capture(LogCollector::kQuietConsole);
    EXPECT_EQ(4u, ReportUnregisteredInternalCalls(faulty));
    const std::vector<std::string> reported = {
        "Internal call KestuTests.UnboundCalls::NotRegistered(int) has no registered native function; calling it raises System.MissingMethodException.",
        "Internal call KestuTests.UnboundCalls::Unbound(int,KestuEngine.Vector3&) has no registered native function; calling it raises "
        "System.MissingMethodException.",
        "Internal call KestuTests.UnboundCalls::BoundLate(int) has no registered native function; calling it raises System.MissingMethodException.",
        "Internal call KestuTests.UnboundCalls/Nested::Neither(int) has no registered native function; calling it raises System.MissingMethodException.",
    };
    EXPECT_EQ(reported, capture.MessagesOf({LogTypeError}));

    ScriptingAddInternalCall("KestuTests.UnboundCalls::NotRegistered", reinterpret_cast<const void*>(&NotRegisteredBody));
    EXPECT_EQ(3u, ReportUnregisteredInternalCalls(faulty));
    // Registrations are never undone: a null function leaves the call unbound for the next run.
    ScriptingAddInternalCall("KestuTests.UnboundCalls::NotRegistered", nullptr);
}

// From the metadata: the classes whose own fields carry the attribute, where it is defined (the
// core module) and where it is referenced (the canvas UI); classes that inherit such fields only,
// or have none, are not listed.
TEST(ScriptingImageMetadata, ClassesWithAFieldAttribute)
{
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"KestuEngine.CoreModule.dll", "KestuEngine.Events", "KestuEventBase", true},
        {"KestuEngine.CoreModule.dll", "KestuEngine.Events", "KestuEvent", false},
        {"KestuEngine.CoreModule.dll", "KestuEngine", "GameObject", false},
        {"KestuEngine.UI.dll", "KestuEngine.UI", "Button", true},
        {"KestuEngine.UI.dll", "KestuEngine.UI", "Selectable", true},
        {"KestuEngine.UI.dll", "KestuEngine.UI", "Toggle", false},
    };
    for (const Case& c : cases)
    {
        ScriptingClassPtr klass = FindScriptingClass(c.assembly, c.nameSpace, c.name);
        ASSERT_NE(nullptr, klass) << c.name;
        dynamic_array<uint32_t, 0> tokens(MemLabelIdentifier::TempAlloc);
        ScriptingImageGetClassesWithFieldAttribute(ScriptingClassGetImage(klass), "KestuEngine.Serialization", "FormerlySerializedAsAttribute", tokens);
        EXPECT_TRUE(std::is_sorted(tokens.begin(), tokens.end()));
        EXPECT_EQ(c.listed, std::binary_search(tokens.begin(), tokens.end(), ScriptingClassGetTypeToken(klass))) << c.name;
        tokens.clear();
        ScriptingImageGetClassesWithFieldAttribute(ScriptingClassGetImage(klass), "KestuEngine.Serialization", "NoSuchAttribute", tokens);
        EXPECT_TRUE(tokens.empty()) << c.name;
    }
}

// The first assembly ("KestuEngine.dll") defines no classes: its lookups fall through to the
// assemblies whose type code has a bit of 6; a lookup in any other assembly stays there.
TEST(FindScriptingClass, ThroughTheAssemblyList)
{
    MonoManager& manager = GetMonoManager();
    ScriptingClassPtr stackTraceUtility = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "StackTraceUtility");
    ASSERT_NE(nullptr, stackTraceUtility);
    ScriptingClassPtr onlyInUnsearched = FindScriptingClass("KestuTests.Unsearched.dll", "KestuTests", "OnlyInUnsearched");
    ASSERT_NE(nullptr, onlyInUnsearched);
    ScriptingClassPtr string = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");

    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        ScriptingClassPtr expected;
    };
    const Case cases[] = {
        {"KestuEngine.dll", "KestuEngine", "StackTraceUtility", stackTraceUtility},  // found in a module
        {"KestuEngine", "KestuEngine", "StackTraceUtility", stackTraceUtility},      // short name
        {"KestuEngine.CoreModule", "KestuEngine", "StackTraceUtility", stackTraceUtility},
        {"KestuEngine.dll", "KestuTests", "AutoLayoutHandle", FindScriptingClass("KestuTests.Faulty.dll", "KestuTests", "AutoLayoutHandle")},
        {"KestuEngine.dll", "KestuTests", "OnlyInUnsearched", nullptr},             // type code 8: not searched
        {"KestuEngine.CoreModule.dll", "KestuTests", "AutoLayoutHandle", nullptr},  // no fallback from a module
        {"NotListed.dll", "KestuEngine", "StackTraceUtility", nullptr},             // unlisted: no search at all
        {"mscorlib.dll", "System", "String", string},                               // never consults the list
        {"mscorlib.dll", "KestuEngine", "StackTraceUtility", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.assembly) + " " + c.name);
        EXPECT_EQ(c.expected, FindScriptingClass(c.assembly, c.nameSpace, c.name));
    }

    EXPECT_EQ(basic_string("KestuEngine.dll"), manager.GetAssemblyName(0));
    EXPECT_TRUE(manager.GetAssemblyName(99).empty());
    EXPECT_EQ(2, manager.GetAssemblyIndexFromImage(manager.GetAssemblyImage(2)));
    EXPECT_EQ(-1, manager.GetAssemblyIndexFromName("NotListed.dll"));
    EXPECT_FALSE(manager.IsBeingDestroyed());
}

TEST(FindScriptingClass, AnEmptyAssemblyNameKeepsANullImage)
{
    MonoManager& manager = GetMonoManager();
    const dynamic_array<basic_string>& names = manager.GetAssemblyNames();
    int32_t empty = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            empty = int32_t(i);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(nullptr, manager.GetAssemblyImage(empty));
    EXPECT_TRUE(manager.GetAssemblyName(empty).empty());
    EXPECT_EQ(-1, manager.GetAssemblyIndexFromName(""));
}
