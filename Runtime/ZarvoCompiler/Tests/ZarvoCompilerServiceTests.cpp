#include <gtest/gtest.h>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/ZarvoCompiler/ZarvoCompilerService.h"

namespace
{
int FirstNative() { return 1; }
int SecondNative() { return 2; }
int InternalCallNative() { return 3; }
}

TEST(ZarvoCompilerService, FindsFunctionsByName)
{
    ZarvoCompilerService* service = GetZarvoCompilerService();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(reinterpret_cast<const void*>(&ZarvoAbort), service->FindFunction("zarvo_abort"));
    EXPECT_EQ(nullptr, service->FindFunction("zarvo_abort_"));
    EXPECT_EQ(nullptr, service->FindFunction(""));

    // The later registration of a name wins.
    service->RegisterFunction("KestuTests.Zarvo::Twice", reinterpret_cast<const void*>(&FirstNative));
    service->RegisterFunction("KestuTests.Zarvo::Twice", reinterpret_cast<const void*>(&SecondNative));
    EXPECT_EQ(reinterpret_cast<const void*>(&SecondNative), service->FindFunction("KestuTests.Zarvo::Twice"));
}

TEST(ZarvoCompilerService, MirrorsInternalCallsRegisteredAfterItsCreation)
{
    ZarvoCompilerService* service = GetZarvoCompilerService();
    ASSERT_NE(nullptr, service);
    // Registrations are never undone: each run registers a name of its own, kept for the process.
    static std::vector<std::unique_ptr<std::string>> s_Names;
    s_Names.push_back(std::make_unique<std::string>("KestuTests.Zarvo::Probe" + std::to_string(s_Names.size()) + "(System.Int32,KestuEngine.Vector3&)"));
    const char* const name = s_Names.back()->c_str();
    EXPECT_EQ(nullptr, service->FindFunction(name));
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(&InternalCallNative));
    EXPECT_EQ(FindScriptingInternalCall(name), service->FindFunction(name));
    EXPECT_EQ(reinterpret_cast<const void*>(&InternalCallNative), service->FindFunction(name));
}

namespace
{
// The compiled code's side: nothing with a destructor lives in this frame.
[[gnu::noinline]] void ThrowFromCompiledCode()
{
    ZarvoAbort("System.IndexOutOfRangeException", "Index was outside the bounds of the array.");
}
}

TEST(ZarvoCompilerService, AbortLogsTheExceptionAndReturnsToTheJobEntry)
{
    JobTestLog log;
    constexpr uint32_t kSlot = 5;
    volatile int landed = 0;
    SetZarvoJumpSlot(kSlot | kZarvoJumpSlotActive);
    if (setjmp(*GetZarvoJumpBuffer(kSlot)) == 0)
        ThrowFromCompiledCode();
    else
        landed = 1;
    SetZarvoJumpSlot(0);

    EXPECT_EQ(1, landed);
    const std::vector<JobTestLog::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.\n"
              "This Exception was thrown from a job compiled with Zarvo, which has limited exception support. "
              "Turn off zarvo (Jobs -> Enable Zarvo Compiler) to inspect full exceptions & stacktraces.",
              entries[0].message);
    EXPECT_EQ(0x460100, entries[0].mode);
    EXPECT_EQ(-1, entries[0].line);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(nullptr, GetZarvoJumpBuffer(kZarvoJumpBufferCount));
}

namespace
{
void EchoToStderr(const LogEntry& entry, LogType, bool)
{
    fprintf(stderr, "%s\n", entry.message);
}

void AbortOutsideACompiledJob()
{
    GlobalCallbacks::Get().logMessage.Register(&EchoToStderr);
    SetZarvoJumpSlot(0);
    ZarvoAbort("System.Exception", "boom");
}
}

TEST(ZarvoCompilerService, AbortWithoutAJobEntryLogsAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AbortOutsideACompiledJob(), testing::ExitedWithCode(1), "System.Exception: boom(.|\n)*no compiled job is running on this thread");
}
