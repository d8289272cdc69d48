#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/PropertyNameRegistry.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// Handles initialised by a static initialiser, as engine globals are: before the registry
// exists. More than one block of the queue's 500 entries.
struct InitialisedBeforeStartup
{
    static constexpr int kMany = 600;

    bool registryExisted;
    FastPropertyName first, second, third;
    int32_t valuesBefore[3];
    char manyTexts[kMany][24];
    FastPropertyName many[kMany];

    InitialisedBeforeStartup()
    {
        registryExisted = PropertyNameRegistry::Get() != nullptr;
        first.Init("_QueuedFirst");
        second.Init("_QueuedSecond");
        third.Init("_QueuedThird");
        valuesBefore[0] = first.index;
        valuesBefore[1] = second.index;
        valuesBefore[2] = third.index;
        for (int i = 0; i < kMany; ++i)
        {
            std::snprintf(manyTexts[i], sizeof(manyTexts[i]), "_QueuedMany%d", i);
            many[i].Init(manyTexts[i]);
        }
    }
};
InitialisedBeforeStartup s_BeforeStartup;

uint32_t ZlibNameHash(const std::string& text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))) & 0x0FFFFFFFu;
}

int32_t OrdinalCount()
{
    return PropertyNameRegistry::Get()->GetOrdinalCount();
}
} // namespace

TEST(FastPropertyName, TextsInternToTheirHandles)
{
    const struct
    {
        const char* text;
        uint32_t handle;
        const char* name;
    } rows[] = {
        {"", 0, ""},
        {"<noninit>", 0xFFFFFFFFu, "<noninit>"},
        {"_Time", 0x4000004Bu, "_Time"},
        {"kestu_DeltaTime", 0x40000050u, "kestu_DeltaTime"},
        {"kestu_LightPosition1", 0x40000009u, "kestu_LightPosition1"},
        {"glstate_light1_position", 0x40000009u, "kestu_LightPosition1"},
        {"kestu_LightColor", 0x40000000u, "kestu_LightColor0"},
        {"kestu_WorldToShadow", 0x80000006u, "kestu_WorldToShadow0"},
        {"kestu_World2Shadow0", 0x80000006u, "kestu_WorldToShadow0"},
        {"_World2Shadow", 0x80000006u, "kestu_WorldToShadow0"},
        {"white", 0xC0000000u, "white"},
        {"kestu_ProbeVolumeSH", 0xC0000018u, "kestu_ProbeVolumeSH"},
    };
    const int32_t ordinals = OrdinalCount();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        const FastPropertyName name(row.text);
        EXPECT_EQ(int32_t(row.handle), name.index);
        EXPECT_STREQ(row.name, name.GetName());
    }
    EXPECT_EQ(ordinals, OrdinalCount()) << "built-in names and \"<noninit>\" take no ordinal";
    FastPropertyName found;
    FindPropertyNameByHash(found, ComputePropertyNameHash("<noninit>"));
    EXPECT_EQ(-1, found.index) << "\"<noninit>\" is not registered";
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(0));
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
}

TEST(FastPropertyName, OrdinaryNamesTakeOneOrdinalEach)
{
    const int32_t before = OrdinalCount();
    const FastPropertyName objectToWorld("_Object2World");
    EXPECT_EQ(before, objectToWorld.index) << "the per-draw table is not consulted";
    int32_t perDraw = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindPerDrawMatrix("_Object2World", &perDraw));
    EXPECT_EQ(0, perDraw);

    const FastPropertyName upper("_MainTexOfTheOrdinalTest");
    const FastPropertyName lower("_maintexoftheordinaltest");
    EXPECT_EQ(before + 1, upper.index);
    EXPECT_EQ(before + 2, lower.index) << "names are case-sensitive";
    EXPECT_EQ(upper, FastPropertyName("_MainTexOfTheOrdinalTest"));
    EXPECT_EQ(before + 3, OrdinalCount()) << "interning a text again takes no ordinal";
    EXPECT_STREQ("_Object2World", objectToWorld.GetName());
    EXPECT_STREQ("_maintexoftheordinaltest", lower.GetName());
    EXPECT_FALSE(upper.IsBuiltin());
    EXPECT_TRUE(FastPropertyName("_Time").IsBuiltin());
}

TEST(FastPropertyName, HandlesThatNameNothingReadNoninit)
{
    const int32_t handles[] = {
        int32_t(0x40000000u + 121), int32_t(0x80000000u + 21), int32_t(0xC0000000u + 25), 0x7FFFFFFF, OrdinalCount(),
    };
    for (int32_t handle : handles)
    {
        FastPropertyName name;
        name.index = handle;
        EXPECT_STREQ("<noninit>", name.GetName()) << handle;
    }
}

TEST(FastPropertyName, ANewTextGivesAHandleHoldingABuiltinANewOrdinal)
{
    FastPropertyName name("_Time");
    const int32_t next = OrdinalCount();
    name.Init("_FreshAfterABuiltin");
    EXPECT_EQ(next, name.index);
    name.Init("_Time");
    EXPECT_EQ(0x4000004B, name.index);
}

TEST(PropertyNameRegistry, HandlesQueuedBeforeStartupGetTheirIdsInQueueOrder)
{
    EXPECT_FALSE(s_BeforeStartup.registryExisted);
    for (int32_t value : s_BeforeStartup.valuesBefore)
        EXPECT_EQ(-1, value) << "a queued handle keeps its value until start-up";
    EXPECT_EQ(0, FastPropertyName("").index) << "the empty name takes 0 first";
    const int32_t first = s_BeforeStartup.first.index;
    EXPECT_GE(first, 1);
    EXPECT_EQ(first + 1, s_BeforeStartup.second.index);
    EXPECT_EQ(first + 2, s_BeforeStartup.third.index);
    EXPECT_STREQ("_QueuedSecond", s_BeforeStartup.second.GetName());
}

// The material code's "_EmissionColor" is an engine global: queued before start-up, so its
// ordinal comes before that of any name first interned afterwards.
TEST(PropertyNameRegistry, TheMaterialCodesEmissionColorIsInternedBeforeStartup)
{
    const FastPropertyName& emission = MaterialPropertyNames::kEmissionColor;
    EXPECT_EQ(FastPropertyName("_EmissionColor"), emission);
    EXPECT_STREQ("_EmissionColor", emission.GetName());
    EXPECT_FALSE(emission.IsBuiltin());
    EXPECT_LT(emission.index, FastPropertyName("_FirstSeenAfterStartup").index);
}

TEST(PropertyNameRegistry, MoreThanOneBlockOfQueuedHandlesAllGetIds)
{
    const int32_t after = s_BeforeStartup.third.index + 1;
    for (int i = 0; i < InitialisedBeforeStartup::kMany; ++i)
    {
        ASSERT_EQ(after + i, s_BeforeStartup.many[i].index) << i;
        ASSERT_STREQ(s_BeforeStartup.manyTexts[i], s_BeforeStartup.many[i].GetName()) << i;
    }
}

TEST(PropertyNameRegistry, TheNameHashIsZlibsCrcIn28Bits)
{
    const std::string texts[] = {"", "_MainTex", "kestu_ObjectToWorld", "_Tint\xC3\xA9", std::string(300, 'x')};
    for (const std::string& text : texts)
        EXPECT_EQ(ZlibNameHash(text), ComputePropertyNameHash(text.c_str())) << text;
    EXPECT_EQ(0u, ComputePropertyNameHash(""));
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("_MainTex"), 8)) & 0x0FFFFFFFu, ComputePropertyNameHash("_MainTex"));
}

TEST(PropertyNameRegistry, AHashFindsTheLastMatchingNameInByteOrder)
{
    // Two texts whose CRCs differ only above bit 27.
    const char* byteLater = "_HashTwin898867";
    const char* byteEarlier = "_HashTwin1202000";
    ASSERT_EQ(ZlibNameHash(byteLater), ZlibNameHash(byteEarlier));
    ASSERT_LT(std::strcmp(byteEarlier, byteLater), 0);
    const FastPropertyName later(byteLater);
    const FastPropertyName earlier(byteEarlier);
    FastPropertyName found;
    FindPropertyNameByHash(found, ZlibNameHash(byteLater));
    EXPECT_EQ(later, found) << "the last in byte order wins, not the last registered";

    FindPropertyNameByHash(found, ZlibNameHash("_NeverInternedAnywhere"));
    EXPECT_EQ(-1, found.index);
    FindPropertyNameByHash(found, ComputePropertyNameHash("kestu_MotionVectorsParams"));
    EXPECT_EQ(-1, found.index) << "a built-in name is found only once interned";
    const FastPropertyName builtin("kestu_MotionVectorsParams");
    FindPropertyNameByHash(found, ComputePropertyNameHash("kestu_MotionVectorsParams"));
    EXPECT_EQ(builtin, found);
    EXPECT_EQ(int32_t(0x40000000u + 119), found.index);
}

TEST(PropertyNameRegistry, ThreadsInterningTheSameTextsGetOneDenseIdPerText)
{
    constexpr int kThreads = 8, kTexts = 1000, kInterns = 10000;
    std::vector<std::string> texts;
    for (int i = 0; i < kTexts; ++i)
        texts.push_back("_Concurrent" + std::to_string(i));
    const int32_t before = OrdinalCount();
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kTexts, -2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kInterns; ++i)
            {
                const int text = (i + t * 125) % kTexts;
                FastPropertyName name;
                name.Init(texts[size_t(text)].c_str());
                int32_t& seen = ids[size_t(t)][size_t(text)];
                if (seen != -2 && seen != name.index)
                    seen = -3;
                else
                    seen = name.index;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(before + kTexts, OrdinalCount());
    std::set<int32_t> distinct;
    for (int i = 0; i < kTexts; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(ids[0][size_t(i)], ids[size_t(t)][size_t(i)]) << texts[size_t(i)];
        distinct.insert(ids[0][size_t(i)]);
    }
    ASSERT_EQ(size_t(kTexts), distinct.size());
    EXPECT_EQ(before, *distinct.begin());
    EXPECT_EQ(before + kTexts - 1, *distinct.rbegin());
}

TEST(PropertyNameRegistry, AFullRegistryRefusesNewOrdinaryNamesWithOneError)
{
    PropertyNameRegistry registry(3);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(0, registry.Intern(""));
    EXPECT_EQ(1, registry.Intern("_A"));
    EXPECT_EQ(2, registry.Intern("_B"));
    EXPECT_EQ(-1, registry.Intern("_C"));
    EXPECT_EQ(-1, registry.Intern("_D"));
    EXPECT_EQ(1, registry.Intern("_A"));
    EXPECT_EQ(0x4000004B, registry.Intern("_Time")) << "built-in names need no ordinal";
    EXPECT_EQ(3, registry.GetOrdinalCount());
    EXPECT_STREQ("_B", registry.GetOrdinalName(2));
    EXPECT_EQ(nullptr, registry.GetOrdinalName(3));
    EXPECT_EQ((std::vector<std::string>{"Shader property name '_C' is not registered: all 3 property name ids are taken."}),
              log.MessagesOf({LogTypeError}));
}
