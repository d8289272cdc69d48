#include <gtest/gtest.h>
#include "Modules/VFX/VFXStaticData.h"

TEST(VFXStaticData, TheEventNamesAreInternedAndTheUnnamedIdsStayUnset)
{
    const FastPropertyName& play = GetVFXPlayEventName();
    const FastPropertyName& stop = GetVFXStopEventName();
    EXPECT_TRUE(play.IsValid());
    EXPECT_TRUE(stop.IsValid());
    EXPECT_NE(play, stop);
    EXPECT_STREQ("OnPlay", play.GetName());
    EXPECT_STREQ("OnStop", stop.GetName());
    EXPECT_EQ(play, FastPropertyName("OnPlay"));
    for (int i = 0; i < kVFXUnnamedPropertyCount; ++i)
        EXPECT_EQ(-1, GetVFXUnnamedProperty(i).index) << i;
}

TEST(VFXStaticData, TheGlobalDescriptorAndTablesStartEmpty)
{
    const VFXCPUBufferDesc& desc = GetVFXGlobalBufferDesc();
    EXPECT_TRUE(desc.m_Layout.empty());
    EXPECT_TRUE(desc.m_Data.empty());
    EXPECT_EQ(0u, desc.m_Capacity);
    EXPECT_EQ(MemLabelIdentifier::Default, desc.m_Data.get_label());
    const VFXSystemTables& tables = GetVFXSystemTables();
    EXPECT_TRUE(tables.first.empty());
    EXPECT_TRUE(tables.second.empty());
    EXPECT_TRUE(tables.records.empty());
}
