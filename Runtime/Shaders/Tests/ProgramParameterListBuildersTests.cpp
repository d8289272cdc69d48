#include <gtest/gtest.h>
#include <string>
#include "Runtime/Shaders/ProgramParameterListBuilders.h"

namespace
{
std::string Text(const basic_string& text)
{
    return std::string(text.c_str(), text.size());
}
}

TEST(ParamListBuilders, ValuesBeforeAnyConstantBufferGoToTheGlobalLists)
{
    ProgramParameterDescription description;
    description.AddValueParameter("_Color", 1, 2, 3, 4);
    description.AddMatrixParameter("_Xform", 5, 6, 7, 1);
    // A dotted name with no constant buffer is an ordinary global under its full name.
    description.AddValueParameter("data.color", 0, 0, 0, 0);
    ASSERT_EQ(2u, description.valueParams.size());
    ASSERT_EQ(1u, description.matrixParams.size());
    const ProgramValueEntry& color = description.valueParams[0];
    EXPECT_EQ("_Color", Text(color.name));
    EXPECT_EQ(-1, color.nameId);
    EXPECT_EQ(1, color.values[0]);
    EXPECT_EQ(2, color.values[1]);
    EXPECT_EQ(3, color.values[2]);
    EXPECT_EQ(4, color.flag);
    EXPECT_EQ("_Xform", Text(description.matrixParams[0].name));
    EXPECT_EQ("data.color", Text(description.valueParams[1].name));
}

TEST(ParamListBuilders, DottedNamesJoinTheStructOfTheLastConstantBuffer)
{
    ProgramParameterDescription description;
    description.AddConstantBuffer("First", 64);
    description.AddStructParameter("data", 0, 0, 0);
    description.AddConstantBuffer("Second", 128);
    description.AddStructParameter("data", 16, 3, 32);
    description.AddValueParameter("data.color", 4, 0, 0, 0);
    description.AddMatrixParameter("data.xform", 8, 0, 0, 1);
    // No struct of that name in the last buffer: the buffer's own member, full name kept.
    description.AddValueParameter("other.color", 12, 0, 0, 0);
    description.AddValueParameter("_Plain", 20, 0, 0, 0);

    ASSERT_EQ(2u, description.constantBuffers.size());
    EXPECT_TRUE(description.constantBuffers[0].structs[0].valueMembers.empty());
    const ProgramConstantBufferEntry& second = description.constantBuffers[1];
    EXPECT_EQ(128, second.size);
    const ProgramStructEntry& data = second.structs[0];
    EXPECT_EQ(16, data.values[0]);
    ASSERT_EQ(1u, data.valueMembers.size());
    EXPECT_EQ("color", Text(data.valueMembers[0].name));
    ASSERT_EQ(1u, data.matrixMembers.size());
    EXPECT_EQ("xform", Text(data.matrixMembers[0].name));
    ASSERT_EQ(2u, second.valueMembers.size());
    EXPECT_EQ("other.color", Text(second.valueMembers[0].name));
    EXPECT_EQ("_Plain", Text(second.valueMembers[1].name));
    EXPECT_TRUE(description.valueParams.empty());
}

TEST(ParamListBuilders, StructBeforeAnyConstantBufferIsDropped)
{
    ProgramParameterDescription description;
    description.AddStructParameter("data", 0, 1, 16);
    description.AddValueParameter("data.color", 0, 0, 0, 0);
    EXPECT_TRUE(description.constantBuffers.empty());
    ASSERT_EQ(1u, description.valueParams.size());
    EXPECT_EQ("data.color", Text(description.valueParams[0].name));
}

TEST(ParamListBuilders, TexturesBuffersAndEntriesAppendInOrder)
{
    ProgramParameterDescription description;
    description.AddTextureParameter("_MainTex", 2, 5, true, 3);
    description.AddBufferParameter("_Buf", 7, 8);
    description.AddIndexedEntry("_Uav", 9);
    description.AddPairEntry(10, 11);
    const ProgramTextureEntry& texture = description.textureParams[0];
    EXPECT_EQ("_MainTex", Text(texture.name));
    EXPECT_EQ(2, texture.index);
    EXPECT_EQ(5, texture.samplerIndex);
    EXPECT_EQ(1, texture.multisampled);
    EXPECT_EQ(3, texture.dimension);
    EXPECT_EQ(8, description.bufferParams[0].values[1]);
    EXPECT_EQ(9, description.indexedEntries[0].value);
    EXPECT_EQ(11, description.pairEntries[0].second);
}
