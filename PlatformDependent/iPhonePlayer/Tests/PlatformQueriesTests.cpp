#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/File/PersistentDataPath.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
ManagedTestAssembly s_QueryProbes("KestuTests.iPhonePlayer.dll");

std::string Text(const basic_string& s) { return std::string(s.c_str(), s.size()); }

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

ScriptingInvocation Probe(const char* name)
{
    ScriptingMethodPtr method = FindScriptingMethod("KestuTests.iPhonePlayer.dll", "KestuTests", "PlatformProbes", name);
    EXPECT_NE(nullptr, method) << name;
    return ScriptingInvocation(method);
}
}

TEST(PlatformQueries, SystemLanguageToCode)
{
    struct Case { int32_t language; const char* code; };
    const Case cases[] = {
        {0, "af"}, {6, "zh"}, {10, "en"}, {17, "he"}, {26, "no"}, {31, "hr"}, {39, "vi"},
        {40, "zh-hans"}, {41, "zh-hant"}, {42, ""}, {-1, ""}, {INT32_MIN, ""}, {1000, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, Text(SystemLanguageToCode(c.language))) << c.language;
    struct Name { int32_t language; const char* name; };
    const Name names[] = {
        {0, "Afrikaans"}, {10, "English"}, {18, "Hungarian"}, {31, "SerboCroatian"}, {40, "ChineseSimplified"},
        {41, "ChineseTraditional"}, {42, ""}, {-1, ""},
    };
    for (const Name& n : names)
        EXPECT_EQ(n.name, Text(SystemLanguageToName(n.language))) << n.language;

    // Every detected language maps to its own code; those that share a value answer the shared one.
    struct Detected { const char* language; int32_t value; const char* code; };
    const Detected detected[] = {
        {"zh-Hans", 40, "zh-hans"}, {"zh-TW", 41, "zh-hant"}, {"zh-HK", 41, "zh-hant"}, {"zh-SG", 6, "zh"},
        {"sr-Latn", 31, "hr"}, {"iw", 17, "he"}, {"pt-BR", 28, "pt"}, {"xx", 42, ""},
    };
    for (const Detected& d : detected)
    {
        EXPECT_EQ(d.value, LanguageCodeForLanguage(d.language)) << d.language;
        EXPECT_EQ(d.code, Text(SystemLanguageToCode(LanguageCodeForLanguage(d.language)))) << d.language;
    }
}

TEST(PlatformQueries, FixedAnswers)
{
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_EQ(8, systeminfo::GetRuntimePlatform());
        EXPECT_EQ(0, systeminfo::GetOperatingSystemFamily());
        const basic_string name = GetPlayerPlatformName();
        EXPECT_EQ("iPhonePlayer", Text(name));
        EXPECT_EQ(MemLabelIdentifier::String, name.get_memory_label());
    }
}

TEST(PlatformQueries, PreferredLanguageFromTheLocale)
{
    struct Case { const char* language; const char* lang; const char* preferred; int32_t value; };
    const Case cases[] = {
        {nullptr, "zh_TW", "zh-TW", 41},
        {nullptr, "zh_CN.UTF-8", "zh-CN", 6},
        {"de_AT:en", "fr_FR.UTF-8", "de-AT", 15},
        {"", "pt_BR.UTF-8@euro", "pt-BR", 28},
        {nullptr, "C.UTF-8", "en-US", 10},   // no language: the simulator's default
        {nullptr, "POSIX", "en-US", 10},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment language("LANGUAGE", c.language);
        ScopedEnvironment lang("LANG", c.lang);
        platformtest::SimulatorScope simulator;
        kits::objc::AutoreleasePool pool;
        kits::Ref<NSArray> languages = NSUserDefaults::standardUserDefaults()->arrayForKey(NSString::string("AppleLanguages").get());
        ASSERT_TRUE(languages && languages->count() != 0) << c.lang;
        const std::string preferred = kits::Cast<NSString>(languages->firstObject())->utf8();
        EXPECT_EQ(c.preferred, preferred) << c.lang;
        EXPECT_EQ(c.value, LanguageCodeForLanguage(preferred.c_str())) << c.lang;
    }
    kits::sim::Reset();
}

TEST(PersistentDataPath, DocumentsFolderExistingOrCreated)
{
    platformtest::SimulatorScope simulator;
    const std::string documents = kits::sim::HomePath() + "/Documents";
    EXPECT_EQ(documents, Text(GetDocumentsDirectory()));

    // An existing folder is returned unchanged on every call.
    for (int call = 0; call < 2; ++call)
    {
        const basic_string path = GetPersistentDataPath();
        EXPECT_EQ(documents, Text(path));
        EXPECT_EQ(MemLabelIdentifier::String, path.get_memory_label());
    }

    // A missing folder is created with its missing parents.
    ASSERT_EQ(0, rmdir(documents.c_str()));
    ASSERT_FALSE(IsDirectory(documents));
    EXPECT_EQ(documents, Text(GetPersistentDataPath()));
    EXPECT_TRUE(IsDirectory(documents));

    // A file in its place cannot become the folder: the answer is empty.
    ASSERT_EQ(0, rmdir(documents.c_str()));
    platformtest::WriteWholeFile(documents, "not a folder");
    EXPECT_EQ("", Text(GetPersistentDataPath()));
    unlink(documents.c_str());
}

TEST(PlatformQueries, ScriptsReachTheQueriesThroughTheInternalCalls)
{
    platformtest::SimulatorScope simulator;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(8, Probe("Platform").InvokeReturningInt(&exception));
    EXPECT_EQ(0, Probe("OperatingSystemFamily").InvokeReturningInt(&exception));
    EXPECT_EQ(systeminfo::GetSystemLanguage(), Probe("SystemLanguage").InvokeReturningInt(&exception));
    ScriptingStringPtr path = Probe("PersistentDataPath").InvokeReturningString(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(kits::sim::HomePath() + "/Documents", Text(ScriptingStringToUTF8(path)));
}
