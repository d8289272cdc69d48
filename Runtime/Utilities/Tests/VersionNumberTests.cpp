#include <gtest/gtest.h>
#include "Runtime/Testing/LogMessages.h"
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
using LogCollector = LogMessages;

struct Fields
{
    int32_t major, minor, patch, type, revision;
};

void ExpectFields(const Fields& expected, const VersionNumber& v, const char* text)
{
    EXPECT_EQ(expected.major, v.GetMajor()) << text;
    EXPECT_EQ(expected.minor, v.GetMinor()) << text;
    EXPECT_EQ(expected.patch, v.GetPatch()) << text;
    EXPECT_EQ(expected.type, v.GetReleaseType()) << text;
    EXPECT_EQ(expected.revision, v.GetRevision()) << text;
}
}

TEST(VersionNumber, ParsesWellFormedTexts)
{
    struct Case
    {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        {"4.2.10f3", {4, 2, 10, 2, 3}},
        {"5.0.0a1", {5, 0, 0, 0, 1}},
        {"5", {5, 0, 0, 2, 0}},          // final when the text ends before the letter
        {"5.1", {5, 1, 0, 2, 0}},
        {"5.0.0x7", {5, 0, 0, 4, 0}},    // no revision after "x"
        {"5.0.0F3", {5, 0, 0, 2, 3}},
        {"5.0.0f3", {5, 0, 0, 2, 3}},
        {"2017.3.1b12", {2017, 3, 1, 1, 12}},
        {"1.2.3p4-extra", {1, 2, 3, 3, 4}}, // text after the revision is ignored
        {"1.2.3f", {1, 2, 3, 2, 0}},
        {"", {0, 0, 0, 2, 0}},           // every field at the end of the text
    };
    for (const Case& c : cases)
    {
        LogCollector log;
        ExpectFields(c.fields, VersionNumber(c.text), c.text);
        EXPECT_TRUE(log.messages.empty()) << c.text;
    }
}

TEST(VersionNumber, MalformedTextsReportAndKeepTheFieldsParsedSoFar)
{
    struct Case
    {
        const char* text;
        Fields fields;
        const char* message;
    };
    const Case cases[] = {
        {"5,0", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"v5", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5.x", {5, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
        {"5.2.1q3", {5, 2, 1, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"5.2.1b?", {5, 2, 1, 1, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ?"},
    };
    for (const Case& c : cases)
    {
        LogCollector log;
        ExpectFields(c.fields, VersionNumber(c.text), c.text);
        ASSERT_EQ(1u, log.messages.size()) << c.text;
        EXPECT_EQ(c.message, log.messages[0]);
        EXPECT_EQ(int32_t(kLogModeError), log.modes[0]) << "an error without debugger break";
    }
}

TEST(VersionNumber, OrderIsLexicographicOverTheFields)
{
    const char* ascending[] = {"4.2.10f3", "4.2.11a1", "4.3.0a1", "5.0.0a1", "5.0.0a2", "5.0.0b1", "5.0.0f1", "5.0.0p1", "5.0.0x"};
    for (size_t i = 0; i + 1 < sizeof(ascending) / sizeof(ascending[0]); ++i)
    {
        EXPECT_TRUE(VersionNumber(ascending[i]) < VersionNumber(ascending[i + 1])) << ascending[i];
        EXPECT_FALSE(VersionNumber(ascending[i + 1]) < VersionNumber(ascending[i])) << ascending[i];
    }
    EXPECT_FALSE(VersionNumber("5.0.0f3") < VersionNumber("5.0.0F3"));
}

TEST(VersionNumber, EngineVersionTexts)
{
    const std::string version = GetEngineVersion();
    const std::string withBuildId = GetEngineVersionWithBuildId();
    EXPECT_EQ(24u, withBuildId.size());
    ASSERT_EQ(version + "_", withBuildId.substr(0, version.size() + 1));
    const std::string buildId = withBuildId.substr(version.size() + 1);
    EXPECT_EQ(version + " (" + buildId + ")", GetFullEngineVersion());
    EXPECT_STRNE("", GetEngineBranch());

    LogCollector log;
    const VersionNumber parsed(version.c_str());
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(parsed < GetEngineVersionNumber());
    EXPECT_FALSE(GetEngineVersionNumber() < parsed);
    EXPECT_LT(0, parsed.GetMajor());
}
