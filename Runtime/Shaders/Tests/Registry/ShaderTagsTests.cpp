#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Each test starts from the registry start-up leaves: the built-in tags and light modes only.
class ShaderTags : public ::testing::Test
{
protected:
    void SetUp() override { Restart(); }
    void TearDown() override { Restart(); }
    static void Restart()
    {
        DestroyShaderTags();
        InitShaderTags();
    }
};
} // namespace

TEST_F(ShaderTags, BuiltinTagsHaveFixedIdsWhateverTheirCase)
{
    const char* const names[] = {
        "<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE",
        "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS", "RenderType",
        "DisableBatching", "LodFading", "RenderPipeline", "ALWAYS", "FORWARDBASE", "FORWARDADD", "PREPASSBASE",
        "PREPASSFINAL", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
    };
    for (int32_t id = 0; id < 28; ++id)
    {
        EXPECT_EQ(id, GetShaderTagID(names[id]).id) << names[id];
        if (id > 0)
            EXPECT_STREQ(names[id], GetShaderTagName(ShaderTagID(id)));
    }
    EXPECT_EQ(1, GetShaderTagID("lightmode").id);
    EXPECT_EQ(4, GetShaderTagID("VERTEX").id);
    EXPECT_EQ(14, GetShaderTagID("rendertype").id);
    EXPECT_EQ(1, GetBuiltinShaderTags().lightMode.id);
    EXPECT_EQ(8, GetBuiltinShaderTags().queue.id);
    EXPECT_EQ(17, GetBuiltinShaderTags().renderPipeline.id);
}

TEST_F(ShaderTags, TheLightModeTableReadsTheTagIds)
{
    const int32_t expected[kShaderLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int32_t mode = 0; mode < kShaderLightModeCount; ++mode)
        EXPECT_EQ(expected[mode], GetShaderLightModeTag(mode).id) << mode;
    EXPECT_EQ(0, GetShaderLightModeTag(15).id);
    EXPECT_EQ(0, GetShaderLightModeTag(-1).id);
}

TEST_F(ShaderTags, EmptyAndUnknownIds)
{
    EXPECT_EQ(0, GetShaderTagID("").id);
    EXPECT_STREQ("", GetShaderTagName(ShaderTagID(0)));
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(ShaderTagID(28))) << "the empty text registered nothing";
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(ShaderTagID(-5)));
}

TEST_F(ShaderTags, NewTextsTakeTheNextIdAndKeepTheirFirstSpelling)
{
    EXPECT_EQ(28, GetShaderTagID("Opaque").id);
    EXPECT_EQ(29, GetShaderTagID("Transparent").id);
    EXPECT_EQ(28, GetShaderTagID("OPAQUE").id);
    EXPECT_STREQ("Opaque", GetShaderTagName(ShaderTagID(28)));
    EXPECT_EQ(30, GetShaderTagID("Opaque_").id) << "only letters fold";
}

TEST_F(ShaderTags, ThreadsInterningOneNewTextAgreeOnItsId)
{
    constexpr int kThreads = 8;
    std::vector<int32_t> ids(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&ids, t] {
            // Mixed spellings of one tag, and a tag of each thread's own.
            const std::string own = "Own" + std::to_string(t);
            for (int i = 0; i < 200; ++i)
            {
                ids[size_t(t)] = GetShaderTagID((i + t) % 2 != 0 ? "SharedTag" : "SHAREDTAG").id;
                GetShaderTagID(own.c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ids[0], ids[size_t(t)]);
    EXPECT_GE(ids[0], 28);
    EXPECT_LE(ids[0], 28 + kThreads);
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(ShaderTagID(28 + kThreads + 1))) << "nine new texts, nine ids";
    EXPECT_STRNE("<unknown tag>", GetShaderTagName(ShaderTagID(28 + kThreads)));
}
