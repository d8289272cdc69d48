#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/ProgramParameterListBuilders.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// Each test starts from a registry holding only the built-ins, and leaves one behind.
class ShaderKeywords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyShaderKeywords();
        InitBuiltinShaderKeywords();
    }
    void TearDown() override
    {
        DestroyShaderKeywords();
        InitBuiltinShaderKeywords();
    }
};

std::string KeywordText(const basic_string& text)
{
    return std::string(text.c_str(), text.size());
}
}

TEST_F(ShaderKeywords, BuiltinsHaveFixedIndicesWhateverKindIsAsked)
{
    struct Case
    {
        const char* name;
        ShaderKeywordType kind;
        ShaderKeyword index;
    };
    const Case cases[] = {
        {"SPOT", kShaderKeywordTypeContent, 0},
        {"SHADOWS_DEPTH", kShaderKeywordTypeKeep, 5},
        {"SHADOWS_CUBE", kShaderKeywordTypeBuiltinModule, 7},
        {"INSTANCING_ON", kShaderKeywordTypeKeep, 25},
        {"PROCEDURAL_INSTANCING_ON", kShaderKeywordTypeKeep, 26},
        {"EDITOR_VISUALIZATION", kShaderKeywordTypeBuiltinGeneral, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, GetOrCreateShaderKeyword(c.name, c.kind)) << c.name;
    EXPECT_EQ(kBuiltinShaderKeywordCount, GetShaderKeywordCount());
    EXPECT_EQ("LIGHTPROBE_SH", KeywordText(GetShaderKeywordName(16)));
    EXPECT_EQ("", KeywordText(GetShaderKeywordName(33)));
    EXPECT_EQ(kShaderKeywordTypeBuiltinVariantOption, GetShaderKeywordType("FOG_EXP2"));
}

TEST_F(ShaderKeywords, NewKeywordsFollowTheBuiltinsAndKeepTheirKindRules)
{
    EXPECT_EQ(33, GetProgramKeywordIndex("_NORMALMAP"));
    EXPECT_EQ(kShaderKeywordTypeContent, GetShaderKeywordType("_NORMALMAP"));
    EXPECT_EQ(33, GetProgramKeywordIndex("_NORMALMAP"));
    // A module claiming a content keyword makes it a module keyword; content never demotes it.
    EXPECT_EQ(33, GetOrCreateShaderKeyword("_NORMALMAP", kShaderKeywordTypeBuiltinModule));
    EXPECT_EQ(kShaderKeywordTypeBuiltinModule, GetShaderKeywordType("_NORMALMAP"));
    EXPECT_EQ(33, GetOrCreateShaderKeyword("_NORMALMAP", kShaderKeywordTypeContent));
    EXPECT_EQ(kShaderKeywordTypeBuiltinModule, GetShaderKeywordType("_NORMALMAP"));
    EXPECT_EQ(33, GetOrCreateShaderKeyword("_NORMALMAP", kShaderKeywordTypeBuiltinGeneral));
    EXPECT_EQ(kShaderKeywordTypeBuiltinModule, GetShaderKeywordType("_NORMALMAP"));
    EXPECT_EQ(34, GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS", kShaderKeywordTypeBuiltinModule));
    EXPECT_EQ("BILLBOARD_FACE_CAMERA_POS", KeywordText(GetShaderKeywordName(34)));

    ShaderKeywordSet set;
    set.Enable(GetProgramKeywordIndex("_NORMALMAP"));
    set.Enable(200);
    EXPECT_EQ(uint64_t(1) << 33, set.words[0]);
    EXPECT_EQ(uint64_t(1) << 8, set.words[3]);
    EXPECT_TRUE(set.IsEnabled(200));
    set.Disable(200);
    EXPECT_FALSE(set.IsEnabled(200));
}

TEST_F(ShaderKeywords, AFullRegistryAnswers255AndLogsOnce)
{
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, GetProgramKeywordIndex(("K" + std::to_string(i)).c_str()));
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    EXPECT_EQ(255, GetProgramKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(255, GetProgramKeywordIndex("ONE_TOO_MANY"));
    // A registered keyword still answers its own index.
    EXPECT_EQ(255, GetProgramKeywordIndex("K255"));
    EXPECT_EQ(40, GetProgramKeywordIndex("K40"));
    const std::vector<std::string> errors = log.MessagesOf({LogTypeError});
    ASSERT_EQ(1u, errors.size());
    // Every registered keyword follows, in byte order of the texts.
    std::vector<std::string> names;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        names.push_back(KeywordText(GetShaderKeywordName(i)));
    std::sort(names.begin(), names.end());
    std::string expected = "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
    for (const std::string& name : names)
        expected += " " + name;
    EXPECT_EQ(expected, errors[0]);
    EXPECT_EQ(0u, errors[0].find("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                                 "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now: DIRECTIONAL"));
    EXPECT_EQ(kMaxShaderKeywords, GetShaderKeywordCount());
}

TEST_F(ShaderKeywords, ThreadsRegisteringTheSameNamesAgreeOnTheirIndices)
{
    std::vector<ShaderKeyword> first(64), second(64);
    auto run = [](std::vector<ShaderKeyword>* out) {
        for (int i = 0; i < 64; ++i)
            (*out)[i] = GetProgramKeywordIndex(("T" + std::to_string(i)).c_str());
    };
    std::thread a(run, &first), b(run, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(kBuiltinShaderKeywordCount + 64, GetShaderKeywordCount());
}

TEST_F(ShaderKeywords, ParsingSetsExactlyTheKeywordsATextNames)
{
    const struct
    {
        const char* text;
        std::vector<ShaderKeyword> bits;
    } rows[] = {
        {"  FOG_EXP  _EMISSION ", {18, 20}},
        {"FOG_EXP", {18}},
        {"", {}},
        {"   ", {}},
        // A tab belongs to its token: one new keyword.
        {"FOG_EXP\t_EMISSION", {33}},
        {"fog_exp SPOT", {0, 34}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        ShaderKeywordSet set;
        set.Enable(7);
        set.Enable(200);
        ParseShaderKeywordString(row.text, set);
        ShaderKeywordSet expected;
        for (ShaderKeyword bit : row.bits)
            expected.Enable(bit);
        EXPECT_TRUE(expected == set);
    }
    EXPECT_EQ("FOG_EXP\t_EMISSION", KeywordText(GetShaderKeywordName(33)));
    EXPECT_EQ("fog_exp", KeywordText(GetShaderKeywordName(34))) << "case matters";
    EXPECT_EQ(kShaderKeywordTypeContent, GetShaderKeywordType("fog_exp"));
}

TEST_F(ShaderKeywords, LongTextsParseThroughTheTemporaryAllocator)
{
    ShaderKeywordSet set;
    uint64_t before = MemoryManager::GetThreadAllocationRequestCount();
    ParseShaderKeywordString("FOG_EXP _EMISSION", set);
    EXPECT_EQ(before, MemoryManager::GetThreadAllocationRequestCount()) << "short texts use the stack";

    const std::string text = "FOG_EXP" + std::string(2500 - 16, ' ') + "_EMISSION";
    ASSERT_EQ(2500u, text.size());
    before = MemoryManager::GetThreadAllocationRequestCount();
    ParseShaderKeywordString(text.c_str(), set);
    EXPECT_EQ(before + 1, MemoryManager::GetThreadAllocationRequestCount());
    ShaderKeywordSet expected;
    expected.Enable(18);
    expected.Enable(20);
    EXPECT_TRUE(expected == set);
}

TEST_F(ShaderKeywords, SetsConvertToSortedText)
{
    ShaderKeywordSet set;
    set.Enable(20);
    set.Enable(18);
    set.Enable(6);
    basic_string text(MemLabelIdentifier::String);
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ("FOG_EXP SHADOWS_SCREEN _EMISSION", KeywordText(text)) << "byte order puts upper case before '_'";
    ShaderKeywordSetToString(ShaderKeywordSet(), text);
    EXPECT_EQ("", KeywordText(text));

    // A prefix sorts first; an index no keyword has gives an empty name, listed first.
    set.Reset();
    set.Enable(GetOrCreateShaderKeyword("FOG", kShaderKeywordTypeKeep));
    set.Enable(17);
    set.Enable(250);
    dynamic_array<basic_string> names;
    GetShaderKeywordNames(set, names);
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ("", KeywordText(names[0]));
    EXPECT_EQ("FOG", KeywordText(names[1]));
    EXPECT_EQ("FOG_LINEAR", KeywordText(names[2]));
    JoinShaderKeywordNames(names, text);
    EXPECT_EQ("FOG FOG_LINEAR", KeywordText(text)) << "no space before the first non-empty name";

    ParseShaderKeywordString("_EMISSION SPOT FOG_EXP2", set);
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ("FOG_EXP2 SPOT _EMISSION", KeywordText(text));
}
