// The per-draw layout check against placements laid out by hand: which registers the built-in
// members claim, the statuses of the ways a program can break the shared layout, and the group
// offsets the placed registers give.
#include <gtest/gtest.h>
#include <cctype>
#include <string>
#include <vector>
#include "Runtime/Shaders/PerDrawLayoutChecker.h"

namespace
{
struct Member
{
    const char* name;
    int32_t offset, valueType, rows, columns;
};

struct LayoutCase
{
    const char* what;
    std::vector<int32_t> bufferSizes;
    std::vector<Member> members;
    int32_t status;
    const char* offendingName;
    uint32_t foundGroups;
    bool offsetsFound;
    int32_t group0Offset;
};

const LayoutCase kCases[] = {
    {"both object matrices", {176}, {{"kestu_ObjectToWorld", 0, 0, 4, 4}, {"kestu_WorldToObject", 64, 0, 4, 4}}, 0, "", 1u, true, 0},
    {"the inverse alone", {176}, {{"kestu_WorldToObject", 0, 0, 4, 4}}, 0, "", 1u, false, -1},
    {"an integer built-in", {176}, {{"kestu_SHAr", 0, 1, 1, 4}}, 2, "kestu_SHAr", 0u, true, -1},
    {"a float2 built-in", {176}, {{"kestu_SHAr", 0, 0, 1, 2}}, 3, "kestu_SHAr", 0u, true, -1},
    {"misaligned", {176}, {{"kestu_LODFade", 8, 0, 1, 4}}, 4, "kestu_LODFade", 0u, true, -1},
    {"past the buffer", {1040}, {{"kestu_ObjectToWorld", 1024, 0, 4, 4}}, 5, "kestu_ObjectToWorld", 0u, true, -1},
    {"a negative offset", {176}, {{"kestu_LODFade", -16, 0, 1, 4}}, 5, "kestu_LODFade", 0u, true, -1},
    {"two buffer sizes", {672, 688}, {}, 7, "", 0u, true, -1},
    {"a struct-typed member", {176}, {{"kestu_Other", 0, 3, 1, 4}}, 12, "kestu_Other", 0u, true, -1},
    {"capitals match no member", {176}, {{"KESTU_SHAR", 0, 1, 1, 4}}, 0, "", 0u, true, -1},
    {"ordinary values are allowed", {176}, {{"_Tint", 0, 1, 1, 4}, {"kestu_SHAr", 16, 0, 1, 4}}, 0, "", 4u, true, -1},
    {"one register claimed twice", {176}, {{"kestu_LODFade", 0, 0, 1, 4}, {"kestu_SHAr", 0, 0, 1, 4}}, 6, "kestu_SHAr", 1u, false, -1},
    {"a status stops placing", {176}, {{"kestu_SHAr", 8, 0, 1, 4}, {"kestu_LODFade", 128, 0, 1, 4}}, 4, "kestu_SHAr", 0u, true, -1},
    {"beyond the register table", {2048}, {{"kestu_ObjectToWorld", 960, 0, 4, 4}}, 0, "", 0u, true, -1},
};
} // namespace

TEST(PerDrawLayout, PlacesBuiltinMembersOrKeepsTheFirstProblem)
{
    for (const LayoutCase& c : kCases)
    {
        SCOPED_TRACE(c.what);
        PerDrawLayoutChecker checker;
        for (int32_t size : c.bufferSizes)
            checker.SetBufferSize(size);
        for (const Member& m : c.members)
            checker.AddParameter(m.name, m.offset, m.valueType, m.rows, m.columns);
        EXPECT_EQ(c.status, checker.GetStatus());
        EXPECT_EQ(std::string(c.offendingName), std::string(checker.GetOffendingName().c_str()));
        EXPECT_EQ(c.foundGroups, checker.GetFoundGroups());
        int32_t offsets[kPerDrawGroupCount];
        EXPECT_EQ(c.offsetsFound, checker.ComputeGroupOffsets(offsets));
        if (c.offsetsFound)
            EXPECT_EQ(c.group0Offset, offsets[0]);
    }
}

TEST(PerDrawLayout, GroupOffsetsComeFromWhereEachGroupsRegistersLie)
{
    PerDrawLayoutChecker checker;
    checker.SetBufferSize(400);
    // Group 2 (the SH values) at 176: its third member at 176 + 32; group 6 alone at 288.
    checker.AddParameter("kestu_SHAb", 208, 0, 1, 4);
    checker.AddParameter("kestu_SHAr", 176, 0, 1, 4);
    checker.AddParameter("kestu_SpecCube0_HDR", 288, 0, 1, 4);
    checker.AddParameter("kestu_ObjectToWorld", 0, 0, 4, 3);
    EXPECT_EQ(0, checker.GetStatus());
    EXPECT_EQ((1u << 0) | (1u << 2) | (1u << 6), checker.GetFoundGroups());
    int32_t offsets[kPerDrawGroupCount];
    ASSERT_TRUE(checker.ComputeGroupOffsets(offsets));
    EXPECT_EQ((std::vector<int32_t>{0, -1, 176, -1, -1, -1, 288, -1, -1}), std::vector<int32_t>(offsets, offsets + kPerDrawGroupCount));
    // The size is kept once set; another one is a status of its own, even over another problem.
    checker.AddParameter("kestu_SHAg", 8, 0, 1, 4);
    EXPECT_EQ(4, checker.GetStatus());
    checker.SetBufferSize(400);
    EXPECT_EQ(4, checker.GetStatus());
    checker.SetBufferSize(416);
    EXPECT_EQ(7, checker.GetStatus());
    EXPECT_TRUE(checker.GetOffendingName().empty());
    checker.Reset();
    EXPECT_EQ(0, checker.GetStatus());
    EXPECT_EQ(0u, checker.GetFoundGroups());
    EXPECT_EQ(0, checker.GetBufferSize());
}

TEST(PerDrawLayout, BuiltinNamesAreKnownWhateverTheirCase)
{
    EXPECT_TRUE(IsBuiltinPerDrawName("kestu_SHAr"));
    EXPECT_TRUE(IsBuiltinPerDrawName("KESTU_SHAR"));
    EXPECT_TRUE(IsBuiltinPerDrawName("kestu_4lightindices1"));
    EXPECT_FALSE(IsBuiltinPerDrawName("kestu_SHA"));
    EXPECT_FALSE(IsBuiltinPerDrawName("_Color"));
    EXPECT_FALSE(IsBuiltinPerDrawName(nullptr));
    ::PerDrawLayout layout;
    layout.foundGroups = 3;
    layout.bufferSize = 10;
    layout.groupOffsets[4] = 16;
    layout.status = 0;
    ResetPerDrawLayout(layout);
    EXPECT_EQ(0u, layout.foundGroups);
    EXPECT_EQ(-1, layout.bufferSize);
    EXPECT_EQ(-1, layout.groupOffsets[4]);
    EXPECT_EQ(0, layout.status);
}
