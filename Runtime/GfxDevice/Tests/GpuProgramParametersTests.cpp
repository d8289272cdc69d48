#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
int32_t Id(const char* name)
{
    return FastPropertyName(name).index;
}

GpuProgramConstantBuffer& AddBuffer(GpuProgramParameters& params, const char* name, uint32_t size, uint32_t kind)
{
    GpuProgramConstantBuffer& buffer = params.GetConstantBuffers().push_back();
    buffer.name.Init(name);
    buffer.size = size;
    buffer.kind = kind;
    return buffer;
}
}

TEST(GpuProgramParameters, EmptySetIsReadyWithTheFixedSixteenBytes)
{
    GpuProgramParameters params;
    params.MakeReady();
    EXPECT_EQ(0u, params.GetFloatCount());
    EXPECT_EQ(0u, params.GetVectorCount());
    EXPECT_EQ(0u, params.GetMatrixCount());
    EXPECT_EQ(16u, params.GetPreparedSize());
    for (int32_t slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
    {
        const BuiltinMatrixSlot& builtin = params.GetBuiltinMatrixSlot(slot);
        EXPECT_EQ(-1, builtin.index);
        EXPECT_EQ(0, builtin.rows);
        EXPECT_EQ(0, builtin.columns);
        EXPECT_EQ(0, builtin.constantBufferName.index);
        EXPECT_EQ(0u, builtin.constantBufferSize);
        EXPECT_EQ(0, builtin.vectorized);
    }
}

TEST(GpuProgramParameters, FloatVectorArrayAndMatrixGiveOneOfEachAndTheirGroupSize)
{
    GpuProgramParameters params;
    GpuProgramNameList names;
    params.AddMatrixParam("_Gpp_M", 8, 0, 0, 4, 4, -1, -1, &names);
    params.AddValueParam("_Gpp_V", 4, 3, 0, 4, -1, -1, &names);
    params.AddValueParam("_Gpp_F", 0, 0, 0, 1, -1, -1, &names);
    params.MakeReady();
    EXPECT_EQ(1u, params.GetFloatCount());
    EXPECT_EQ(1u, params.GetVectorCount());
    EXPECT_EQ(1u, params.GetMatrixCount());
    EXPECT_EQ(132u, GpuProgramParameters::ComputeValueGroupSize(params.GetValueParams()));
    EXPECT_EQ(132u + 12u, params.GetPreparedSize());
    std::vector<int32_t> expected{Id("_Gpp_M"), Id("_Gpp_V"), Id("_Gpp_F")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
}

TEST(GpuProgramParameters, PerDrawMatricesFillTheirSlots)
{
    GpuProgramParameters params;
    GpuProgramConstantBuffer& buffer = AddBuffer(params, "_Gpp_PerDraw", 128, kConstantBufferGathered);
    GpuProgramNameList names;
    params.AddShapedValueParam("kestu_ObjectToWorld", 0, 0, 0, 4, 4, 0, -1,
                               kGpuProgramValueMatrix | kGpuProgramValueVectorized, &names);
    params.AddMatrixParam("kestu_MatrixVP", 64, 0, 0, 4, 4, -1, -1, &names);
    params.MakeReady();

    const BuiltinMatrixSlot& objectToWorld = params.GetBuiltinMatrixSlot(0);
    EXPECT_EQ(0, objectToWorld.index);
    EXPECT_EQ(4, objectToWorld.rows);
    EXPECT_EQ(4, objectToWorld.columns);
    EXPECT_EQ(buffer.name, objectToWorld.constantBufferName);
    EXPECT_EQ(128u, objectToWorld.constantBufferSize);
    EXPECT_EQ(1, objectToWorld.vectorized);
    EXPECT_EQ(0u, params.GetConstantBuffers()[0].values.size());

    const BuiltinMatrixSlot& viewProjection = params.GetBuiltinMatrixSlot(5);
    EXPECT_EQ(64, viewProjection.index);
    EXPECT_EQ(0, viewProjection.constantBufferName.index);
    EXPECT_EQ(0, viewProjection.vectorized);
    ASSERT_EQ(1u, params.GetValueParams().size());
    EXPECT_EQ(Id("kestu_MatrixVP"), params.GetValueParams()[0].name.index);
    EXPECT_EQ(1u, params.GetMatrixCount());
    // Both are built-in ids: the program's ordinary name list stays empty.
    EXPECT_TRUE(names.empty());
}

TEST(GpuProgramParameters, ValueParamNeverConsultsTheBuiltinSlots)
{
    GpuProgramParameters params;
    params.AddValueParam("kestu_ObjectToWorld", 3, 0, 0, 4, -1, -1, nullptr);
    EXPECT_EQ(-1, params.GetBuiltinMatrixSlot(0).index);
    EXPECT_EQ(1u, params.GetValueParams().size());
}

TEST(GpuProgramParameters, SpecialBuffersAddOnlyTheirTerminator)
{
    const uint32_t kinds[] = {kConstantBufferInstancing, kConstantBufferBuiltin};
    for (uint32_t kind : kinds)
    {
        GpuProgramParameters params;
        AddBuffer(params, "_Gpp_Special", 64, kind);
        params.AddValueParam("_Gpp_InBuffer", 0, 0, 0, 4, 0, -1, nullptr);
        params.AddMatrixParam("_Gpp_InBufferM", 16, 0, 0, 4, 4, 0, -1, nullptr);
        params.MakeReady();
        EXPECT_EQ(16u + 4u, params.GetPreparedSize()) << "kind " << kind;
        EXPECT_EQ(1u, params.GetConstantBuffers()[0].vectorCount);
        EXPECT_EQ(1u, params.GetConstantBuffers()[0].matrixCount);
    }
    GpuProgramParameters gathered;
    AddBuffer(gathered, "_Gpp_Gathered", 16, kConstantBufferGathered);
    gathered.AddValueParam("_Gpp_InBuffer", 0, 0, 0, 4, 0, -1, nullptr);
    gathered.MakeReady();
    EXPECT_EQ(16u + (4u + 16u + 4u), gathered.GetPreparedSize());
}

TEST(GpuProgramParameters, TexturesSamplersAndBuffersCountInThePreparedSize)
{
    GpuProgramParameters params;
    params.AddTextureParam("_Gpp_Tex", 2, -1, true, 2, nullptr);
    params.AddTextureParam("_Gpp_Tex2", 3, 1, false, 1, nullptr);
    params.AddBufferParam("_Gpp_Buf", static_cast<int32_t>(0x80000003u), nullptr);
    params.AddUAVParam("_Gpp_Uav", 1, 5, nullptr);
    params.GetSamplerParams().push_back(GpuProgramSamplerParameter{4, 7});
    params.MakeReady();
    EXPECT_EQ(4u + (4u + 32u) + (4u + 8u) + (20u + 4u), params.GetPreparedSize());
    EXPECT_EQ(1, params.GetTextureParams()[0].multisampled);
    EXPECT_EQ(-1, params.GetBufferParams()[0].backEndA);
    EXPECT_EQ(5, params.GetUAVParams()[0].originalIndex);
}

TEST(GpuProgramParameters, SortPutsFloatsThenVectorsByWidthThenMatricesByShape)
{
    GpuProgramParameters params;
    params.AddMatrixParam("_Gpp_M44", 0, 0, 0, 4, 4, -1, -1, nullptr);
    params.AddValueParam("_Gpp_V4", 0, 0, 0, 4, -1, -1, nullptr);
    params.AddMatrixParam("_Gpp_M34", 0, 0, 0, 3, 4, -1, -1, nullptr);
    params.AddValueParam("_Gpp_V2", 0, 0, 0, 2, -1, -1, nullptr);
    params.AddValueParam("_Gpp_F", 0, 0, 1, 1, -1, -1, nullptr);
    params.AddValueParam("_Gpp_V3", 0, 0, 0, 3, -1, -1, nullptr);
    params.MakeReady();
    const char* const order[] = {"_Gpp_F", "_Gpp_V2", "_Gpp_V3", "_Gpp_V4", "_Gpp_M34", "_Gpp_M44"};
    ASSERT_EQ(6u, params.GetValueParams().size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Id(order[i]), params.GetValueParams()[i].name.index) << i;
    EXPECT_EQ(1u, params.GetFloatCount());
    EXPECT_EQ(3u, params.GetVectorCount());
    EXPECT_EQ(2u, params.GetMatrixCount());
}

TEST(GpuProgramParameters, OneByFourMatrixSortsAfterTheVectorOfItsShape)
{
    GpuProgramParameters params;
    params.AddMatrixParam("_Gpp_M14", 0, 0, 0, 1, 4, -1, -1, nullptr);
    params.AddValueParam("_Gpp_V4", 0, 0, 0, 4, -1, -1, nullptr);
    params.MakeReady();
    EXPECT_EQ(Id("_Gpp_V4"), params.GetValueParams()[0].name.index);
    EXPECT_EQ(1u, params.GetVectorCount());
    EXPECT_EQ(1u, params.GetMatrixCount());
}

TEST(GpuProgramParameters, NoninitIsMinusOneAndInsertedLikeAnyId)
{
    GpuProgramParameters params;
    GpuProgramNameList names;
    params.AddValueParam("<noninit>", 0, 0, 0, 1, -1, -1, &names);
    params.AddTextureParam("_Gpp_Tex", 0, -1, false, 2, &names);
    EXPECT_EQ(-1, params.GetValueParams()[0].name.index);
    const std::vector<int32_t> expected{-1, Id("_Gpp_Tex")};
    EXPECT_EQ(expected, names);
    params.AddBufferParam("<noninit>", 0, &names);
    EXPECT_EQ(expected, names);
}

TEST(GpuProgramParameters, StructMembersJoinTheirStructWithoutArraySizeOrFlags)
{
    GpuProgramParameters params;
    GpuProgramConstantBuffer& buffer = AddBuffer(params, "_Gpp_Cb", 256, kConstantBufferGathered);
    buffer.structs.push_back().name.Init("_Gpp_Lights");
    GpuProgramNameList names;
    params.AddValueParam("_Gpp_Color", 16, 8, 0, 4, 0, 0, &names);
    params.AddMatrixParam("_Gpp_Xform", 32, 0, 0, 4, 4, 0, 0, &names);
    params.MakeReady();
    const GpuProgramStructParameter& lights = params.GetConstantBuffers()[0].structs[0];
    ASSERT_EQ(2u, lights.members.size());
    EXPECT_EQ(16, lights.members[0].offset);
    EXPECT_EQ(1, lights.members[0].rows);
    EXPECT_EQ(4, lights.members[1].rows);
    EXPECT_EQ(0u, params.GetConstantBuffers()[0].values.size());
    EXPECT_EQ(2u, names.size());
}

// The indices come from shader files: a wrong one is logged and the entry dropped.
TEST(GpuProgramParameters, IndicesNamingNoRecordAreLoggedAndDropped)
{
    struct Case
    {
        int32_t buffer;
        int32_t structIndex;
        const char* message;
    };
    const Case cases[] = {
        {1, -1, "GPU program parameter '_Gpp_Bad' names constant buffer 1 of 1; it is dropped"},
        {7, 0, "GPU program parameter '_Gpp_Bad' names constant buffer 7 of 1; it is dropped"},
        {0, 2, "GPU program parameter '_Gpp_Bad' names struct 2 of 1 in its constant buffer; it is dropped"},
        {-1, 0, "GPU program parameter '_Gpp_Bad' names constant buffer -1 of 1; it is dropped"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        GpuProgramParameters params;
        AddBuffer(params, "_Gpp_Cb", 16, kConstantBufferGathered).structs.push_back();
        GpuProgramNameList names;
        params.AddValueParam("_Gpp_Bad", 0, 0, 0, 4, c.buffer, c.structIndex, &names);
        params.AddMatrixParam("_Gpp_Bad", 0, 0, 0, 4, 4, c.buffer, c.structIndex, &names);
        params.MakeReady();
        EXPECT_EQ(2, log.Count(c.message)) << c.message;
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(0u, params.GetValueParams().size());
        EXPECT_EQ(0u, params.GetConstantBuffers()[0].values.size());
        EXPECT_EQ(0u, params.GetConstantBuffers()[0].structs[0].members.size());
    }
}

TEST(GpuProgramParameters, CopiesOwnTheirLists)
{
    GpuProgramParameters params;
    AddBuffer(params, "_Gpp_Cb", 16, kConstantBufferGathered).structs.push_back();
    params.AddValueParam("_Gpp_Member", 0, 0, 0, 4, 0, 0, nullptr);
    params.MakeReady();
    GpuProgramParameters copy = params;
    params.AddValueParam("_Gpp_Member2", 0, 0, 0, 4, 0, 0, nullptr);
    EXPECT_EQ(1u, copy.GetConstantBuffers()[0].structs[0].members.size());
    EXPECT_EQ(copy.GetPreparedSize(), params.GetPreparedSize());
}
