// The human trait tables the animator's class initialisation builds: bone and muscle names at
// the finger boundaries, and the bone order that puts the upper chest last.
#include <gtest/gtest.h>
#include "Runtime/Animation/HumanTrait.h"

TEST(HumanTraitTables, NamesAndBoneOrder)
{
    InitializeHumanTraitTables();
    const HumanTraitTables& tables = GetHumanTraitTables();
    ASSERT_EQ(55u, tables.boneNames.size());
    ASSERT_EQ(95u, tables.muscleNames.size());
    struct Name
    {
        const dynamic_array<basic_string>* table;
        size_t index;
        const char* text;
    };
    const Name names[] = {{&tables.boneNames, 0, "Hips"}, {&tables.boneNames, 24, "Jaw"}, {&tables.boneNames, 25, "Left Thumb Proximal"},
        {&tables.boneNames, 39, "Left Little Distal"}, {&tables.boneNames, 40, "Right Thumb Proximal"}, {&tables.boneNames, 54, "Right Little Distal"},
        {&tables.muscleNames, 54, "Right Hand In-Out"}, {&tables.muscleNames, 55, "Left Thumb 1 Stretched"}, {&tables.muscleNames, 56, "Left Thumb Spread"},
        {&tables.muscleNames, 75, "Right Thumb 1 Stretched"}, {&tables.muscleNames, 94, "Right Little 3 Stretched"}};
    for (const Name& name : names)
        EXPECT_STREQ(name.text, (*name.table)[name.index].c_str()) << name.index;

    ASSERT_EQ(55u, tables.boneOrder.size());
    EXPECT_EQ(8, tables.boneOrder[8]);
    EXPECT_EQ(10, tables.boneOrder[9]) << "Neck";
    EXPECT_EQ(9, tables.boneOrder[54]) << "UpperChest last";
    EXPECT_STREQ("UpperChest", tables.orderedBoneNames[54].c_str());
    for (int32_t position = 0; position < 55; ++position)
        EXPECT_EQ(position, tables.boneOrderInverse[size_t(tables.boneOrder[size_t(position)])]);

    // Built once: a second initialisation keeps the tables.
    const basic_string* first = tables.boneNames.data();
    InitializeHumanTraitTables();
    EXPECT_EQ(first, GetHumanTraitTables().boneNames.data());
}
