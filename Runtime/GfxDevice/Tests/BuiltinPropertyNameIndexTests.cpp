#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"

namespace
{
struct Lookup
{
    bool (*find)(const char*, int32_t*);
    const char* name;
    bool found;
    int32_t index;
};

// Every primary name of a table resolves to its own index, and the names are distinct.
void ExpectPrimaryNamesResolve(const char* (*nameOf)(int32_t), bool (*find)(const char*, int32_t*), int32_t count)
{
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* name = nameOf(i);
        int32_t index = -1;
        EXPECT_TRUE(find(name, &index)) << name;
        EXPECT_EQ(i, index) << name;
        names.insert(name);
    }
    EXPECT_EQ(size_t(count), names.size());
    EXPECT_STREQ("<noninit>", nameOf(count));
}
} // namespace

TEST(BuiltinPropertyNameIndex, LookupsOfNamesAliasesAndArrays)
{
    const Lookup rows[] = {
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColor", true, 0},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColor3", true, 3},
        {&BuiltinPropertyNameIndex::FindVector, "glstate_light2_spotDirection", true, 18},
        {&BuiltinPropertyNameIndex::FindVector, "glstate_light3_attenuation", true, 27},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_CameraWorldClipPlanes", true, 90},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_HalfStereoSeparation", true, 120},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColo", false, 0},
        {&BuiltinPropertyNameIndex::FindVector, "", false, 0},
        {&BuiltinPropertyNameIndex::FindMatrix, "_World2Shadow", true, 6},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_WorldToShadow", true, 6},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_World2Shadow3", true, 9},
        {&BuiltinPropertyNameIndex::FindMatrix, "_LightMatrix0", true, 15},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_MatrixV", true, 1},
        {&BuiltinPropertyNameIndex::FindMatrix, "_Object2World", false, 0},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_Object2World", true, 0},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_World2Object", true, 1},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "kestu_MatrixV", true, 2},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_World2Shadow", false, 0},
        {&BuiltinPropertyNameIndex::FindTexture, "grey", true, 4},
        {&BuiltinPropertyNameIndex::FindTexture, "kestu_ProbeVolumeSH", true, 24},
        {&BuiltinPropertyNameIndex::FindTexture, "_MainTex", false, 0},
    };
    for (const Lookup& row : rows)
    {
        int32_t index = -1;
        EXPECT_EQ(row.found, row.find(row.name, &index)) << row.name;
        if (row.found)
            EXPECT_EQ(row.index, index) << row.name;
        else
            EXPECT_EQ(-1, index) << row.name << ": a failed lookup writes nothing";
    }
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector("_Time", nullptr));
    EXPECT_FALSE(BuiltinPropertyNameIndex::FindVector(nullptr, nullptr));
}

TEST(BuiltinPropertyNameIndex, ArraySizes)
{
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(0));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(3));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(48));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(56));
    EXPECT_EQ(6, GetBuiltinVectorParamArraySize(90));
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(7));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(121));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(-1));
}

TEST(BuiltinPropertyNameIndex, TablesInIndexOrder)
{
    ExpectPrimaryNamesResolve(&GetBuiltinVectorName, &BuiltinPropertyNameIndex::FindVector, kBuiltinVectorCount);
    ExpectPrimaryNamesResolve(&GetBuiltinMatrixName, &BuiltinPropertyNameIndex::FindMatrix, kBuiltinMatrixCount);
    ExpectPrimaryNamesResolve(&GetBuiltinTextureName, &BuiltinPropertyNameIndex::FindTexture, kBuiltinTextureCount);
    ExpectPrimaryNamesResolve(&GetBuiltinPerDrawMatrixName, &BuiltinPropertyNameIndex::FindPerDrawMatrix, kBuiltinPerDrawMatrixCount);
    EXPECT_EQ(121, kBuiltinVectorCount);
    EXPECT_EQ(21, kBuiltinMatrixCount);
    EXPECT_EQ(25, kBuiltinTextureCount);
    EXPECT_EQ(6, kBuiltinPerDrawMatrixCount);
    // Spot checks of the index order.
    EXPECT_STREQ("kestu_VertexLightParams", GetBuiltinVectorName(32));
    EXPECT_STREQ("_ProjectionParams", GetBuiltinVectorName(38));
    EXPECT_STREQ("_Time", GetBuiltinVectorName(75));
    EXPECT_STREQ("kestu_MatrixPreviousMI", GetBuiltinMatrixName(20));
    EXPECT_STREQ("_DitherMaskLOD2D", GetBuiltinTextureName(19));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorName(121));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureName(-1));
    EXPECT_STREQ("glstate_matrix_projection", GetBuiltinPerDrawMatrixName(4));
}

TEST(BuiltinPropertyNameIndex, NamesInternToTaggedIds)
{
    EXPECT_EQ(int32_t(0x40000000 | 38), FastPropertyName("_ProjectionParams").index);
    EXPECT_EQ(int32_t(0x40000000 | 0), FastPropertyName("glstate_light0_diffuse").index) << "an alias takes its name's id";
    EXPECT_EQ(int32_t(0x80000000u | 6u), FastPropertyName("_World2Shadow").index);
    EXPECT_EQ(int32_t(0xC0000000u | 1u), FastPropertyName("black").index);
    EXPECT_STREQ("kestu_LightColor0", FastPropertyName("kestu_LightColor").GetName());
    EXPECT_STREQ("kestu_WorldToShadow0", FastPropertyName("_World2Shadow").GetName());
    EXPECT_STREQ("black", FastPropertyName("black").GetName());
    const FastPropertyName ordinary("_MainTexForTheIndexTest");
    EXPECT_GE(ordinary.index, 0);
    EXPECT_LT(ordinary.index, 0x40000000);
    EXPECT_STREQ("_MainTexForTheIndexTest", ordinary.GetName());
    EXPECT_EQ(-1, FastPropertyName("<noninit>").index);
}

TEST(BuiltinPropertyNameIndex, InstancedRows)
{
    const BuiltinInstancedProperty* rows = GetBuiltinInstancedProperties();
    ASSERT_EQ(16, kBuiltinInstancedPropertyCount);
    const uint8_t groups[16] = {0, 0, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 2, 0, 2, 0};
    const uint16_t sizes[16] = {1, 2, 0x102, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 4, 4, 16, 16};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(groups[i], rows[i].groupCount) << i;
        EXPECT_EQ(sizes[i], rows[i].packedSize) << i;
    }
    EXPECT_STREQ("kestu_SHAr", rows[4].propertyName.GetName());
    EXPECT_STREQ("kestu_SHArArray", rows[4].arrayName.GetName());
    EXPECT_EQ(FastPropertyName("kestu_SHAr"), rows[4].propertyName) << "a built-in vector: its tagged id";
    EXPECT_STREQ("kestu_SpriteFlipArray", rows[2].arrayName.GetName());
    EXPECT_STREQ("float4x4", rows[15].typeName);
    EXPECT_STREQ("float", rows[0].typeName);
}

TEST(BuiltinPropertyNameIndex, CreateAndDestroy)
{
    BuiltinPropertyNameIndex::Create();
    EXPECT_TRUE(BuiltinPropertyNameIndex::Exists());
    BuiltinPropertyNameIndex::Create();
    BuiltinPropertyNameIndex::Destroy();
    EXPECT_FALSE(BuiltinPropertyNameIndex::Exists());
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix("kestu_MatrixVP", &index)) << "a lookup builds the tables again";
    EXPECT_EQ(3, index);
    EXPECT_TRUE(BuiltinPropertyNameIndex::Exists());
}
