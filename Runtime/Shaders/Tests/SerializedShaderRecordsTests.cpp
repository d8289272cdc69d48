// The records of a shader's parsed form: read from bytes laid out by hand (little-endian), written
// back to the same bytes, their type trees, the upgrades of older stored forms (through stored
// trees of those forms) and the pass's name table.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;

namespace
{
// Little-endian fields laid out by hand.
struct RecordLayout
{
    Bytes bytes;
    RecordLayout& Int(int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    RecordLayout& Float(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return Int(bits);
    }
    RecordLayout& Short(uint16_t value)
    {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
        return *this;
    }
    RecordLayout& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    RecordLayout& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    RecordLayout& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Pad();
    }
    // A state value: the float and its property name.
    RecordLayout& Value(float value, const std::string& name = "<noninit>") { return Float(value).Text(name); }
    RecordLayout& Append(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// The values after the blend states of a stored state, all at their defaults but zTest 4.
RecordLayout& StateValues(RecordLayout& layout)
{
    layout.Value(0).Value(4).Value(0).Value(0).Value(0).Value(0).Value(0); // zClip .. alphaToMask
    for (int op = 0; op < 3 * 4; ++op)                                   // three stencil records
        layout.Value(0);
    for (int value = 0; value < 6; ++value)                              // stencil masks, ref, fog
        layout.Value(0);
    layout.Value(0).Value(0).Value(0).Value(0).Text("<noninit>");        // fogColor
    layout.Int(-1).Int(-1).Int(0).Int(0).Byte(0).Pad();                  // fogMode, gpuProgramID, m_Tags, m_LOD, lighting
    return layout;
}

RecordLayout& DefaultBlend(RecordLayout& layout)
{
    return layout.Value(1).Value(0).Value(1).Value(0).Value(0).Value(0).Value(15);
}

// A sub-program with blob index 5, channels (7, 3) and (0, 0) (source map 0x81), keyword
// indices 2 and 3, tier -1, program type 4, one constant buffer and requirements 0x11.
Bytes HandLaidSubProgram()
{
    RecordLayout layout;
    layout.Int(5);
    layout.Int(2).Byte(7).Byte(3).Byte(0).Byte(0).Int(0x81);
    layout.Int(2).Short(2).Short(3);
    layout.Byte(0xFF).Byte(4).Pad();
    layout.Int(0).Int(0).Int(0).Int(0);          // vectors, matrices, textures, buffers
    layout.Int(1).Int(0);                        // one constant buffer: name index
    layout.Int(1).Int(0).Int(64).Int(0).Byte(0).Byte(4).Pad(); // its matrices (index 64)
    layout.Int(1).Int(1).Int(0).Int(0).Byte(0).Byte(4).Pad();  // its vectors (index 0)
    layout.Int(0).Int(128);                      // no structs, size 128
    layout.Int(0).Int(0).Int(0);                 // bindings, random-write targets, samplers
    layout.Int(0x11);
    return layout.bytes;
}
} // namespace

TEST(SerializedShaderRecords, StringsVectorsAndFloatValuesTakeTheirStoredBytes)
{
    SerializedShaderDependency dependency;
    dependency.from = "abc";
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0}), Write(dependency));

    SerializedProgram program;
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Write(program));

    SerializedShaderFloatValue value(1.0f);
    const Bytes expected = {0x00, 0x00, 0x80, 0x3F, 9, 0, 0, 0, '<', 'n', 'o', 'n', 'i', 'n', 'i', 't', '>', 0, 0, 0};
    EXPECT_EQ(expected, Write(value));
    SerializedShaderFloatValue read;
    read.name = FastPropertyName("_SrcBlend");
    EXPECT_EQ(20u, ReadLayout(expected, read));
    EXPECT_EQ(1.0f, read.val);
    EXPECT_EQ(-1, read.name.index);

    // A named value follows the property: the name is interned.
    const Bytes named = RecordLayout().Value(0.0f, "_SrcBlend").bytes;
    EXPECT_EQ(named.size(), ReadLayout(named, read));
    EXPECT_EQ(FastPropertyName("_SrcBlend"), read.name);
}

TEST(SerializedShaderRecords, SubProgramReadFromHandLaidBytes)
{
    const Bytes bytes = HandLaidSubProgram();
    SerializedSubProgram read;
    // A sub-program that held more bindings keeps exactly the stored ones.
    for (int i = 0; i < 5; ++i)
        read.m_Channels.m_Channels.push_back(ShaderBindChannel{i, i});
    ASSERT_EQ(bytes.size(), ReadLayout(bytes, read));

    EXPECT_EQ(5u, read.m_BlobIndex);
    ASSERT_EQ(2u, read.m_Channels.m_Channels.size());
    EXPECT_EQ(7, read.m_Channels.m_Channels[0].source);
    EXPECT_EQ(3, read.m_Channels.m_Channels[0].target);
    EXPECT_EQ(0x81u, read.m_Channels.m_SourceMap);
    ASSERT_EQ(2u, read.m_KeywordIndices.size());
    EXPECT_EQ(3, read.m_KeywordIndices[1]);
    // A stored byte of -1 widens to -1, not 255.
    EXPECT_EQ(-1, read.m_ShaderHardwareTier);
    EXPECT_EQ(4, read.m_GpuProgramType);
    // Inside a constant buffer the matrices come first, then the vectors, then the structs.
    ASSERT_EQ(1u, read.m_Parameters.m_ConstantBuffers.size());
    const ConstantBuffer& buffer = read.m_Parameters.m_ConstantBuffers[0];
    ASSERT_EQ(1u, buffer.m_MatrixParams.size());
    EXPECT_EQ(64, buffer.m_MatrixParams[0].m_Index);
    ASSERT_EQ(1u, buffer.m_VectorParams.size());
    EXPECT_EQ(1, buffer.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(128, buffer.m_Size);
    EXPECT_EQ(0x11, read.m_ShaderRequirements);

    EXPECT_EQ(bytes, Write(read));
}

TEST(SerializedShaderRecords, TypeTreeNodesCarryTheStoredForm)
{
    SerializedSubProgram subProgram;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(subProgram, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(2, root.GetNode().m_Version);
    EXPECT_EQ("m_BlobIndex m_Channels m_KeywordIndices m_ShaderHardwareTier m_GpuProgramType m_VectorParams m_MatrixParams m_TextureParams "
              "m_BufferParams m_ConstantBuffers m_ConstantBufferBindings m_UAVParams m_Samplers m_ShaderRequirements",
        ChildNames(root));
    // A vector pads after itself: the flag sits on its "Array"; the channels pad once more.
    const TypeTreeIterator channels = FindChild(root, "m_Channels");
    const TypeTreeIterator channelList = FindChild(channels, "m_Channels");
    EXPECT_STREQ("vector", channelList.Type());
    EXPECT_NE(0u, channelList.GetNode().m_MetaFlag & MetaAlign);
    EXPECT_NE(0u, FindChild(channelList, "Array").GetNode().m_MetaFlag & MetaAlign);
    EXPECT_STREQ("SInt8", FindChild(FindChild(FindChild(channelList, "Array"), "data"), "source").Type());
    EXPECT_STREQ("int", FindChild(channels, "m_SourceMap").Type());
    const TypeTreeIterator keywords = FindChild(root, "m_KeywordIndices");
    EXPECT_EQ(0u, keywords.GetNode().m_MetaFlag & MetaAlign);
    EXPECT_NE(0u, FindChild(keywords, "Array").GetNode().m_MetaFlag & MetaAlign);
    EXPECT_STREQ("UInt16", FindChild(FindChild(keywords, "Array"), "data").Type());
    EXPECT_EQ(0u, FindChild(root, "m_ShaderHardwareTier").GetNode().m_MetaFlag & MetaAlign);
    EXPECT_NE(0u, FindChild(root, "m_GpuProgramType").GetNode().m_MetaFlag & MetaAlign);

    SerializedPass pass;
    BuildTree(pass, tree);
    const TypeTreeIterator names = FindChild(tree.Root(), "m_NameIndices");
    EXPECT_STREQ("map", names.Type());
    const TypeTreeIterator pair = FindChild(FindChild(names, "Array"), "data");
    EXPECT_STREQ("pair", pair.Type());
    EXPECT_EQ("first second", ChildNames(pair));
    EXPECT_EQ(2, FindChild(tree.Root(), "m_State").GetNode().m_Version);
    EXPECT_EQ("m_NameIndices m_Type m_State m_ProgramMask progVertex progFragment progGeometry progHull progDomain m_HasInstancingVariant "
              "m_HasProceduralInstancingVariant m_UseName m_Name m_TextureName m_Tags",
        ChildNames(tree.Root()));
}

namespace
{
// A sampler record stored before it had a binding point.
struct OldSampler
{
    uint32_t sampler = 0;
    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(sampler, "sampler"); }
};
} // namespace

TEST(SerializedShaderRecords, SamplerWithoutStoredBindPointKeepsMinusOne)
{
    OldSampler old;
    old.sampler = 0x21;
    TypeTree stored(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(old, stored);
    SamplerParameter read;
    ReadTolerant(stored, bytes, read);
    EXPECT_EQ(0x21u, read.sampler);
    EXPECT_EQ(-1, read.bindPoint);
}

TEST(SerializedShaderRecords, CountsBeyondTheDataFailCleanly)
{
    // m_NameIndices claims 0x7FFFFFFF pairs.
    const Bytes bytes = RecordLayout().Int(0x7FFFFFFF).Text("_Color").Int(0).bytes;
    SerializedPass pass;
    pass.m_NameIndices.push_back(std::pair<basic_string, int32_t>("_Kept", 0));
    LogCollector log(LogCollector::kQuietConsole);
    ReadLayout(bytes, pass);
    EXPECT_TRUE(pass.m_NameIndices.empty());
    EXPECT_FALSE(log.Messages().empty());

    SerializedSubShader subShader;
    TypeTree stored(MemLabelIdentifier::TypeTree);
    BuildTree(subShader, stored);
    log.Clear();
    ReadTolerant(stored, RecordLayout().Int(0x7FFFFFFF).Int(0).Int(0).bytes, subShader);
    EXPECT_TRUE(subShader.m_Passes.empty());
    EXPECT_FALSE(log.Messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Older stored forms

namespace
{
// A state as version 1 stored it: one blend state inline after the name.
struct StateVersion1
{
    SerializedShaderState state;
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(state.m_Name, "m_Name");
        state.rtBlend[0].TransferFields(transfer);
        state.TransferValues(transfer);
    }
};

// A pass as it was stored before the procedural instancing flag: its state in the current form.
struct PassBeforeProceduralInstancing
{
    SerializedPass pass;
    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(pass.m_NameIndices, "m_NameIndices", "map");
        transfer.Transfer(pass.m_Type, "m_Type");
        transfer.Transfer(pass.m_State, "m_State");
        transfer.Transfer(pass.m_ProgramMask, "m_ProgramMask");
        for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
            transfer.Transfer(pass.m_Programs[stage], kSerializedProgramNames[stage]);
        transfer.Transfer(pass.m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Align();
        transfer.Transfer(pass.m_UseName, "m_UseName");
        transfer.Transfer(pass.m_Name, "m_Name");
        transfer.Transfer(pass.m_TextureName, "m_TextureName");
        transfer.Transfer(pass.m_Tags, "m_Tags");
    }
};

// One sub-program with the old pairs (7, 2), (2, 1), (3, 3) and mask 0x84 in each of the stages.
void FillOldChannels(SerializedPass& pass, std::initializer_list<int> stages)
{
    for (int stage : stages)
    {
        ParserBindChannels& channels = pass.m_Programs[stage].m_SubPrograms.push_back().m_Channels;
        channels.m_Channels.push_back(ShaderBindChannel{7, 2});
        channels.m_Channels.push_back(ShaderBindChannel{2, 1});
        channels.m_Channels.push_back(ShaderBindChannel{3, 3});
        channels.m_SourceMap = 0x84;
    }
}

bool FloatValueIs(const SerializedShaderFloatValue& value, float expected)
{
    return value.val == expected && value.name.index == -1;
}
} // namespace

TEST(SerializedPassUpgrade, StateVersion1BlendBecomesTheFirstTarget)
{
    StateVersion1 old;
    old.state.m_Name = "Old";
    old.state.rtBlend[0].srcBlend.val = 5;
    old.state.rtBlend[0].destBlend.val = 10;
    old.state.zTest.val = 4;
    TypeTree stored(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(old, stored);
    EXPECT_EQ(1, stored.Root().GetNode().m_Version);
    // The version 1 form laid out by hand: name, the inline blend state, the later values.
    RecordLayout layout;
    layout.Text("Old").Value(5).Value(10).Value(1).Value(0).Value(0).Value(0).Value(15);
    ASSERT_EQ(StateValues(layout).bytes, bytes);

    SerializedShaderState read;
    read.rtSeparateBlend = true;
    ReadTolerant(stored, bytes, read);
    EXPECT_STREQ("Old", read.m_Name.c_str());
    EXPECT_TRUE(FloatValueIs(read.rtBlend[0].srcBlend, 5));
    EXPECT_TRUE(FloatValueIs(read.rtBlend[0].destBlend, 10));
    EXPECT_TRUE(FloatValueIs(read.rtBlend[0].srcBlendAlpha, 1));
    EXPECT_TRUE(FloatValueIs(read.rtBlend[0].colMask, 15));
    EXPECT_FALSE(read.rtSeparateBlend);
    EXPECT_TRUE(FloatValueIs(read.zTest, 4));
    // A new state's other targets keep their defaults (one, zero, one, zero, add, add, 15).
    SerializedShaderState fresh;
    ReadTolerant(stored, bytes, fresh);
    for (int target = 1; target < kSerializedBlendTargetCount; ++target)
    {
        const SerializedShaderRTBlendState& blend = fresh.rtBlend[target];
        EXPECT_TRUE(FloatValueIs(blend.srcBlend, 1) && FloatValueIs(blend.destBlend, 0) && FloatValueIs(blend.srcBlendAlpha, 1) &&
                    FloatValueIs(blend.destBlendAlpha, 0) && FloatValueIs(blend.blendOp, 0) && FloatValueIs(blend.blendOpAlpha, 0) &&
                    FloatValueIs(blend.colMask, 15))
            << target;
    }
}

TEST(SerializedPassUpgrade, CurrentStateLaidOutByHand)
{
    RecordLayout layout;
    layout.Text("Main");
    for (int target = 0; target < kSerializedBlendTargetCount; ++target)
        DefaultBlend(layout);
    layout.Byte(1).Pad(); // rtSeparateBlend
    StateValues(layout);
    SerializedShaderState read;
    ASSERT_EQ(layout.bytes.size(), ReadLayout(layout.bytes, read));
    EXPECT_TRUE(read.rtSeparateBlend);
    EXPECT_TRUE(FloatValueIs(read.zTest, 4));
    EXPECT_EQ(-1, read.gpuProgramID);
    EXPECT_EQ(layout.bytes, Write(read));
}

TEST(SerializedPassUpgrade, PassWithoutProceduralInstancingFlagConvertsEveryStage)
{
    PassBeforeProceduralInstancing old;
    old.pass.m_ProgramMask = 1u << 1; // stage 2 and up are converted all the same
    FillOldChannels(old.pass, {1, 2, 5});
    TypeTree stored(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(old, stored);

    SerializedPass read;
    ReadTolerant(stored, bytes, read);
    for (int stage : {1, 2, 5})
    {
        SCOPED_TRACE(stage);
        ASSERT_EQ(1u, read.m_Programs[stage].m_SubPrograms.size());
        const SerializedSubProgram& subProgram = read.m_Programs[stage].m_SubPrograms[0];
        EXPECT_TRUE(subProgram.m_ChannelsConverted);
        const dynamic_array<ShaderBindChannel>& channels = subProgram.m_Channels.m_Channels;
        ASSERT_EQ(3u, channels.size());
        EXPECT_EQ(2, channels[0].source);
        EXPECT_EQ(1, channels[0].target);
        EXPECT_EQ(3, channels[1].source);
        EXPECT_EQ(3, channels[1].target);
        EXPECT_EQ(4, channels[2].source);
        EXPECT_EQ(4, channels[2].target);
        EXPECT_EQ(0x0Cu, subProgram.m_Channels.m_SourceMap);
    }
}

TEST(SerializedPassUpgrade, PassWithTheFlagIsNotConvertedWhateverItsValue)
{
    for (const bool flag : {false, true})
    {
        SerializedPass pass;
        pass.m_HasProceduralInstancingVariant = flag;
        FillOldChannels(pass, {1});
        TypeTree stored(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(pass, stored);
        for (const bool tolerant : {false, true})
        {
            SerializedPass read;
            if (tolerant)
                ReadTolerant(stored, bytes, read);
            else
                ReadLayout(bytes, read);
            const SerializedSubProgram& subProgram = read.m_Programs[1].m_SubPrograms[0];
            EXPECT_FALSE(subProgram.m_ChannelsConverted);
            EXPECT_EQ(7, subProgram.m_Channels.m_Channels[0].source);
            EXPECT_EQ(0x84u, subProgram.m_Channels.m_SourceMap);
            EXPECT_EQ(flag, read.m_HasProceduralInstancingVariant);
        }
    }
}

TEST(SerializedPassUpgrade, EmptyMaskStillReadsEveryProgram)
{
    SerializedPass pass;
    pass.m_HasProceduralInstancingVariant = true;
    for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
    {
        SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.push_back();
        subProgram.m_BlobIndex = uint32_t(stage);
        subProgram.m_Parameters.m_VectorParams.push_back().m_Name = "_Unindexed";
    }
    pass.m_Name = "After";
    const Bytes bytes = Write(pass);
    SerializedPass read;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
    for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
    {
        ASSERT_EQ(1u, read.m_Programs[stage].m_SubPrograms.size());
        EXPECT_EQ(uint32_t(stage), read.m_Programs[stage].m_SubPrograms[0].m_BlobIndex);
        // Nothing indexed the names of stages outside the mask.
        EXPECT_EQ(-1, read.m_Programs[stage].m_SubPrograms[0].m_Parameters.m_VectorParams[0].m_NameIndex);
    }
    EXPECT_TRUE(read.m_NameIndices.empty());
    EXPECT_STREQ("After", read.m_Name.c_str());
}

TEST(SerializedPassUpgrade, DuplicateNameTableTextKeepsTheFirstIndex)
{
    SerializedPass pass;
    pass.m_HasProceduralInstancingVariant = true;
    pass.m_ProgramMask = 1u << 1;
    pass.m_Programs[1].m_SubPrograms.push_back().m_Parameters.m_VectorParams.push_back().m_Name = "_Color";
    Bytes bytes = Write(pass);
    // The table as stored: "_Color" 0 then "_Color" 7.
    const Bytes table = RecordLayout().Int(1).Text("_Color").Int(0).bytes;
    ASSERT_TRUE(std::equal(table.begin(), table.end(), bytes.begin()));
    const Bytes twice = RecordLayout().Int(2).Text("_Color").Int(0).Text("_Color").Int(7).bytes;
    bytes.erase(bytes.begin(), bytes.begin() + table.size());
    bytes.insert(bytes.begin(), twice.begin(), twice.end());

    SerializedPass read;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
    ASSERT_EQ(1u, read.m_NameIndices.size());
    EXPECT_EQ(0, read.m_NameIndices[0].second);
    EXPECT_STREQ("_Color", read.m_Programs[1].m_SubPrograms[0].m_Parameters.m_VectorParams[0].m_Name.c_str());
}

// ---------------------------------------------------------------------------------------------
// The pass's name table

namespace
{
void EnableKeywords(SerializedSubProgram& subProgram, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        subProgram.m_KeywordSet.Enable(GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep));
}

std::vector<std::pair<std::string, int32_t>> Table(const SerializedPass& pass)
{
    std::vector<std::pair<std::string, int32_t>> table;
    for (const auto& entry : pass.m_NameIndices)
        table.emplace_back(entry.first.c_str(), entry.second);
    return table;
}
} // namespace

TEST(SerializedPassNameIndices, NamesAndKeywordsNumberedInVisitingOrder)
{
    SerializedPass pass;
    pass.m_HasProceduralInstancingVariant = true;
    pass.m_ProgramMask = 1u << 1;
    SerializedSubProgram& subProgram = pass.m_Programs[1].m_SubPrograms.push_back();
    subProgram.m_Parameters.m_VectorParams.push_back().m_Name = "_MainTex";
    subProgram.m_Parameters.m_VectorParams.push_back().m_Name = "_Color";
    subProgram.m_Parameters.m_TextureParams.push_back().m_Name = "_MainTex";
    EnableKeywords(subProgram, {"_EMISSION", "FOG_EXP"});
    ASSERT_TRUE(pass.BuildNameIndices());

    // Stored in text order, numbered in order of first use.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"FOG_EXP", 2}, {"_Color", 1}, {"_EMISSION", 3}, {"_MainTex", 0}};
    EXPECT_EQ(expected, Table(pass));
    EXPECT_EQ(0, subProgram.m_Parameters.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(1, subProgram.m_Parameters.m_VectorParams[1].m_NameIndex);
    EXPECT_EQ(0, subProgram.m_Parameters.m_TextureParams[0].m_NameIndex);
    ASSERT_EQ(2u, subProgram.m_KeywordIndices.size());
    EXPECT_EQ(2, subProgram.m_KeywordIndices[0]);
    EXPECT_EQ(3, subProgram.m_KeywordIndices[1]);

    // The writer numbers the table itself; the readers restore names and keywords.
    SerializedPass written = pass;
    written.m_NameIndices.clear();
    for (SerializedSubProgram& sub : written.m_Programs[1].m_SubPrograms)
        VisitSerializedParameterNames(sub.m_Parameters, [](auto& record) { record.m_NameIndex = 9; });
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(written, tree);
    for (const bool tolerant : {false, true})
    {
        SerializedPass read;
        if (tolerant)
            ReadTolerant(tree, bytes, read);
        else
            ReadLayout(bytes, read);
        EXPECT_EQ(expected, Table(read));
        const SerializedSubProgram& back = read.m_Programs[1].m_SubPrograms[0];
        EXPECT_STREQ("_MainTex", back.m_Parameters.m_VectorParams[0].m_Name.c_str());
        EXPECT_STREQ("_Color", back.m_Parameters.m_VectorParams[1].m_Name.c_str());
        EXPECT_STREQ("_MainTex", back.m_Parameters.m_TextureParams[0].m_Name.c_str());
        EXPECT_TRUE(back.m_KeywordSet == subProgram.m_KeywordSet);
    }
}

TEST(SerializedPassNameIndices, TextUsedAsNameAndKeywordIsStoredOnce)
{
    SerializedPass pass;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms.push_back();
    vertex.m_Parameters.m_BufferParams.push_back().m_Name = "SHARED_TEXT";
    SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms.push_back();
    EnableKeywords(fragment, {"SHARED_TEXT"});
    // Stage 3 is outside the mask: neither indexed nor resolved.
    pass.m_Programs[3].m_SubPrograms.push_back().m_Parameters.m_UAVParams.push_back().m_Name = "_Outside";
    ASSERT_TRUE(pass.BuildNameIndices());
    ASSERT_EQ(1u, pass.m_NameIndices.size());
    EXPECT_EQ(0, vertex.m_Parameters.m_BufferParams[0].m_NameIndex);
    ASSERT_EQ(1u, fragment.m_KeywordIndices.size());
    EXPECT_EQ(0, fragment.m_KeywordIndices[0]);
    EXPECT_EQ(-1, pass.m_Programs[3].m_SubPrograms[0].m_Parameters.m_UAVParams[0].m_NameIndex);
}

TEST(SerializedPassNameIndices, KeywordNewToTheProcessIsRegisteredAsContent)
{
    // The pass's table numbers the text 3; the registry gives it its own index.
    const char* const text = "SERIALIZED_PASS_FRESH_KEYWORD";
    ASSERT_EQ(0, GetShaderKeywordType(text));
    SerializedPass pass;
    pass.m_ProgramMask = 1u << 2;
    for (const char* name : {"_A", "_B", "_C", text})
        pass.m_NameIndices.push_back(std::pair<basic_string, int32_t>(name, int32_t(pass.m_NameIndices.size())));
    std::sort(pass.m_NameIndices.begin(), pass.m_NameIndices.end());
    SerializedSubProgram& subProgram = pass.m_Programs[2].m_SubPrograms.push_back();
    subProgram.m_KeywordIndices.push_back(3);
    subProgram.m_KeywordIndices.push_back(40); // not in the table: skipped
    subProgram.m_KeywordSet.Enable(0);         // cleared first
    VectorParameter& unnamed = subProgram.m_Parameters.m_VectorParams.push_back();
    unnamed.m_Name = "_KeepsItsName";
    pass.ResolveNameIndices();

    EXPECT_EQ(kShaderKeywordTypeContent, GetShaderKeywordType(text));
    const ShaderKeyword keyword = GetOrCreateShaderKeyword(text, kShaderKeywordTypeKeep);
    EXPECT_NE(3, keyword);
    ShaderKeywordSet expected;
    expected.Enable(keyword);
    EXPECT_TRUE(expected == subProgram.m_KeywordSet);
    EXPECT_STREQ("_KeepsItsName", unnamed.m_Name.c_str());
}

TEST(SerializedPassNameIndices, KeywordPastSixteenBitIndicesIsRefused)
{
    // 65536 parameter names fill every 16-bit index: the keyword's would wrap onto name 0.
    SerializedPass pass;
    pass.m_State.m_Name = "CROWDED";
    pass.m_ProgramMask = 1u << 1;
    SerializedSubProgram& subProgram = pass.m_Programs[1].m_SubPrograms.push_back();
    subProgram.m_Parameters.m_VectorParams.resize_initialized(65536);
    for (size_t i = 0; i < subProgram.m_Parameters.m_VectorParams.size(); ++i)
        subProgram.m_Parameters.m_VectorParams[i].m_Name = ("_P" + std::to_string(i)).c_str();
    EnableKeywords(subProgram, {"FOG_EXP"});
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(pass.BuildNameIndices());
    EXPECT_EQ(std::vector<std::string>{"Shader pass 'CROWDED' uses 65537 names and keywords, more than the 65536 its keyword indices can reach; "
                                       "keywords past them are left out"},
        log.Messages());
    EXPECT_TRUE(subProgram.m_KeywordIndices.empty());
    EXPECT_EQ(65536, pass.FindNameIndex("FOG_EXP"));
    EXPECT_EQ(65535, subProgram.m_Parameters.m_VectorParams.back().m_NameIndex);
}
