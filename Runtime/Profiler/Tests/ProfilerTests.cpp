#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerNameRegistry.h"
#include "Runtime/Profiler/ProfilerStats.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Testing/LogMessages.h"

namespace
{
struct CategoryRow
{
    uint16_t id;
    const char* name;
    uint8_t r, g, b, a;
};

const CategoryRow kCategoryRows[] = {
    {0, "Render", 123, 158, 5, 255}, {1, "Scripts", 52, 136, 167, 255}, {2, "Managed Jobs", 52, 136, 167, 255},
    {3, "Zarvo Jobs", 52, 136, 167, 255}, {4, "GUI", 122, 123, 30, 255}, {5, "Physics", 204, 112, 0, 255},
    {6, "Animation", 90, 178, 188, 255}, {7, "AI", 122, 123, 30, 255}, {8, "Audio", 80, 160, 93, 255},
    {9, "Video", 122, 123, 30, 255}, {10, "Particles", 122, 123, 30, 255}, {11, "Gi", 136, 40, 7, 255},
    {12, "Network", 122, 123, 30, 255}, {13, "Loading", 122, 123, 30, 255}, {14, "Other", 122, 123, 30, 255},
    {15, "GC", 114, 104, 12, 255}, {16, "VSync", 197, 162, 6, 255}, {17, "Overhead", 122, 123, 30, 255},
    {18, "PlayerLoop", 122, 123, 30, 255}, {19, "Director", 122, 123, 30, 255}, {20, "VR", 122, 123, 30, 255},
    {21, "NativeMem", 178, 25, 76, 255}, {22, "Internal", 100, 100, 100, 191}, {23, "FileIO", 122, 123, 30, 255},
    {24, "UI Layout", 97, 73, 133, 255}, {25, "UI Render", 97, 73, 133, 255}, {26, "VFX", 122, 123, 30, 255},
    {27, "Build Interface", 78, 201, 176, 255}, {28, "Input", 78, 201, 240, 255},
};

ProfilerMarker MakeMarker(const char* name, uint16_t category)
{
    ProfilerMarker marker = {};
    marker.id = -1;
    marker.name = name;
    marker.categoryId = category;
    return marker;
}

bool InStaticList(const ProfilerMarker* wanted)
{
    for (const ProfilerMarker* marker = GetProfilerMarkerList(); marker != nullptr; marker = marker->next)
        if (marker == wanted)
            return true;
    return false;
}

// Callback records of a test.
struct Calls
{
    std::vector<std::string> entries;
    static void Category(const ProfilerCategoryDesc* desc, void* self)
    {
        static_cast<Calls*>(self)->entries.push_back(std::to_string(desc->id) + " " + desc->name);
    }
    static void Marker(const ProfilerMarker* marker, void* self)
    {
        static_cast<Calls*>(self)->entries.push_back(std::to_string(marker->id) + " " + marker->name);
    }
    static void Frame(void* self) { static_cast<Calls*>(self)->entries.push_back("frame"); }
};

struct OtherCalls : Calls
{
};
}

TEST(ProfilerCategories, TheTableHoldsTheTwentyNineNamesAndColours)
{
    ASSERT_EQ(size_t(kProfilerCategoryCount), sizeof(kCategoryRows) / sizeof(kCategoryRows[0]));
    for (const CategoryRow& row : kCategoryRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, ProfilerCategoryTable::GetName(row.id));
        EXPECT_EQ(ColorRGBA32(row.r, row.g, row.b, row.a), ProfilerCategoryTable::GetColor(row.id));
        const ProfilerCategoryDesc desc = ProfilerCategoryTable::GetDesc(row.id);
        EXPECT_EQ(row.id, desc.id);
        EXPECT_EQ(0, desc.flags);
        EXPECT_STREQ(row.name, desc.name);
    }
}

// Markers stay in the list for the life of the process: each run registers a marker of its own
// (a marker registered twice would link the list into a ring).
namespace
{
ProfilerMarker& NewTestMarker()
{
    return *new ProfilerMarker();
}

// A name no earlier run used ("Test.Late0", "Test.Late1" ...): equal names merge in a registry.
const char* NewTestMarkerName(const char* prefix)
{
    static int s_Count = 0;
    return (new std::string(prefix + std::to_string(s_Count++)))->c_str();
}
}

TEST(ProfilerMarkers, WithoutARegistryAMarkerIsOnlyLinkedAndKeepsIdMinusOne)
{
    ASSERT_EQ(nullptr, GetProfilerNameRegistry());
    ProfilerMarker& marker = NewTestMarker();
    marker.reserved0 = &marker;
    marker.reserved1 = &marker;
    marker.id = 77;
    RegisterProfilerMarker(marker, kProfilerCategoryAudio, "Test.Unregistered", 3);
    EXPECT_EQ(&marker, GetProfilerMarkerList()) << "pushed at the head";
    EXPECT_EQ(-1, marker.id);
    EXPECT_EQ(3, marker.flags);
    EXPECT_EQ(kProfilerCategoryAudio, marker.categoryId);
    EXPECT_STREQ("Test.Unregistered", marker.name);
    EXPECT_EQ(nullptr, marker.reserved0);
    EXPECT_EQ(nullptr, marker.reserved1);
}

TEST(ProfilerMarkers, TheStatisticsMarkersAreRegisteredAtStaticInitialisation)
{
    const struct
    {
        const ProfilerMarker* marker;
        const char* name;
        uint16_t category;
    } rows[] = {
        {&g_FrameTimeMarker, "FrameTime", kProfilerCategoryInternal},
        {&g_CollectGlobalStatsMarker, "Profiler.CollectGlobalStats", kProfilerCategoryOverhead},
        {&g_CollectAudioStatsMarker, "Profiler.CollectAudioStats", kProfilerCategoryOverhead},
        {&g_CollectGPUSamplesMarker, "CollectGPUSamples", kProfilerCategoryOverhead},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(InStaticList(row.marker));
        EXPECT_STREQ(row.name, row.marker->name);
        EXPECT_EQ(row.category, row.marker->categoryId);
        EXPECT_EQ(8, row.marker->flags);
        EXPECT_EQ(-1, row.marker->id);
    }
}

TEST(ProfilerMarkers, AnInstalledRegistryNumbersTheStaticListAndLaterMarkers)
{
    ProfilerNameRegistry registry;
    Calls calls;
    registry.AddMarkerCallback(&Calls::Marker, &calls);
    SetProfilerNameRegistry(&registry);
    EXPECT_GT(g_FrameTimeMarker.id, 0);
    EXPECT_EQ(&g_FrameTimeMarker, registry.GetMarker(g_FrameTimeMarker.id));
    const int32_t before = registry.GetMarkerCount();

    ProfilerMarker& late = NewTestMarker();
    const char* lateName = NewTestMarkerName("Test.Late");
    RegisterProfilerMarker(late, kProfilerCategoryRender, lateName, 0);
    EXPECT_EQ(before + 1, late.id);
    bool isStatic = false;
    EXPECT_EQ(&late, registry.GetMarker(late.id, &isStatic));
    EXPECT_TRUE(isStatic);
    ASSERT_FALSE(calls.entries.empty());
    EXPECT_EQ(std::to_string(late.id) + " " + lateName, calls.entries.back());
    // The first statically registered marker is numbered first.
    const ProfilerMarker* first = GetProfilerMarkerList();
    while (first->next != nullptr)
        first = first->next;
    EXPECT_EQ(1, first->id);

    SetProfilerNameRegistry(nullptr);
    EXPECT_EQ(nullptr, GetProfilerNameRegistry());
    EXPECT_EQ(-1, late.id) << "the ids were the registry's";
    EXPECT_EQ(-1, g_FrameTimeMarker.id);
}

TEST(ProfilerNameRegistry, MergingGivesOneIdPerNameAndCategory)
{
    ProfilerNameRegistry registry;
    ProfilerMarker a = MakeMarker("Shared", kProfilerCategoryRender);
    ProfilerMarker b = MakeMarker("Shared", kProfilerCategoryRender);
    ProfilerMarker c = MakeMarker("Shared", kProfilerCategoryScripts);
    ProfilerMarker d = MakeMarker("Shared", kProfilerCategoryRender);

    EXPECT_EQ(&a, registry.RegisterMarker(&a, false, true));
    EXPECT_EQ(1, a.id) << "ids start at 1";
    EXPECT_EQ(&a, registry.RegisterMarker(&b, false, true));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(&c, registry.RegisterMarker(&c, false, true));
    EXPECT_EQ(2, c.id) << "another category is another marker";
    EXPECT_EQ(&d, registry.RegisterMarker(&d, true, false));
    EXPECT_EQ(3, d.id) << "without merging the name gets a new id";
    EXPECT_EQ(3, registry.GetMarkerCount());

    bool isStatic = true;
    EXPECT_EQ(&a, registry.GetMarker(1, &isStatic));
    EXPECT_FALSE(isStatic);
    EXPECT_EQ(&d, registry.GetMarker(3, &isStatic));
    EXPECT_TRUE(isStatic);
    EXPECT_EQ(nullptr, registry.GetMarker(0));
    EXPECT_EQ(nullptr, registry.GetMarker(4));
}

TEST(ProfilerNameRegistry, TheMarkerTableGrowsPastOneChunk)
{
    ProfilerNameRegistry registry;
    const int count = ProfilerNameRegistry::kMarkerChunkSize + 2;
    std::vector<std::string> names(count);
    std::vector<ProfilerMarker> markers(count);
    for (int i = 0; i < count; ++i)
    {
        names[i] = "Marker" + std::to_string(i);
        markers[i] = MakeMarker(names[i].c_str(), kProfilerCategoryOther);
        registry.RegisterMarker(&markers[i], false, true);
    }
    EXPECT_EQ(count, registry.GetMarkerCount());
    EXPECT_EQ(&markers[count - 1], registry.GetMarker(count));
    EXPECT_EQ(count, markers[count - 1].id);
}

TEST(ProfilerNameRegistry, AddingACategoryCallbackCallsEveryCallbackForEveryCategory)
{
    ProfilerNameRegistry registry;
    Calls first;
    OtherCalls second;
    registry.AddCategoryCallback(&Calls::Category, &first);
    ASSERT_EQ(29u, first.entries.size());
    EXPECT_EQ("0 Render", first.entries.front());
    EXPECT_EQ("28 Input", first.entries.back());

    registry.AddCategoryCallback(&Calls::Category, &second);
    EXPECT_EQ(58u, first.entries.size()) << "the first callback is called 29 more times";
    EXPECT_EQ(29u, second.entries.size());

    registry.RemoveCategoryCallback(&Calls::Category, &first);
    registry.RemoveCategoryCallback(&Calls::Category, &first); // not present: nothing
    Calls third;
    registry.AddCategoryCallback(&Calls::Category, &third);
    EXPECT_EQ(58u, first.entries.size());
    EXPECT_EQ(58u, second.entries.size());
}

TEST(ProfilerNameRegistry, MarkerCallbacksSeeRegisteredMarkersInIdOrderAndNewOnes)
{
    ProfilerNameRegistry registry;
    ProfilerMarker a = MakeMarker("A", kProfilerCategoryRender);
    ProfilerMarker b = MakeMarker("B", kProfilerCategoryRender);
    ProfilerMarker c = MakeMarker("C", kProfilerCategoryRender);
    registry.RegisterMarker(&a, true, true);
    registry.RegisterMarker(&b, false, true);

    Calls calls;
    registry.AddMarkerCallback(&Calls::Marker, &calls);
    EXPECT_EQ((std::vector<std::string>{"1 A", "2 B"}), calls.entries) << "bit 0 of static entries cleared";
    registry.RegisterMarker(&c, false, true);
    EXPECT_EQ("3 C", calls.entries.back());
    ProfilerMarker again = MakeMarker("A", kProfilerCategoryRender);
    registry.RegisterMarker(&again, false, true);
    EXPECT_EQ(3u, calls.entries.size()) << "a merged marker is no new marker";

    registry.RemoveMarkerCallback(&Calls::Marker, &calls);
    ProfilerMarker d = MakeMarker("D", kProfilerCategoryRender);
    registry.RegisterMarker(&d, false, true);
    EXPECT_EQ(3u, calls.entries.size());
}

TEST(ProfilerNameRegistry, RemovingTakesTheFirstEqualPairAndKeepsTheOrder)
{
    ProfilerNameRegistry registry;
    Calls a, b;
    registry.AddFrameCallback(&Calls::Frame, &a);
    registry.AddFrameCallback(&Calls::Frame, &b);
    registry.AddFrameCallback(&Calls::Frame, &a);
    registry.RemoveFrameCallback(&Calls::Frame, &a);
    registry.RemoveFrameCallback(&Calls::Frame, &b);
    registry.RemoveFrameCallback(&Calls::Frame, &b); // not present
    registry.InvokeFrameCallbacks();
    EXPECT_EQ(1u, a.entries.size());
    EXPECT_TRUE(b.entries.empty());

    ProfilerThreadRegistry threads;
    static int s_ThreadCalls;
    s_ThreadCalls = 0;
    auto onThread = [](const ProfilerThreadDesc*, void*) { ++s_ThreadCalls; };
    threads.AddThreadCallback(onThread, nullptr);
    threads.AddThreadCallback(onThread, &a);
    threads.RemoveThreadCallback(onThread, nullptr);
    threads.InvokeThreadCallbacks(nullptr);
    EXPECT_EQ(1, s_ThreadCalls);
}

TEST(ProfilerNameRegistry, EventCallbackChainsPushAtTheHeadAndUnlinkTheGivenNode)
{
    ProfilerNameRegistry registry;
    ProfilerEventCallbackNode first = {}, second = {}, third = {};
    ProfilerEventCallbackNode* chain = nullptr;
    registry.AddEventCallback(&first, &chain);
    registry.AddEventCallback(&second, &chain);
    registry.AddEventCallback(&third, &chain);
    EXPECT_EQ(&third, chain);
    registry.RemoveEventCallback(&second, &chain);
    EXPECT_EQ(&third, chain);
    EXPECT_EQ(&first, third.next);
    registry.RemoveEventCallback(&second, &chain); // not in the chain
    registry.RemoveEventCallback(&third, &chain);
    EXPECT_EQ(&first, chain);
    registry.RemoveEventCallback(&first, &chain);
    EXPECT_EQ(nullptr, chain);
}

TEST(ProfilerNameRegistry, ACallbackCannotAddOrRemoveCallbacksOfItsOwnKind)
{
    struct Context
    {
        ProfilerNameRegistry* registry;
        int calls = 0;
    };
    ProfilerNameRegistry registry;
    Context context{&registry};
    LogMessages log;
    auto reentrant = [](const ProfilerCategoryDesc* desc, void* user) {
        Context* c = static_cast<Context*>(user);
        if (c->calls++ == 0)
            c->registry->AddCategoryCallback(&Calls::Category, nullptr);
    };
    registry.AddCategoryCallback(reentrant, &context);
    EXPECT_EQ(29, context.calls) << "the nested add was refused, not deadlocked";
    auto frame = [](void* user) {
        Context* c = static_cast<Context*>(user);
        c->registry->RemoveFrameCallback(+[](void*) {}, nullptr);
        ++c->calls;
    };
    registry.AddFrameCallback(frame, &context);
    registry.InvokeFrameCallbacks();
    EXPECT_EQ(30, context.calls);
#if KESTU_ASSERTS_ENABLED
    EXPECT_EQ(2u, log.messages.size());
    for (const std::string& message : log.messages)
        EXPECT_NE(std::string::npos, message.find("A profiler callback must not add or remove callbacks of its own kind"));
#else
    EXPECT_TRUE(log.messages.empty());
#endif
}

TEST(TimeBase, TicksConvertToNanosecondsAndSeconds)
{
    const TimeBaseInfo clock24MHz = MakeTimeBaseInfo(125, 3);
    EXPECT_EQ(1000000000u, TicksToNanoseconds(24000000, clock24MHz));
    EXPECT_DOUBLE_EQ(1.0, TicksToSeconds(24000000, clock24MHz));
    EXPECT_EQ(0u, TicksToNanoseconds(24000000, MakeTimeBaseInfo(125, 0)));
    EXPECT_EQ(0.0, TicksToSeconds(24000000, MakeTimeBaseInfo(125, 0)));
}

TEST(TimeBase, ThePlatformClockCountsNanoseconds)
{
    const TimeBaseInfo& base = GetTimeBaseInfo();
    EXPECT_EQ(1u, base.numerator);
    EXPECT_EQ(1u, base.denominator);
    EXPECT_EQ(1500u, TicksToNanoseconds(1500));
    EXPECT_DOUBLE_EQ(2.5, TicksToSeconds(2500000000u));
}
