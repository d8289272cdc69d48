#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Shaders/ProgramParameterListBuilders.h"
#include "Runtime/Shaders/ShaderKeywords.h"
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
    const std::string expected = "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                                 "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now: DIRECTIONAL";
    EXPECT_EQ(0u, errors[0].rfind(expected, 0)) << errors[0];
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
