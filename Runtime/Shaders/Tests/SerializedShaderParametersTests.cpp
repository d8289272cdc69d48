#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// Little-endian words and bytes laid out by hand.
struct Layout
{
    Bytes bytes;
    Layout& Int(int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    Layout& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Layout& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // VectorParameter and MatrixParameter share their stored shape.
    Layout& Shaped(int32_t nameIndex, int32_t index, int32_t arraySize, int8_t type, int8_t last)
    {
        return Int(nameIndex).Int(index).Int(arraySize).Byte(uint8_t(type)).Byte(uint8_t(last)).Pad();
    }
};

// The lists as a sub-program holds them, read inline.
struct SubProgramLists
{
    SerializedProgramParameters lists;
    int32_t tail = 0;
    static const char* GetTypeString() { return "SubProgramLists"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        lists.Transfer(transfer);
        transfer.Transfer(tail, "tail");
    }
};

// The pass's name table the records' name indices point into.
const char* const kNames[] = {"_SspColor", "_SspXform", "_SspMainTex", "KestuInstancingSsp", "SspLights",
                              "SspPos", "_SspBuf", "_SspUav", "kestu_ObjectToWorld"};

Bytes HandLaidSubProgramLists()
{
    Layout layout;
    layout.Int(1).Shaped(0, 16, 0, -1, 4);                 // m_VectorParams
    layout.Int(1).Shaped(1, 32, 2, 0, 3);                  // m_MatrixParams
    layout.Int(1).Int(2).Int(3).Int(5).Byte(1).Byte(uint8_t(-2)).Pad(); // m_TextureParams
    layout.Int(1).Int(6).Int(4);                           // m_BufferParams
    layout.Int(1);                                         // m_ConstantBuffers
    layout.Int(3);                                         //   m_NameIndex
    layout.Int(1).Shaped(8, 0, 0, 0, 4);                   //   m_MatrixParams
    layout.Int(1).Shaped(0, 64, 0, 0, 4);                  //   m_VectorParams
    layout.Int(1).Int(4).Int(80).Int(2).Int(16);           //   m_StructParams: name, index, array size, struct size
    layout.Int(1).Shaped(5, 0, 0, 0, 3);                   //     m_VectorMembers
    layout.Int(0);                                         //     m_MatrixMembers
    layout.Int(100);                                       //   m_Size
    layout.Int(1).Int(3).Int(7);                           // m_ConstantBufferBindings
    layout.Int(1).Int(7).Int(1).Int(9);                    // m_UAVParams
    layout.Int(1).Int(0x55).Int(6);                        // m_Samplers: sampler, bindPoint
    layout.Int(0x7E57);                                    // tail
    return layout.bytes;
}

// The pass's name table: kNames[i] has index i.
void SetNameTable(SerializedPass& pass)
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        pass.m_NameIndices.push_back(std::pair<basic_string, int32_t>(kNames[i], int32_t(i)));
    std::sort(pass.m_NameIndices.begin(), pass.m_NameIndices.end());
}

// The lists as the vertex sub-program of a pass, their names restored from the pass's table.
SubProgramLists ReadLists()
{
    const Bytes bytes = HandLaidSubProgramLists();
    SubProgramLists read;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
    SerializedPass pass;
    SetNameTable(pass);
    pass.m_ProgramMask = 1u << 1;
    pass.m_Programs[1].m_SubPrograms.push_back().m_Parameters = read.lists;
    pass.ResolveNameIndices();
    read.lists = pass.m_Programs[1].m_SubPrograms[0].m_Parameters;
    return read;
}
}

TEST(SerializedShaderParameters, RecordsReadFromHandLaidBytes)
{
    const SubProgramLists read = ReadLists();
    EXPECT_EQ(0x7E57, read.tail);
    const SerializedProgramParameters& lists = read.lists;

    ASSERT_EQ(1u, lists.m_VectorParams.size());
    EXPECT_EQ(16, lists.m_VectorParams[0].m_Index);
    // A stored byte of -1 widens to -1 in its 32-bit member, not 255.
    EXPECT_EQ(-1, lists.m_VectorParams[0].m_Type);
    EXPECT_EQ(4, lists.m_VectorParams[0].m_Dim);
    EXPECT_STREQ("_SspColor", lists.m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(2, lists.m_MatrixParams[0].m_ArraySize);
    EXPECT_EQ(3, lists.m_MatrixParams[0].m_RowCount);

    const TextureParameter& texture = lists.m_TextureParams[0];
    EXPECT_EQ(3, texture.m_Index);
    EXPECT_EQ(5, texture.m_SamplerIndex);
    EXPECT_TRUE(texture.m_MultiSampled);
    EXPECT_EQ(-2, texture.m_Dim);

    const ConstantBuffer& buffer = lists.m_ConstantBuffers[0];
    EXPECT_STREQ("KestuInstancingSsp", buffer.m_Name.c_str());
    // Matrices are stored before vectors inside a constant buffer.
    EXPECT_STREQ("kestu_ObjectToWorld", buffer.m_MatrixParams[0].m_Name.c_str());
    EXPECT_EQ(64, buffer.m_VectorParams[0].m_Index);
    EXPECT_EQ(100, buffer.m_Size);
    const StructParameter& lights = buffer.m_StructParams[0];
    EXPECT_EQ(80, lights.m_Index);
    EXPECT_EQ(2, lights.m_ArraySize);
    EXPECT_EQ(16, lights.m_StructSize);
    EXPECT_STREQ("SspPos", lights.m_VectorMembers[0].m_Name.c_str());
    EXPECT_TRUE(lights.m_MatrixMembers.empty());

    EXPECT_EQ(7, lists.m_ConstantBufferBindings[0].m_Index);
    EXPECT_EQ(9, lists.m_UAVParams[0].m_OriginalIndex);
    EXPECT_EQ(0x55u, lists.m_Samplers[0].sampler);
    EXPECT_EQ(6, lists.m_Samplers[0].bindPoint);
}

TEST(SerializedShaderParameters, DefaultsAreTheStoredDefaults)
{
    VectorParameter vector;
    TextureParameter texture;
    UAVParameter uav;
    SamplerParameter sampler;
    EXPECT_EQ(-1, vector.m_NameIndex);
    EXPECT_EQ(-1, vector.m_Index);
    EXPECT_EQ(-1, texture.m_SamplerIndex);
    EXPECT_EQ(-1, uav.m_OriginalIndex);
    EXPECT_EQ(0u, sampler.sampler);
    EXPECT_EQ(-1, sampler.bindPoint);
}

TEST(SerializedShaderParameters, NameIndexOutsideThePassTableKeepsItsName)
{
    SerializedPass pass;
    pass.m_NameIndices.push_back(std::pair<basic_string, int32_t>("_SspOnly", 0));
    pass.m_ProgramMask = 1u << 1;
    SerializedProgramParameters& lists = pass.m_Programs[1].m_SubPrograms.push_back().m_Parameters;
    VectorParameter& outside = lists.m_VectorParams.push_back();
    outside.m_NameIndex = 4;
    outside.m_Name = "_SspKept";
    lists.m_TextureParams.push_back().m_NameIndex = 0;
    LogCollector log(LogCollector::kQuietConsole);
    pass.ResolveNameIndices();
    EXPECT_TRUE(log.Messages().empty());
    const SerializedProgramParameters& resolved = pass.m_Programs[1].m_SubPrograms[0].m_Parameters;
    EXPECT_STREQ("_SspKept", resolved.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_SspOnly", resolved.m_TextureParams[0].m_Name.c_str());
}

TEST(SerializedShaderParameters, AddedToGpuProgramParametersInTheLoadersOrder)
{
    const SubProgramLists read = ReadLists();
    GpuProgramParameters parameters;
    GpuProgramNameList names;
    AddSerializedProgramParameters(read.lists, parameters, &names);

    ASSERT_EQ(2u, parameters.GetValueParams().size());
    EXPECT_EQ(1u, parameters.GetVectorCount());
    EXPECT_EQ(1u, parameters.GetMatrixCount());
    const GpuProgramValueParameter& matrix = parameters.GetValueParams()[1];
    EXPECT_EQ(FastPropertyName("_SspXform"), matrix.name);
    EXPECT_EQ(3, matrix.rows);
    EXPECT_EQ(4, matrix.columns);
    EXPECT_EQ(kGpuProgramValueMatrix, matrix.flags);

    const GpuProgramConstantBuffer& buffer = parameters.GetConstantBuffers()[0];
    EXPECT_EQ(112u, buffer.size);
    EXPECT_EQ(7, buffer.bindIndex);
    EXPECT_EQ(uint32_t(kConstantBufferInstancing), buffer.kind);
    // The object-to-world matrix only fills its slot.
    ASSERT_EQ(1u, buffer.values.size());
    EXPECT_EQ(64, buffer.values[0].index);
    EXPECT_EQ(0, parameters.GetBuiltinMatrixSlot(0).index);
    EXPECT_EQ(buffer.name, parameters.GetBuiltinMatrixSlot(0).constantBufferName);
    EXPECT_EQ(112u, parameters.GetBuiltinMatrixSlot(0).constantBufferSize);
    const GpuProgramStructParameter& lights = buffer.structs[0];
    EXPECT_EQ(FastPropertyName("SspLights"), lights.name);
    EXPECT_EQ(80, lights.index);
    EXPECT_EQ(16, lights.structSize);
    ASSERT_EQ(1u, lights.members.size());
    EXPECT_EQ(3, lights.members[0].columns);

    EXPECT_EQ(-2, parameters.GetTextureParams()[0].dimension);
    EXPECT_EQ(9, parameters.GetUAVParams()[0].originalIndex);
    EXPECT_EQ(6u, parameters.GetSamplerParams()[0].bindPoint);
    EXPECT_EQ(0x55u, parameters.GetSamplerParams()[0].sampler);
    EXPECT_EQ(4, parameters.GetBufferParams()[0].index);
    EXPECT_EQ(-1, parameters.GetBufferParams()[0].backEndA);
    // The instancing buffer counts its terminator only.
    const uint32_t globals = 4 + (4 + 16) + (4 + 2 * 64);
    EXPECT_EQ(globals + 4 + (4 + 16) + (4 + 8) + (20 + 4), parameters.GetPreparedSize());
    // Built-in ids, buffer and struct names stay out; the repeated _SspColor counts once.
    EXPECT_EQ(6u, names.size());
}
