// The analytics user id: the player preferences first, then the values file an earlier analytics
// session wrote, then a new GUID; and the values file's reading.
#include <gtest/gtest.h>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include "Modules/CrashReporting/AnalyticsSessionService.h"
#include "Modules/CrashReporting/Tests/CrashReportTestSupport.h"
#include "Runtime/File/PersistentDataPath.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
using crashtest::kProjectId;

class CloudUserId : public crashtest::CrashReportTest
{
protected:
    // Makes the folder of the project's values file (Analytics or Cloud/Analytics) and writes it.
    static void WriteValues(const char* folder, const std::string& text)
    {
        std::string path = std::string(GetPersistentDataPath().c_str()) + "/Kestu";
        mkdir(path.c_str(), 0755);
        for (const std::string& part : {std::string(kProjectId), std::string(folder)})
        {
            for (size_t from = 0, slash = 0; slash != std::string::npos; from = slash + 1)
            {
                slash = part.find('/', from);
                path += "/" + part.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
                mkdir(path.c_str(), 0755);
            }
        }
        foundationtest::WriteWholeFile(path + "/values", text);
    }

    // The text of every preferences file of the simulator's home.
    std::string PreferencesFiles() const
    {
        const std::string folder = m_Simulator.Home() + "/Library/Preferences";
        std::string all;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    all += foundationtest::ReadWholeFile(folder + "/" + entry->d_name);
            closedir(dir);
        }
        return all;
    }

    static std::string Stored() { return PlayerPrefs::GetString(basic_string(kCloudUserIdKey)).c_str(); }
};

bool IsHexId(const std::string& id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(CloudUserId, FirstRunMakesAnIdThatIsStoredFlushedAndReadBack)
{
    std::string id;
    {
        AnalyticsSessionService first;
        id = first.GetCloudUserId().c_str();
        EXPECT_TRUE(IsHexId(id)) << id;
        EXPECT_EQ(id, Stored());
        EXPECT_NE(std::string::npos, PreferencesFiles().find(id)) << "flushed to the preferences file";
        // Cached: the instance answers its id even when the preference changes.
        PlayerPrefs::SetString(basic_string(kCloudUserIdKey), basic_string("fedcba98765432100123456789abcdef"));
        EXPECT_EQ(id, first.GetCloudUserId().c_str());
        PlayerPrefs::SetString(basic_string(kCloudUserIdKey), basic_string(id.c_str()));
    }
    AnalyticsSessionService second;
    EXPECT_EQ(id, second.GetCloudUserId().c_str()) << "from the preferences";
}

TEST_F(CloudUserId, ZeroIdGivesWayToTheValuesFile)
{
    PlayerPrefs::SetString(basic_string(kCloudUserIdKey), basic_string("00000000000000000000000000000000"));
    WriteValues("Analytics", "{\"userid\":\"abc\"}");
    AnalyticsSessionService service;
    EXPECT_EQ("abc", std::string(service.GetCloudUserId().c_str()));
    EXPECT_EQ("abc", Stored());
}

TEST_F(CloudUserId, AValueWithoutItsClosingQuoteFallsThroughToANewId)
{
    WriteValues("Analytics", "{\"userid\":\"abc");
    EXPECT_EQ("", std::string(ReadCloudAnalyticsUserId().c_str()));
    AnalyticsSessionService service;
    const std::string id = service.GetCloudUserId().c_str();
    EXPECT_TRUE(IsHexId(id)) << id;
    EXPECT_EQ(id, Stored());
}

TEST_F(CloudUserId, TheCloudFolderIsReadOnlyWhenTheFirstFileCannotBeOpened)
{
    EXPECT_EQ("", std::string(ReadCloudAnalyticsUserId().c_str())) << "no file at all";
    WriteValues("Cloud/Analytics", "{\"a\":1,\"userid\":\"from-cloud\"}");
    EXPECT_EQ("from-cloud", std::string(ReadCloudAnalyticsUserId().c_str()));
    // A first file that opens is the only one read, with or without an id in it.
    WriteValues("Analytics", "{}");
    EXPECT_EQ("", std::string(ReadCloudAnalyticsUserId().c_str()));
    WriteValues("Analytics", "{\"userid\":\"from-analytics\"}");
    EXPECT_EQ("from-analytics", std::string(ReadCloudAnalyticsUserId().c_str()));
}

TEST_F(CloudUserId, ValuesTextForms)
{
    const std::string marker = "\"userid\":\"";
    const std::string big(kMaxAnalyticsValuesBytes, ' ');
    struct Case { std::string text; const char* id; };
    const Case cases[] = {
        {"{\"userid\":\"abc\"}", "abc"},
        {"{\"userid\":\"\"}", ""},
        {"{\"userid\":\"first\",\"userid\":\"second\"}", "first"},
        {"{\"userid\": \"spaced\"}", ""},
        {"\"userid\":\"", ""},
        {"\"userid\":", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, std::string(ParseCloudAnalyticsUserId(c.text.data(), c.text.size()).c_str())) << c.text;

    // The file is read up to 1 MiB: an id past it is not seen, one within it is.
    WriteValues("Analytics", big + marker + "late\"");
    EXPECT_EQ("", std::string(ReadCloudAnalyticsUserId().c_str()));
    WriteValues("Analytics", marker + "early\"" + big);
    EXPECT_EQ("early", std::string(ReadCloudAnalyticsUserId().c_str()));
}

TEST_F(CloudUserId, GuidWordsAreWrittenLowestDigitFirst)
{
    const std::string text = GUIDToString(GUID(0x12345678, 0, 0, 0xABCDEF01)).c_str();
    EXPECT_EQ("87654321000000000000000010fedcba", text);
}
}
