#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// The command line keeps the argument vector: each test gives it one that outlives the test
// and leaves an empty command line and the default log settings behind.
class CommandLine : public ::testing::Test
{
protected:
    void Parse(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "player");
        ParseCommandLine(int(m_Arguments.size()), m_Arguments.data());
    }
    void TearDown() override
    {
        static const char* const kEmpty[] = {"player"};
        ParseCommandLine(1, kEmpty);
        SetBatchMode(false);
        BootConfig::GetBootConfig().Clear();
        ForceAllStackTraceLogTypes(-1);
        static const int32_t kDefaults[kStackTraceLogTypeCount] = {1, 1, 1, 0, 1, 1};
        for (int type = 0; type < kStackTraceLogTypeCount; ++type)
            SetStackTraceLogType(LogType(type), kDefaults[type]);
    }
    static std::vector<std::string> Values(const char* name)
    {
        dynamic_array<basic_string, 0> values;
        GetARGVValues(name, values);
        std::vector<std::string> result;
        for (const basic_string& value : values)
            result.emplace_back(value.c_str());
        return result;
    }
    static std::vector<int> EffectiveSettings()
    {
        std::vector<int> settings;
        for (int type = 0; type < kStackTraceLogTypeCount; ++type)
            settings.push_back(GetStackTraceLogType(LogType(type)));
        return settings;
    }
    std::vector<const char*> m_Arguments;
};
} // namespace

TEST_F(CommandLine, OptionsAndTheirValues)
{
    Parse({"loose", "-Key", "a", "-5", "-", "-next", "b", "-list", "x", "", "y", "-KEY", "second"});
    EXPECT_TRUE(HasARGV("key"));
    EXPECT_TRUE(HasARGV("NEXT"));
    EXPECT_FALSE(HasARGV("ke"));
    EXPECT_FALSE(HasARGV("loose"));
    EXPECT_FALSE(HasARGV("a"));

    // Values run to the next key; a dash with a digit, or alone, is a value; the first match counts.
    EXPECT_EQ((std::vector<std::string>{"a", "-5", "-"}), Values("key"));
    EXPECT_EQ((std::vector<std::string>{"x"}), Values("list")); // an empty argument ends them
    EXPECT_EQ(std::vector<std::string>{}, Values("missing"));

    const basic_string first = GetARGVValue("next");
    EXPECT_STREQ("b", first.c_str());
    EXPECT_EQ(MemLabelIdentifier::String, first.get_memory_label());
    EXPECT_TRUE(GetARGVValue("missing").empty());
    EXPECT_EQ(MemLabelIdentifier::String, GetARGVValue("missing").get_memory_label());
}

TEST_F(CommandLine, SessionFlags)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool batch;
        bool headless;
        bool interactive;
    };
    const Case cases[] = {
        {{}, false, false, true},
        {{"-batchmode"}, true, false, false},
        {{"-BatchMode", "-nographics"}, true, true, false},
        {{"-nographics"}, false, false, true},
        {{"-headless"}, false, true, true},
        {{"-runTests"}, false, false, false},
        {{"-runEditorTests"}, false, false, false},
        {{"-automated"}, false, false, false},
    };
    for (const Case& c : cases)
    {
        Parse(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(c.batch, IsBatchMode()) << label;
        EXPECT_EQ(c.headless, IsHeadless()) << label;
        EXPECT_EQ(c.interactive, IsInteractiveSession()) << label;
    }

    Parse({"-nographics"});
    SetBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(IsHeadless());
    EXPECT_FALSE(IsInteractiveSession());
    SetBatchMode(false);

    // The boot configuration's "headless" key also makes the session headless.
    Parse({});
    BootConfig::GetBootConfig().Append("Headless", nullptr);
    EXPECT_TRUE(IsHeadless());
}

TEST_F(CommandLine, StackTraceLogTypeForcesEveryType)
{
    struct Case
    {
        std::vector<const char*> arguments;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{"-stackTraceLogType", "Full"}, {2, 2, 2, 2, 2, 2}},
        {{"-stacktracelogtype", "None", "Full"}, {0, 0, 0, 0, 0, 0}}, // only the first value counts
        {{"-stackTraceLogType", "ScriptOnly"}, {1, 1, 1, 1, 1, 1}},
        {{"-stackTraceLogType", "full"}, {1, 1, 1, 0, 1, 1}},         // exact case only
        {{"-stackTraceLogType"}, {1, 1, 1, 0, 1, 1}},
        {{"-forceFullStacktrace", "Warning", "Exception", "log", "Nope"}, {1, 1, 2, 0, 2, 1}},
        {{"-forceFullStacktrace", "Error", "Assert", "Log", "Debug"}, {2, 2, 1, 2, 1, 2}},
    };
    for (const Case& c : cases)
    {
        Parse(c.arguments);
        EXPECT_EQ(c.expected, EffectiveSettings()) << c.arguments[0] << (c.arguments.size() > 1 ? c.arguments[1] : "");
        TearDown();
    }
}

TEST_F(CommandLine, ForcedStackTraceTypeIgnoresLaterSettings)
{
    Parse({"-forceFullStacktrace", "Warning"});
    SetStackTraceLogType(LogTypeWarning, 0);
    SetStackTraceLogType(LogTypeError, 0);
    EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(LogTypeWarning));
    EXPECT_EQ(StackTraceLogNone, GetStackTraceLogType(LogTypeError));
}
