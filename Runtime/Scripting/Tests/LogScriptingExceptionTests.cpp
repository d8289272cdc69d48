#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
struct Seen
{
    std::string message, className, file;
    int32_t line, mode, instanceID;
};
std::vector<Seen> g_Seen;
std::vector<std::string> g_Console;

void Capture(const LogEntry& entry, LogType type, bool)
{
    EXPECT_EQ(LogTypeException, type);
    g_Seen.push_back({entry.message, entry.exceptionClassName, entry.file, entry.line, entry.mode, entry.instanceID});
}

bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Console.push_back(buffer);
    return false;
}
}

TEST(LogScriptingException, EntryShapeWithoutManagedRuntime)
{
    g_Seen.clear();
    g_Console.clear();
    SetConsoleHook(&CaptureConsole);
    GlobalCallbacks::Get().logMessage.Register(&Capture);
    LogScriptingException(nullptr, 17, "KestuWebRequest redirect failed: ");
    LogScriptingException(nullptr, 0, nullptr, false);
    GlobalCallbacks::Get().logMessage.Unregister(&Capture);
    SetConsoleHook(nullptr);

    ASSERT_EQ(1u, g_Seen.size()); // the second report skipped the callbacks
    EXPECT_EQ("KestuWebRequest redirect failed: ", g_Seen[0].message);
    EXPECT_EQ("", g_Seen[0].className);
    EXPECT_EQ("currently not available on ravlik", g_Seen[0].file);
    EXPECT_EQ(-1, g_Seen[0].line);
    EXPECT_EQ(0x420100, g_Seen[0].mode);
    EXPECT_EQ(17, g_Seen[0].instanceID);
    ASSERT_EQ(2u, g_Console.size());
    EXPECT_EQ("KestuWebRequest redirect failed: \n \n(Filename: currently not available on ravlik Line: -1)\n\n", g_Console[0]);
}

TEST(ScriptingStringToUTF8, NullGivesEmptyStringLabelledString)
{
    ScriptingStringPtr none = nullptr;
    const basic_string text = ScriptingStringToUTF8(&none);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(MemLabelIdentifier::String, text.get_memory_label());
    EXPECT_TRUE(ScriptingStringToUTF8(static_cast<ScriptingStringPtr*>(nullptr)).empty());
}
